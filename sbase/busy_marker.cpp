// The busy marker B + "_BUSY": one save of a base at a time, between processes and computers.
// Its owner holds it from creation to release, open so that nobody else may write or delete it
// and under an exclusive lock, so a marker that can be taken is stale (its owner is gone) and
// may be deleted; a live one never is. The save sequence and the lock rules of every file are
// stated in save_sequence.cpp.
#include "sbase/busy_marker.h"

#include <optional>

#include "fileutil/fd_io.h"
#include "fileutil/file_utils.h"
#include "fileutil/open_file_facts.h"
#include "fileutil/path_names.h"
#include "platform/file_system.h"
#include "sbase/base_files.h"
#include "sbase/engine_timing.h"
#include "sbase/error_log.h"

namespace {

using platform::File;

enum class TakeResult { Taken, HeldByOther, Failed, Vanished };

// Opens without truncating (someone else may hold the file), locks, then checks that the path
// still names the locked file: a stale-marker deleter may have unlinked it in between. A marker
// is only ever the file itself: its lock means nothing through a link. Failed leaves its reason.
TakeResult TakeMarker(TBaseRec& Base, const std::string& Marker, std::string& Reason) {
  File file = File::Open(Marker, File::Mode::HoldNew, File::Share::Read);
  // Held, or on Windows made meanwhile by another (a marker that exists is someone's).
  if (file.OpenStatus() == File::Status::HeldByOther) return TakeResult::HeldByOther;
  if (!file.Valid()) {
    const int err = file.OpenError();
    // Made meanwhile by someone whose file this user may not write: looked at like any marker
    // that stands there.
    if (platform::IsAccessDenied(err) &&
        platform::StatusOf(Marker, platform::Links::NotFollowed).Exists())
      return TakeResult::HeldByOther;
    Reason = Marker + ": " + OpenFailureReason(Marker, err);
    return TakeResult::Failed;
  }
  switch (file.TryLock(platform::LockKind::Exclusive)) {
    case platform::LockResult::Locked:
      break;
    case platform::LockResult::HeldByOther:
      return TakeResult::HeldByOther;
    case platform::LockResult::Failed: {
      Reason = Marker + ": " + platform::ErrorText(platform::LastError());
      // Most likely made by this open: an empty file that the path still names is no one's
      // marker yet (an owner holds its lock before it writes its line), so it goes; one that
      // cannot be removed is said to stand.
      const bool empty = file.Size().value_or(1) == 0 && file.SameFileAsPath(Marker);
      const int removeErr = empty ? file.RemoveName(Marker) : 0;
      if (removeErr != 0)
        Reason += "; it was left (" + platform::ErrorText(removeErr) +
                  ") and may be removed once no program works on the base";
      return TakeResult::Failed;
    }
  }
  if (!file.SameFileAsPath(Marker)) return TakeResult::Vanished;

  const std::string content = ComputerName() + "\r\n";
  try {
    if (const int err = file.Truncate(); err != 0) throw IoError("SetBaseBusy", Marker, err);
    WriteAll(file, content.data(), content.size(), "SetBaseBusy", Marker);
  } catch (...) {
    // Still holding it, so this is our own file to remove.
    file.RemoveName(Marker);
    throw;
  }
  Base.BusyFile = std::move(file);
  return TakeResult::Taken;
}

// Whether another open file holds the marker so that a save would be refused; asked without
// taking anything, so a save starting meanwhile is not turned away by the question.
bool LockedByOther(const File& Marker, const std::string& MarkerName, const char* Routine) {
  const std::optional<bool> held = Marker.HeldByOthers(MarkerName);
  if (!held) throw IoError(Routine, MarkerName, platform::LastError());
  return *held;
}

// What a marker that its owner left behind is, for a message: whose it is.
std::string StaleMarkerText(const File& Marker) {
  if (const std::optional<std::string> owner = OtherOwner(Marker))
    return "a marker left by another user (" + *owner + ")";
  return "a marker left by a process that ended";
}

// What became of a marker that stood there when it was looked at again.
enum class StaleResult {
  Gone,        // deleted as stale, or gone meanwhile
  Waiting,     // held by a live owner, or not to be decided now: looked at again after a pause
  Unremovable  // stale, but this user cannot remove it: waiting would not help
};

// Errors of an open or a delete that say this user may not change the marker or its folder.
bool NotAllowed(int Err) { return platform::KindOfError(Err) == platform::ErrorKind::Denied; }

// Deletes the marker only when its lock can be had, and only while the path still names the
// file locked: the owner deletes its marker under its lock, so it cannot change under ours. A
// marker that this user may not write is never deleted (its exclusive lock cannot be had), but
// when no one holds it, it is known to be stale. Unremovable leaves its reason.
StaleResult RemoveIfStale(const std::string& Marker, std::string& Reason) {
  File file = File::Open(Marker, File::Mode::ReadWrite, File::Share::Read);
  if (!file.Valid()) {
    const int err = file.OpenError();
    if (platform::IsNotFound(err)) return StaleResult::Gone;
    if (!NotAllowed(err)) return StaleResult::Waiting;
    const File look = File::Open(Marker, File::Mode::Read, File::Share::All);
    if (!look.Valid() || LockedByOther(look, Marker, "SetBaseBusy") || !look.SameFileAsPath(Marker))
      return StaleResult::Waiting;
    Reason = StaleMarkerText(look) + " cannot be removed: " + platform::ErrorText(err);
    return StaleResult::Unremovable;
  }
  if (file.TryLock(platform::LockKind::Exclusive) != platform::LockResult::Locked ||
      !file.SameFileAsPath(Marker))
    return StaleResult::Waiting;
  const int err = file.RemoveName(Marker);
  if (err == 0 || platform::IsNotFound(err)) return StaleResult::Gone;
  if (!NotAllowed(err)) return StaleResult::Waiting;
  Reason = StaleMarkerText(file) + " cannot be removed: " + platform::ErrorText(err);
  return StaleResult::Unremovable;
}

// Deletes the held marker while it is still held; true when the path still names it, with the
// removal's error in Err.
bool UnlinkHeldMarker(TBaseRec& Base, const std::string& Marker, int& Err) {
  Err = 0;
  if (Base.BusyFile.SameFileAsPath(Marker)) Err = Base.BusyFile.RemoveName(Marker);
  return Base.BusyFile.SameFileAsPath(Marker);
}

// The marker's one line: the computer's name, without its line end.
std::string MarkerComputer(File& Marker, const std::string& MarkerName) {
  std::string text(256, '\0');
  const std::int64_t n = Marker.ReadAt(text.data(), text.size(), 0);
  if (n < 0) throw IoError("BusyMarkerState", MarkerName, platform::LastError());
  text.resize(static_cast<std::size_t>(n));
  return text.substr(0, text.find_first_of("\r\n"));
}

// Deletes (when it still names the held file) and closes the marker the handle holds, reporting
// and raising nothing: the caller is already leaving with an exception.
void ReleaseQuietly(TBaseRec& Base) noexcept {
  if (!Base.BusyFile.Valid()) return;
  try {
    int err = 0;
    UnlinkHeldMarker(Base, BusyMarkerName(Base.BaseFN), err);
  } catch (...) {
  }
  Base.BusyFile.Reset();
}

}  // namespace

