// The save sequence, the one way a base file changes.
//
// Files of a base B (their names are made in base_files.cpp alone): the busy marker B_BUSY, the
// backup B_BACKUP, the new backup B_BACKUP_NEW and the new base B_NEW (each only until it is
// renamed over B_BACKUP or B), the log B_base.log, and the temporary file
// AppDataDir/Ubrel/SBASE/<file name of B>_TEMP, shared by every base of that file name.
//
// None of them is written through a link that someone planted: B_BACKUP_NEW and B_NEW are made
// new (whatever stands there is removed, a link itself), so a link at B_BACKUP or B_NEW is
// replaced, not followed; the marker and the temporary file must be the files themselves for
// their locks to mean anything, so a symbolic link there makes the save fail with a line naming
// it; a temporary file that has another name too (a hard link) is replaced by a new file (made
// as <temporary file>_NEW and renamed over it) under the old one's lock, never written; a log
// that is a symbolic link or has another name is not appended to (its lines go to the fallback
// log, error_log.cpp).
//
// The steps of one change outside a batch (a "save"):
//   1. take the busy marker (busy_marker.cpp); a marker that its owner still holds makes the
//      change fail "BASE IS BUSY!" after five attempts, and nothing is logged;
//   2. log BEGIN;
//   3. load B into the handle (read_base.cpp), so the change starts from the latest base; a
//      file with lines after its last category is refused, since the save would drop them;
//   4. the operation's own tests on its arguments and the handle;
//   5. make the temporary folder when it is missing;
//   6. open the temporary file, wait (at most 30 s, EngineTiming) to hold it, empty it;
//   7. make the change in the handle (its "Col" lines are logged here) and write the whole
//      handle to the temporary file;
//   8. copy B to B_BACKUP_NEW with B's mode bits, flush it to disk and put it in place of
//      B_BACKUP, the folder flushed (the atomic writer, atomic_file.h): the backup before stays
//      whole until the new one is;
//   9. copy the temporary file to B_NEW, give it B's mode bits, flush it to disk and put it in
//      place of B, the folder flushed: at every moment B is the old or the new base, whole. A
//      replace that Windows refuses because another process holds the target open (a reader)
//      is tried five times, 500 ms apart, before the step fails;
//  10. log OK;
//  11. release the marker.
// The rename of step 9 is the point of no return (CommitEnd): the change is saved, and what
// fails after it (the folder's flush, the marker's removal) is no failure of the operation. It
// is logged after OK where it concerns the base, and kept in the handle's Aftermath for its host
// to say.
// The handle then equals the new file, so it is not loaded again. A failure in a step is
// reported under the operation's name, with the system's reason where there is one, and
// releases the marker; steps 1 to 7 leave B, B_BACKUP and the log's earlier lines as they were,
// step 8 leaves B and B_BACKUP, step 9 leaves B and the new backup; a failed step 8 or 9 removes
// its new file, and the handle is loaded again, so that it shows the base file as it stayed.
//
// A batch runs the same steps spread out: BeginBatch is steps 1 to 3 (a batch that creates a
// base skips 3), each change inside it is steps 2, 4, the handle half of 7, and 10, and
// EndBatch is steps 5 to 9 for the whole handle (the same commit as a single change's, below),
// then its own OK line and step 11. Between BeginBatch and EndBatch no other writer can change
// B, so the backup is B as it stood at BeginBatch; the handle holds the marker all that time,
// and its log sink is the batch's log, which takes the lines in large blocks.
//
// The marker is held through a BusyMarkerGuard (busy_marker.h): every way out of a step that
// does not hand it to a batch releases it, an input/output error included.
//
// Locks (platform/file.h). Each file is opened with what others may do with it meanwhile (the
// sharing that Windows enforces at the open) and locked: on POSIX with open-file-description
// locks (fcntl F_OFD_SETLK), which belong to one open file, not to the process: two descriptors
// of one process conflict like two processes (a process that copies a file onto itself under
// another name is refused), and they reach other computers through network file systems. An
// open refused by another's sharing counts as a lock held by another.
//   - B_BUSY: its owner holds it exclusively (others may only read it: on Windows not delete
//     it either) from step 1 to step 11 and deletes the file before letting it go; anyone else
//     deletes a marker only when it can hold it itself (its owner is gone), then checks the
//     path still names the file it holds.
//   - B: a load holds it shared while it reads, without waiting (a held file counts as a
//     failed open, retried five times 500 ms apart); a copy holds its source shared.
//   - B_BACKUP_NEW and B_NEW: created exclusively by the copy, so no file that anyone else holds
//     is ever cut; B_BACKUP and B are only ever replaced whole.
//   - The temporary file: exclusive from its open in step 6 until the replace is done (the copy
//     of step 9 reads it through the same open file): saves of two bases of one file name take
//     turns on it. Whoever holds it then checks that the path still names the file it holds (a
//     save may have replaced one with a second name, above).
// Order: the marker first, then the temporary file, then the copies; nothing waits while it
// holds a lock that the one it waits for could need, except the bounded temporary-file wait and
// the replace's tries.
#include "sbase/save_sequence.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "fileutil/atomic_file.h"
#include "fileutil/file_utils.h"
#include "fileutil/fresh_copy.h"
#include "fileutil/open_file_facts.h"
#include "fileutil/path_names.h"
#include "platform/file_system.h"
#include "sbase/base_files.h"
#include "sbase/base_writer.h"
#include "sbase/busy_marker.h"
#include "sbase/engine_timing.h"
#include "sbase/error_log.h"

