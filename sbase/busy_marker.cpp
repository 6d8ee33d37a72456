// The busy marker B + "_BUSY": one save of a base at a time, between processes and computers.
// Its owner holds an exclusive OFD lock on it from creation to release, so a marker whose lock
// can be taken is stale (its owner is gone) and may be deleted; a live one never is. The
// save sequence and the lock rules of every file are stated in save_sequence.cpp.
#include "sbase/busy_marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "fileutil/fd_io.h"
#include "fileutil/file_utils.h"
#include "fileutil/open_file_facts.h"
#include "fileutil/path_names.h"
#include "sbase/base_files.h"
#include "sbase/engine_timing.h"
#include "sbase/error_log.h"

namespace {

constexpr int BusyAttempts = 5;

enum class TakeResult { Taken, HeldByOther, Failed, Vanished };

// Opens without truncating (someone else may hold the file), locks, then checks that the path
// still names the locked file: a stale-marker deleter may have unlinked it in between. A marker
// is only ever the file itself: its lock means nothing through a link. Failed leaves its reason.
TakeResult TakeMarker(TBaseRec& Base, const std::string& Marker, std::string& Reason) {
  UniqueFd fd(::open(Marker.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
  if (!fd.Valid()) {
    const int err = errno;
    // Made meanwhile by someone whose file this user may not write: looked at like any marker
    // that stands there.
    struct stat st {};
    if (err == EACCES && ::lstat(Marker.c_str(), &st) == 0) return TakeResult::HeldByOther;
    Reason = Marker + ": " + OpenFailureReason(Marker, err);
    return TakeResult::Failed;
  }
  if (!TryLockFile(fd.Get(), LockKind::Exclusive)) {
    if (errno == EAGAIN || errno == EACCES) return TakeResult::HeldByOther;
    Reason = Marker + ": " + std::strerror(errno);
    return TakeResult::Failed;
  }
  if (!SameFileAsPath(fd.Get(), Marker)) return TakeResult::Vanished;

  const std::string content = ComputerName() + "\r\n";
  try {
    if (::ftruncate(fd.Get(), 0) != 0) throw IoError("SetBaseBusy", Marker, errno);
    WriteAll(fd.Get(), content.data(), content.size(), "SetBaseBusy", Marker);
  } catch (...) {
    // Still holding the lock, so this is our own file to remove.
    ::unlink(Marker.c_str());
    throw;
  }
  Base.BusyFile = std::move(fd);
  return TakeResult::Taken;
}

// Whether another open file has a lock that would refuse ours: asked with F_OFD_GETLK, which
// takes nothing, so a save starting meanwhile is not turned away by the question.
bool LockedByOther(int Fd, const std::string& Marker, const char* Routine) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  lock.l_pid = 0;  // required for OFD locks
  if (::fcntl(Fd, F_OFD_GETLK, &lock) != 0) throw IoError(Routine, Marker, errno);
  return lock.l_type != F_UNLCK;
}

// What a marker that its owner left behind is, for a message: whose it is.
std::string StaleMarkerText(int Fd) {
  if (const std::optional<std::string> owner = OtherOwner(Fd))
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
bool NotAllowed(int Err) { return Err == EACCES || Err == EPERM || Err == EROFS; }

// Deletes the marker only when its lock can be had, and only while the path still names the
// file locked: the owner deletes its marker under its lock, so it cannot change under ours. A
// marker that this user may not write is never deleted (its exclusive lock cannot be had), but
// when no one holds it, it is known to be stale. Unremovable leaves its reason.
StaleResult RemoveIfStale(const std::string& Marker, std::string& Reason) {
  UniqueFd fd(::open(Marker.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.Valid()) {
    const int err = errno;
    if (err == ENOENT) return StaleResult::Gone;
    if (!NotAllowed(err)) return StaleResult::Waiting;
    const UniqueFd look(::open(Marker.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!look.Valid() || LockedByOther(look.Get(), Marker, "SetBaseBusy") ||
        !SameFileAsPath(look.Get(), Marker))
      return StaleResult::Waiting;
    Reason = StaleMarkerText(look.Get()) + " cannot be removed: " + std::strerror(err);
    return StaleResult::Unremovable;
  }
  if (!TryLockFile(fd.Get(), LockKind::Exclusive) || !SameFileAsPath(fd.Get(), Marker))
    return StaleResult::Waiting;
  if (::unlink(Marker.c_str()) == 0 || errno == ENOENT) return StaleResult::Gone;
  const int err = errno;
  if (!NotAllowed(err)) return StaleResult::Waiting;
  Reason = StaleMarkerText(fd.Get()) + " cannot be removed: " + std::strerror(err);
  return StaleResult::Unremovable;
}

// Deletes the held marker while its lock is still held; true when the path still names it.
bool UnlinkHeldMarker(TBaseRec& Base, const std::string& Marker) {
  if (SameFileAsPath(Base.BusyFile.Get(), Marker)) ::unlink(Marker.c_str());
  return SameFileAsPath(Base.BusyFile.Get(), Marker);
}

// The marker's one line: the computer's name, without its line end.
std::string MarkerComputer(int Fd, const std::string& Marker) {
  std::string text(256, '\0');
  ssize_t n;
  do n = ::pread(Fd, text.data(), text.size(), 0);
  while (n < 0 && errno == EINTR);
  if (n < 0) throw IoError("BusyMarkerState", Marker, errno);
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
    struct stat st {};
    if (::lstat(marker.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        ErrorLogWithReason(Base, FuncName, ecSetBusy, Base.BaseFN, marker + ": " + std::strerror(errno));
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
    } else if (!S_ISREG(st.st_mode)) {
      // Only another process's lock is worth waiting for; a link or a folder never goes away.
      const std::string what = S_ISLNK(st.st_mode) ? "a symbolic link, not followed" : "not a regular file";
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
  UniqueFd fd(::open(marker.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.Valid()) {
    if (errno == ENOENT) return {};
    throw IoError("BusyMarkerState", marker, errno);
  }
  MarkerInfo info;
  info.State = LockedByOther(fd.Get(), marker, "BusyMarkerState") ? MarkerState::Held
                                                                   : MarkerState::Stale;
  // Its owner deletes a marker before unlocking it: one that is unlocked and no longer there
  // was released while we looked.
  if (info.State == MarkerState::Stale && !SameFileAsPath(fd.Get(), marker)) return {};
  info.Computer = MarkerComputer(fd.Get(), marker);
  return info;
}