BusyMarkerGuard::BusyMarkerGuard(TBaseRec& Base, std::string FuncName)
    : base_(Base), funcName_(std::move(FuncName)) {}

BusyMarkerGuard::~BusyMarkerGuard() {
  if (held_) ReleaseQuietly(base_);
}

bool BusyMarkerGuard::Take() {
  held_ = SetBaseBusy(base_, funcName_);
  return held_;
}

void BusyMarkerGuard::Release() {
  held_ = false;
  UnSetBaseBusy(base_, funcName_);
}

bool SetBaseBusy(TBaseRec& Base, const std::string& FuncName) {
  if (Base.NoBusyMarker) return true;
  const std::string marker = BusyMarkerName(Base.BaseFN);
  std::string reason;
  for (int attempt = 1; attempt <= RetryAttempts; ++attempt) {
    const platform::PathStatus st = platform::StatusOf(marker, platform::Links::NotFollowed);
    if (!st.Exists()) {
      if (st.Kind != platform::FileKind::Missing) {
        ErrorLogWithReason(Base, FuncName, ecSetBusy, Base.BaseFN,
                           marker + ": " + platform::ErrorText(st.Error));
        return false;
      }
      switch (TakeMarker(Base, marker, reason)) {
        case TakeResult::Taken:
          // Whatever marker was left before is gone now.
          Base.Aftermath.MarkerLeft.clear();
          return true;
        case TakeResult::Failed:
          ErrorLogWithReason(Base, FuncName, ecSetBusy, Base.BaseFN, reason);
          return false;
        case TakeResult::Vanished:
          continue;  // deleted as stale under our hands: look again
        case TakeResult::HeldByOther:
          break;  // made by another save meanwhile: waited for like any live marker
      }
    } else if (st.Kind != platform::FileKind::Regular) {
      // Only another process's hold is worth waiting for; a link or a folder never goes away.
      const std::string what =
          st.Kind == platform::FileKind::Link ? "a symbolic link, not followed" : "not a regular file";
      ErrorLogWithReason(Base, FuncName, ecSetBusy, Base.BaseFN, marker + ": " + what);
      return false;
    }
    RetryPause();
    if (RemoveIfStale(marker, reason) == StaleResult::Unremovable) {
      // Its owner is gone: waiting for it would end in "BASE IS BUSY!", which means a live one.
      ErrorLogWithReason(Base, FuncName, ecSetBusy, Base.BaseFN, marker + ": " + reason);
      return false;
    }
  }
  ErrorLog(Base, FuncName, ecBusy, Base.BaseFN);
  return false;
}

