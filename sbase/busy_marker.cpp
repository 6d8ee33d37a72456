// The busy marker B + "_BUSY": one save of a base at a time, between processes and computers.
// Its owner holds it from creation to release, open so that nobody else may write or delete it
// and under an exclusive lock, so a marker that can be taken is stale (its owner is gone) and
// may be deleted; a live one never is. The save sequence and the lock rules of every file are
// stated in save_sequence.cpp.
#include "sbase/busy_marker.h"

#include "fileutil/fd_io.h"
#include "fileutil/file_utils.h"
#include "fileutil/path_names.h"
#include "platform/file_system.h"
#include "sbase/base_files.h"
#include "sbase/engine_timing.h"
#include "sbase/error_log.h"

namespace {

using platform::File;

constexpr int BusyAttempts = 5;

enum class TakeResult { Taken, HeldByOther, Failed, Vanished };

// Opens without truncating (someone else may hold the file), locks, then checks that the path
// still names the locked file: a stale-marker deleter may have unlinked it in between. A marker
// is only ever the file itself: its lock means nothing through a link. Failed leaves its reason.
TakeResult TakeMarker(TBaseRec& Base, const std::string& Marker, std::string& Reason) {
  File file = File::Open(Marker, File::Mode::HoldNew, File::Share::Read);
  if (file.OpenStatus() == File::Status::HeldByOther) return TakeResult::HeldByOther;
  if (!file.Valid()) {
    Reason = Marker + ": " + OpenFailureReason(Marker, file.OpenError());
    return TakeResult::Failed;
  }
  switch (file.TryLock(platform::LockKind::Exclusive)) {
    case platform::LockResult::Locked:
      break;
    case platform::LockResult::HeldByOther:
      return TakeResult::HeldByOther;
    case platform::LockResult::Failed:
      Reason = Marker + ": " + platform::ErrorText(platform::LastError());
      return TakeResult::Failed;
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

// Deletes the marker only when its lock can be had, and only while the path still names the
// file locked: the owner deletes its marker under its lock, so it cannot change under ours.
void DeleteIfStale(const std::string& Marker) {
  File file = File::Open(Marker, File::Mode::ReadWrite, File::Share::Read);
  if (!file.Valid() || file.TryLock(platform::LockKind::Exclusive) != platform::LockResult::Locked)
    return;
  if (file.SameFileAsPath(Marker)) file.RemoveName(Marker);
}

// Deletes the held marker while it is still held; true when the path still names it.
bool UnlinkHeldMarker(TBaseRec& Base, const std::string& Marker) {
  if (Base.BusyFile.SameFileAsPath(Marker)) Base.BusyFile.RemoveName(Marker);
  return Base.BusyFile.SameFileAsPath(Marker);
}

// Whether another open file holds the marker so that a save would be refused; asked without
// taking anything, so a save starting meanwhile is not turned away by the question.
bool LockedByOther(const File& Marker, const std::string& MarkerName) {
  const std::optional<bool> held = Marker.HeldByOthers(MarkerName);
  if (!held) throw IoError("BusyMarkerState", MarkerName, platform::LastError());
  return *held;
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
    UnlinkHeldMarker(Base, BusyMarkerName(Base.BaseFN));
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
  for (int attempt = 1; attempt <= BusyAttempts; ++attempt) {
    const platform::PathStatus st = platform::StatusOf(marker, platform::Links::NotFollowed);
    if (!st.Exists()) {
      if (st.Kind != platform::FileKind::Missing) {
        ErrorLogWithReason(Base, FuncName, ecSetBusy, Base.BaseFN,
                           marker + ": " + platform::ErrorText(st.Error));
        return false;
      }
      switch (TakeMarker(Base, marker, reason)) {
        case TakeResult::Taken:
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
    DeleteIfStale(marker);
  }
  ErrorLog(Base, FuncName, ecBusy, Base.BaseFN);
  return false;
}

bool UnSetBaseBusy(TBaseRec& Base, const std::string& FuncName) {
  if (Base.NoBusyMarker) return true;
  const std::string marker = BusyMarkerName(Base.BaseFN);
  if (!Base.BusyFile.Valid()) {
    // Nothing of ours to release: clear a stale marker, never a live one.
    DeleteIfStale(marker);
    if (!Exists(marker)) return true;
    ErrorLog(Base, FuncName, ecUnSetBusy, Base.BaseFN);
    return false;
  }
  const bool stillThere = UnlinkHeldMarker(Base, marker);
  if (const int err = Base.BusyFile.Close(); err != 0) throw IoError("UnSetBaseBusy", marker, err);
  if (stillThere) {
    ErrorLog(Base, FuncName, ecUnSetBusy, Base.BaseFN);
    return false;
  }
  return true;
}

MarkerInfo BusyMarkerState(const TBaseRec& Base) {
  const std::string marker = BusyMarkerName(Base.BaseFN);
  File file = File::Open(marker, File::Mode::Read, File::Share::All);
  if (!file.Valid()) {
    if (platform::IsNotFound(file.OpenError())) return {};
    throw IoError("BusyMarkerState", marker, file.OpenError());
  }
  MarkerInfo info;
  info.State = LockedByOther(file, marker) ? MarkerState::Held : MarkerState::Stale;
  // Its owner deletes a marker before letting it go: one that is free and no longer there
  // was released while we looked.
  if (info.State == MarkerState::Stale && !file.SameFileAsPath(marker)) return {};
  info.Computer = MarkerComputer(file, marker);
  return info;
}