// The state of a batch on a handle, from BeginBatch to EndBatch or CancelBatch.
struct BatchState {
  explicit BatchState(const std::string& LogFN) : Log(LogFN) {}

  std::int64_t Changes = 0;  // changes that succeeded; CreateBase counts as one
  // Awaiting between BeginBatch(Undecided) and StartBatch; moved only by MarkBatchStarted.
  BatchStage Stage = BatchStage::Awaiting;
  BatchLog Log;              // the handle's log sink while the batch runs
};

namespace {

constexpr auto TempLockPoll = std::chrono::milliseconds(20);

using platform::File;

// A new, held file renamed over TempFN, while the caller still holds the file that had the name:
// one with another name as well (a hard link planted there) is never written through. A save
// waiting for the old file finds, once it holds it, that the name has moved on, and waits for
// the new file instead. Invalid (reason in Reason) when it cannot be made.
File ReplaceTempFile(int& Err, std::string& Reason) {
  const std::string fresh = StagedName(TempFN);
  RemoveUnlessFolder(fresh);  // a leftover of a save killed here, or anything planted
  File file = File::Open(fresh, File::Mode::CreateNew, File::Share::Read);
  if (!file.Valid()) {
    Err = file.OpenError();
  } else if (file.TryLock(platform::LockKind::Exclusive) != platform::LockResult::Locked) {
    Err = platform::LastError();
  } else if (const int renameErr = platform::RenameOver(fresh, TempFN); renameErr != 0) {
    Err = renameErr;
  } else {
    return file;
  }
  Reason = fresh + ": " + platform::ErrorText(Err);
  if (file.Valid()) {
    file.Reset();  // Windows removes no file that is open without delete sharing
    platform::RemoveFile(fresh);
  }
  return {};
}

// The temporary file, held: opened without truncating (a save of another base of the same file
// name may hold it), then locked, waiting a bounded time while another save holds it. Its hold
// keeps saves apart only when it is the file itself, never a link, and still has the name once
// it is had; it is written only when that name is its only one. Invalid (the system's error in
// Err, reason in Reason) when it cannot be had.
File TakeTempFile(int& Err, std::string& Reason) {
  const auto deadline = std::chrono::steady_clock::now() + EngineTiming.TempFileWait;
  for (;;) {
    File file = File::Open(TempFN, File::Mode::HoldAlways, File::Share::Read);
    if (file.OpenStatus() == File::Status::HeldByOther) {
      Err = file.OpenError();
    } else if (!file.Valid()) {
      Err = file.OpenError();
      Reason = OpenFailureReason(TempFN, Err);
      return file;
    } else if (file.Kind() != platform::FileKind::Regular) {
      Err = platform::NotRegularFileError();
      Reason = "not a regular file";
      return {};
    } else {
      switch (file.TryLock(platform::LockKind::Exclusive)) {
        case platform::LockResult::Locked:
          // Replaced by the save that held it before us: the new file is the one to wait for.
          if (!file.SameFileAsPath(TempFN)) continue;
          if (NameCount(file) != 1) return ReplaceTempFile(Err, Reason);
          return file;
        case platform::LockResult::HeldByOther:
          Err = platform::LastError();
          break;
        case platform::LockResult::Failed:
          Err = platform::LastError();
          Reason = platform::ErrorText(Err);
          return {};
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      Reason = "held by another save";
      return {};
    }
    std::this_thread::sleep_for(TempLockPoll);
  }
}

// Steps 5 and 6: the temporary file, held, then emptied.
File OpenTempFile(TBaseRec& Base, const SaveOptions& Options) {
  const std::string folder = TempFolder();
  if (!Exists(folder)) MakeDirWithSub(folder);  // a folder that cannot be made fails the open
  TempFN = TempFileName(Base.BaseFN);
  int err = 0;
  std::string reason;
  File temp = TakeTempFile(err, reason);
  if (!temp.Valid()) {
    std::string detail = TempFN;
    if (Options.TempErrorWithIoRes) detail += " IORes=" + std::to_string(err);
    ErrorLogWithReason(Base, Options.FuncName, ecTempRewrite, detail, reason);
    return temp;
  }
  if (const int truncateErr = temp.Truncate(); truncateErr != 0)
    throw IoError(Options.FuncName, TempFN, truncateErr);
  return temp;
}

// Step 7's writing: the whole handle, in the file format, in one pass. The copy of step 9 reads
// it back through the same open file, which stays held until the replace is done.
void WriteTempFile(TBaseRec& Base, const SaveOptions& Options, File& Temp) {
  BaseWriter out(Temp, Options.FuncName, TempFN);
  WriteWholeBase(out, Base);
  out.Flush();
}

// Where a commit (steps 5 to 9) stands when it ends. The base renamed into place is the point of
// no return: from there on the change is saved, whatever fails after it.
enum class CommitEnd {
  NotSaved,         // reported as a failure; B as it was
  Saved,            // B is the new base, on disk
  SavedNotFlushed,  // B is the new base, but its folder's flush failed (Base.Aftermath says so)
};

// One attempt of step 8 or 9: Source (or the open Held, when given) copied whole to
// StagedName(Target) (made new, with B's mode bits when B exists), flushed, and put in place of
// Target by the atomic writer (atomic_file.h), which also flushes the folder's entry. A copy that
// cannot be made is NotReplaced with its reason in CopyReason; nothing of a failed attempt stays
// behind (a full disk, say), while a folder of that name is not ours to remove. A Target that
// another process holds open (Windows refuses to replace it then) is tried again up to
// ReplaceTries times, 500 ms apart.
ReplaceOutcome ReplaceByCopy(const std::string& Source, File* Held, const std::string& Target,
                             const std::string& BaseFN, const std::string& FuncName,
                             int ReplaceTries, std::string& CopyReason) {
  const std::optional<unsigned> mode = platform::StatusOf(BaseFN, platform::Links::Follow).Permissions;
  const std::string fresh = StagedName(Target);
  CopyReason = Held ? CopyToNewFile(*Held, Source, fresh, mode, FuncName)
                    : CopyToNewFile(Source, fresh, mode, FuncName);
  if (!CopyReason.empty()) return {};
  return CommitSideFile(fresh, Target, ReplaceTries, [] { RetryPause(); });
}

template <class Attempt>
bool WithAttempts(int Attempts, Attempt&& Try) {
  for (int i = 0; i < Attempts; ++i) {
    if (Try()) return true;
    if (Attempts > 1) RetryPause();
  }
  return false;
}

// Steps 8 and 9. A failure before B is replaced is reported; one after it (the folder's flush) is
// kept in Base.Aftermath, since the change is saved.
CommitEnd BackupAndReplace(TBaseRec& Base, const SaveOptions& Options, bool BackupAlways, File& Temp) {
  const std::string& B = Base.BaseFN;
  std::string reason;
  ReplaceOutcome done;
  // A replace refused because another process holds the target open is tried five times in
  // all, 500 ms apart, as a load is: by the copy's own attempts when there are several.
  const int replaceTries = Options.CopyAttempts > 1 ? 1 : RetryAttempts;
  const auto attempt = [&](const std::string& Source, File* Held, const std::string& Target) {
    done = ReplaceByCopy(Source, Held, Target, B, Options.FuncName, replaceTries, reason);
    if (reason.empty() && !done.InPlace()) reason = done.Reason();
    return done.InPlace();
  };
  const bool backupMade = BackupAlways || Exists(B);
  if (backupMade) {
    if (!WithAttempts(Options.CopyAttempts, [&] { return attempt(B, nullptr, BackupName(B)); })) {
      ErrorLogWithReason(Base, Options.FuncName, ecBackupRewrite, B, reason);
      return CommitEnd::NotSaved;
    }
    // The new backup may not be on disk, and B is still the old base: nothing is saved yet.
    if (done.State == ReplaceState::ReplacedNotFlushed)
      throw IoError(Options.FuncName, done.Path, done.Error);
  }
  if (!WithAttempts(Options.CopyAttempts, [&] { return attempt(TempFN, &Temp, B); })) {
    ErrorLogWithReason(Base, Options.FuncName, ecBaseRewrite, B, reason);
    return CommitEnd::NotSaved;
  }
  if (done.State == ReplaceState::ReplacedNotFlushed) {
    Base.Aftermath.NotFlushed = done.Reason();
    Base.Aftermath.BackupMade = backupMade;
    return CommitEnd::SavedNotFlushed;
  }
  // This flush of the folder took the entries of any save before it to disk as well.
  Base.Aftermath.NotFlushed.clear();
  return CommitEnd::Saved;
}

// The base file is as it was before a save that failed after the change was made in the handle:
// the handle is made so again for the queries before the next change, with the failure's report
// kept as the last error and no line of the load logged.
void ReloadAfterFailedSave(TBaseRec& Base) {
  const std::string report = LastErrorText;
  const FailureRecord failure = LastFailure;
  const std::int64_t lineNo = LineNo;
  const bool logReadBase = LogReadBase;
  LogReadBase = false;
  ReadBase(Base);
  LogReadBase = logReadBase;
  LastErrorText = report;
  LastFailure = failure;
  LineNo = lineNo;
}

// Steps 5 to 9, the commit of a single change and of a batch's end alike: the handle, with
// Change made in it first when there is one, written whole to the temporary file and put in
// place of B. A single change has just loaded B, so its backup is always made, and a failure
// loads the handle again; a batch backs up B only when it exists (a batch may create it), and
// its handle keeps the changes.
CommitEnd CommitHandle(TBaseRec& Base, const SaveOptions& Options, SaveChange* Change) {
  File temp = OpenTempFile(Base, Options);
  if (!temp.Valid()) return CommitEnd::NotSaved;
  if (Change) Change->Apply(Base);
  WriteTempFile(Base, Options, temp);
  const CommitEnd end = BackupAndReplace(Base, Options, Change != nullptr, temp);
  if (end == CommitEnd::NotSaved && Change) ReloadAfterFailedSave(Base);
  return end;
}

// After the OK line of a save whose folder's flush failed: the log says the change is done and
// that it may not be on disk.
void LogNotFlushed(const TBaseRec& Base, const std::string& FuncName) {
  ErrorLogWithReason(Base, FuncName, ecBaseNotFlushed, Base.BaseFN, Base.Aftermath.NotFlushed);
}

void LogBegin(const TBaseRec& Base, const SaveOptions& Options, const SaveChange& Change) {
  FunctionLogComposed(Base, 1, Options.FuncName,
                      [&](std::string& out) { Change.AppendBeginText(out, Options); });
}

void LogOk(const TBaseRec& Base, const SaveOptions& Options, const SaveChange& Change) {
  FunctionLogComposed(Base, 2, Options.FuncName, [&](std::string& out) { Change.AppendOkText(out); });
}

// Steps 2 to 10 of a save; false after a reported failure. The caller holds and releases the
// marker.
bool SaveUnderMarker(TBaseRec& Base, const SaveOptions& Options, SaveChange& Change) {
  LogBegin(Base, Options, Change);
  if (!ReadBase(Base)) {
    ErrorLog(Base, Options.FuncName, ecOpenFailed, Base.BaseFN);
    return false;
  }
  if (!RefuseLinesAfterCategories(Base, Options.FuncName)) return false;
  if (!Change.Check(Base)) return false;
  const CommitEnd end = CommitHandle(Base, Options, &Change);
  if (end == CommitEnd::NotSaved) return false;
  LogOk(Base, Options, Change);
  if (end == CommitEnd::SavedNotFlushed) LogNotFlushed(Base, Options.FuncName);
  return true;
}

std::string BatchText(const TBaseRec& Base) { return "BASE=[" + Base.BaseFN + "]"; }

std::string ChangesText(const TBaseRec& Base) {
  return BatchText(Base) + " CHANGES=[" + std::to_string(Base.Batch->Changes) + "]";
}

// Reports "No batch begun!" under OpName when the handle holds no batch.
bool RefusedOutsideBatch(const TBaseRec& Base, const char* OpName) {
  if (InBatch(Base)) return false;
  ErrorLog(Base, OpName, ecNoBatch, Base.BaseFN);
  return true;
}

// The batch's state on the handle, its log the handle's log sink.
void AttachBatch(TBaseRec& Base, std::unique_ptr<BatchState, BatchStateDeleter> State) {
  Base.Batch = std::move(State);
  Base.LogSink = &Base.Batch->Log;
}

// The one move inside a batch, Awaiting to Started (BatchStage); ending a batch detaches it.
// Any other move is a fault of the engine: the batch would log or save what it must not.
void MarkBatchStarted(TBaseRec& Base) {
  if (BatchStageOf(Base) != BatchStage::Awaiting)
    throw std::logic_error("a batch can only be started once, after BeginBatch(Undecided)");
  Base.Batch->Stage = BatchStage::Started;
}

std::unique_ptr<BatchState, BatchStateDeleter> DetachBatch(TBaseRec& Base) noexcept {
  Base.LogSink = nullptr;
  return std::move(Base.Batch);
}

// The batch's end on every way out of EndBatch or CancelBatch: its state dropped, its log's
// lines written out and closed, raising nothing, and those that did not reach the log counted
// on the handle.
class BatchEnding {
 public:
  explicit BatchEnding(TBaseRec& Base) : base_(Base) {}
  BatchEnding(const BatchEnding&) = delete;
  BatchEnding& operator=(const BatchEnding&) = delete;
  ~BatchEnding() {
    const std::unique_ptr<BatchState, BatchStateDeleter> state = DetachBatch(base_);
    if (!state) return;
    try {
      state->Log.Close();
    } catch (...) {
    }
    base_.LogLinesLost += state->Log.LinesLost();
  }

 private:
  TBaseRec& base_;
};

}  // namespace

void BatchStateDeleter::operator()(BatchState* State) const {
  std::default_delete<BatchState>()(State);
}

void SaveChange::AppendBeginText(std::string& Out, const SaveOptions& Options) const {
  Out += Options.BeginText;
}

bool RunChange(TBaseRec& Base, const SaveOptions& Options, SaveChange& Change) {
  if (BatchAwaitsStart(Base)) {
    ErrorLog(Base, Options.FuncName, ecNoBatch, Base.BaseFN);
    return false;
  }
  if (InBatch(Base)) {
    LogBegin(Base, Options, Change);
    if (!Change.Check(Base)) return false;
    Change.Apply(Base);
    CountBatchChange(Base);
    LogOk(Base, Options, Change);
    return true;
  }
  BusyMarkerGuard marker(Base, Options.FuncName);
  if (!marker.Take()) return false;
  const bool saved = SaveUnderMarker(Base, Options, Change);
  marker.Release();
  return saved;
}

void CountBatchChange(TBaseRec& Base) { ++Base.Batch->Changes; }

BatchStage BatchStageOf(const TBaseRec& Base) {
  return !Base.Batch ? BatchStage::None : Base.Batch->Stage;
}

bool BatchAwaitsStart(const TBaseRec& Base) { return BatchStageOf(Base) == BatchStage::Awaiting; }

bool BeginBatch(TBaseRec& Base, BatchStart Start) {
  constexpr const char* OpName = "BeginBatch";
  if (InBatch(Base)) {
    ErrorLog(Base, OpName, ecBatchBegun, Base.BaseFN);
    return false;
  }
  if (Base.BaseFN.empty()) {
    ErrorLog(Base, OpName, ecNoBaseName, "");
    return false;
  }
  BusyMarkerGuard marker(Base, OpName);
  // A marker the handle already holds (taken with SetBaseBusy to look at the base first) is
  // the batch's own from here on.
  if (Base.BusyFile.Valid()) marker.Adopt();
  else if (!marker.Take()) return false;
  AttachBatch(Base, std::unique_ptr<BatchState, BatchStateDeleter>(
                        std::make_unique<BatchState>(Base.LogFN).release()));
  marker.Keep();
  if (Start == BatchStart::Undecided) return true;
  return StartBatch(Base, Start);
}

bool StartBatch(TBaseRec& Base, BatchStart Start) {
  constexpr const char* OpName = "BeginBatch";
  if (!BatchAwaitsStart(Base) || Start == BatchStart::Undecided) {
    ErrorLog(Base, OpName, InBatch(Base) ? ecBatchBegun : ecNoBatch, Base.BaseFN);
    return false;
  }
  // Set aside while the base is loaded: BEGIN goes straight to the log, and the load is no
  // change inside the batch.
  std::unique_ptr<BatchState, BatchStateDeleter> state = DetachBatch(Base);
  BusyMarkerGuard marker(Base, OpName);
  marker.Adopt();
  FunctionLog(Base, 1, OpName, BatchText(Base) + (Start == BatchStart::CreateBase ? " CREATE" : ""));
  if (Start == BatchStart::LoadBase) {
    if (!ReadBase(Base)) {
      ErrorLog(Base, OpName, ecOpenFailed, Base.BaseFN);
      marker.Release();
      return false;
    }
    if (!RefuseLinesAfterCategories(Base, OpName)) {
      marker.Release();
      return false;
    }
  }
  AttachBatch(Base, std::move(state));
  MarkBatchStarted(Base);
  marker.Keep();
  return true;
}

bool EndBatch(TBaseRec& Base) {
  constexpr const char* OpName = "EndBatch";
  if (RefusedOutsideBatch(Base, OpName)) return false;
  BusyMarkerGuard marker(Base, OpName);
  marker.Adopt();
  bool saved = true;
  {
    const BatchEnding ending(Base);
    if (BatchStageOf(Base) == BatchStage::Started) {
      // A batch without a change has nothing to save.
      const SaveOptions options{OpName, "", RetryAttempts, false};
      const CommitEnd end =
          Base.Batch->Changes > 0 ? CommitHandle(Base, options, nullptr) : CommitEnd::Saved;
      saved = end != CommitEnd::NotSaved;
      if (saved) FunctionLog(Base, 2, OpName, ChangesText(Base));
      if (end == CommitEnd::SavedNotFlushed) LogNotFlushed(Base, OpName);
    }
  }
  marker.Release();
  return saved;
}

void CancelBatch(TBaseRec& Base) {
  constexpr const char* OpName = "CancelBatch";
  if (RefusedOutsideBatch(Base, OpName)) return;
  BusyMarkerGuard marker(Base, OpName);
  marker.Adopt();
  const bool started = BatchStageOf(Base) == BatchStage::Started;
  {
    const BatchEnding ending(Base);
    if (started)
      FunctionLog(Base, 2, OpName, ChangesText(Base) + " NOT SAVED: the changes logged since BeginBatch");
  }
  marker.Release();
  if (started) ReadBase(Base);
}