bool UnSetBaseBusy(TBaseRec& Base, const std::string& FuncName) {
  if (Base.NoBusyMarker) return true;
  const std::string marker = BusyMarkerName(Base.BaseFN);
  if (!Base.BusyFile.Valid()) {
    // Nothing of ours to release: clear a stale marker, never a live one.
    std::string reason;
    RemoveIfStale(marker, reason);
    if (!Exists(marker)) return true;
    ErrorLog(Base, FuncName, ecUnSetBusy, Base.BaseFN);
    return false;
  }
  int removeErr = 0;
  const bool stillThere = UnlinkHeldMarker(Base, marker, removeErr);
  const int closeErr = Base.BusyFile.Close();
  // A failing close matters only where it leaves the marker behind (on Windows its name goes at
  // the close): the marker holds no data, and whatever the save wrote is on disk already.
  const bool left = stillThere || (closeErr != 0 && Exists(marker));
  if (!left) return true;
  const int err = removeErr != 0 ? removeErr : closeErr;
  Base.Aftermath.MarkerLeft =
      err != 0 ? platform::ErrorText(err) : std::string("it still stands after its removal");
  ErrorLogWithReason(Base, FuncName, ecUnSetBusy, Base.BaseFN, Base.Aftermath.MarkerLeft);
  return false;
}

MarkerInfo BusyMarkerState(const TBaseRec& Base) {
  const std::string marker = BusyMarkerName(Base.BaseFN);
  File file = File::Open(marker, File::Mode::Read, File::Share::All);
  if (!file.Valid()) {
    if (platform::IsNotFound(file.OpenError())) return {};
    throw IoError("BusyMarkerState", marker, file.OpenError());
  }
  MarkerInfo info;
  info.State = LockedByOther(file, marker, "BusyMarkerState") ? MarkerState::Held : MarkerState::Stale;
  // Its owner deletes a marker before letting it go: one that is free and no longer there was
  // released while we looked.
  if (info.State == MarkerState::Stale && !file.SameFileAsPath(marker)) return {};
  info.Computer = MarkerComputer(file, marker);
  return info;
}
