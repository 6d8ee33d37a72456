/*
 * Works one owned descriptor through POSIX calls. Open turns a mode into open flags and gives back
 * either an owning object or an invalid one that carries the error; the later calls use the
 * descriptor until Reset or Close swaps it for Invalid, so that it is closed once. Read, Write,
 * Kind and Size leave the reason of a failure in errno, to be read before another call changes it,
 * while the calls that return an error code hand it over directly. An armed fault takes the place
 * of the real call, except in Close, which closes all the same.
 */
#include "platform/file.h"
#include "platform/file_kind_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pwd.h>

#include <cerrno>
#include <vector>

namespace platform {

namespace {

// No mode has O_TRUNC, so an open never empties a file; Truncate does that as a separate step.
// Read and WriteAlways lack O_NOFOLLOW and go through a link at the last part of the path; links
// in the folder part are followed in every mode.
int FlagsOf(File::Mode mode) {
  // O_NONBLOCK stays on the descriptor after the open: a Read from a FIFO that has a writer but no
  // data yet returns -1 with EAGAIN instead of waiting.
  constexpr int Always = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  switch (mode) {
    case File::Mode::Read:
      return O_RDONLY | Always;
    case File::Mode::CreateNew:
      // Exclusive creation never opens what someone planted in the meantime, link or file.
      return O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | Always;
    case File::Mode::ReadWrite:
      return O_RDWR | O_NOFOLLOW | Always;
    case File::Mode::HoldNew:
    case File::Mode::HoldAlways:
      // Whether the file is ours is decided by its lock, which a file that a dead owner left
      // behind no longer has.
      return O_RDWR | O_CREAT | O_NOFOLLOW | Always;
    case File::Mode::WriteAlways:
      return O_WRONLY | O_CREAT | Always;
    case File::Mode::Append:
      return O_WRONLY | O_APPEND | O_NOFOLLOW | Always;
    case File::Mode::AppendAlways:
      return O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | Always;
    case File::Mode::ReadAppend:
      return O_RDWR | O_APPEND | O_NOFOLLOW | Always;
    case File::Mode::ReadAppendAlways:
      return O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | Always;
  }
  return O_RDONLY | Always;
}

int Fd(std::intptr_t native) { return static_cast<int>(native); }

struct flock WholeFileLock(short type) {
  struct flock lock {};
  lock.l_type = type;
  // Counted from the start of the file, so that the position, which reads and writes move, does
  // not shift the locked range.
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, also what is appended later
  lock.l_pid = 0;  // required for OFD locks
  return lock;
}

}  // namespace

File File::Open(const std::string& path, Mode mode, Share, unsigned permissions) {
  if (const SystemErrorCode injected = FaultFor(FaultPoint::Open, path); injected != 0) {
    File failed;
    failed.error_ = injected;
    return failed;
  }
  const int fd = ::open(path.c_str(), FlagsOf(mode), static_cast<mode_t>(permissions));
  if (fd >= 0) {
    File file(fd);
    file.status_ = Status::Opened;
    if (FaultsArmed()) file.faultPath_ = path;
    return file;
  }
  File failed;
  // The status stays Failed, its default: with Share ignored here, a holder shows up in TryLock
  // and not in the open.
  failed.error_ = errno;
  return failed;
}

File File::DuplicateStandard(int stream) {
  // The copy has its own descriptor but shares the file position with the stream; closing it
  // leaves the standard stream open.
  const int fd = ::fcntl(stream, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return File();
  File file(fd);
  file.status_ = Status::Opened;
  return file;
}

void File::Reset() noexcept {
  if (Valid()) ::close(Fd(std::exchange(native_, Invalid)));
}

SystemErrorCode File::Close() {
  if (!Valid()) return 0;
  const SystemErrorCode injected = InjectedFault(FaultPoint::Close);
  // After close() the descriptor is gone whatever it returns, so never retry it.
  const SystemErrorCode err = ::close(Fd(std::exchange(native_, Invalid))) == 0 ? 0 : errno;
  return injected != 0 ? injected : err;
}

std::int64_t File::Read(void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(Fd(native_), buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::int64_t File::ReadAt(void* buffer, std::size_t size, std::uint64_t offset) {
  for (;;) {
    // pread leaves the file position alone, so ReadAt can be mixed with Read.
    const ssize_t n = ::pread(Fd(native_), buffer, size, static_cast<off_t>(offset));
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::int64_t File::Write(const void* data, std::size_t size) {
  if (const SystemErrorCode injected = InjectedFault(FaultPoint::Write); injected != 0) {
    errno = injected;
    return -1;
  }
  for (;;) {
    const ssize_t n = ::write(Fd(native_), data, size);
    // A short count is handed back, not completed: when 60 of 100 bytes were taken, 60 is returned
    // and the caller has to send the other 40.
    if (n >= 0 || errno != EINTR) return n;
  }
}

SystemErrorCode File::SeekToStart() { return ::lseek(Fd(native_), 0, SEEK_SET) == 0 ? 0 : errno; }

SystemErrorCode File::Truncate() { return ::ftruncate(Fd(native_), 0) == 0 ? 0 : errno; }

SystemErrorCode File::FlushToDisk() {
  if (const SystemErrorCode injected = InjectedFault(FaultPoint::FlushFile); injected != 0) return injected;
  return ::fsync(Fd(native_)) == 0 ? 0 : errno;
}

SystemErrorCode File::SetPermissions(unsigned bits) {
  // The mask drops the file type bits, so a whole st_mode may be passed: 0100644 becomes 0644.
  // Unlike the permissions given to Open, these are not reduced by the umask.
  return ::fchmod(Fd(native_), static_cast<mode_t>(bits & 07777)) == 0 ? 0 : errno;
}

FileKind File::Kind() const {
  struct stat st {};
  if (::fstat(Fd(native_), &st) != 0) return FileKind::Unknown;
  return KindOfMode(st.st_mode);
}

std::optional<std::uint64_t> File::Size() const {
  struct stat st {};
  if (::fstat(Fd(native_), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool File::IsTerminal() const { return ::isatty(Fd(native_)) == 1; }

LockResult File::TryLock(LockKind kind) {
  if (const SystemErrorCode injected = InjectedFault(FaultPoint::Lock); injected != 0) {
    errno = injected;
    return LockResult::Failed;
  }
  // A shared lock needs a descriptor open for reading and an exclusive one a descriptor open for
  // writing; otherwise fcntl gives EBADF and the result is Failed.
  struct flock lock = WholeFileLock(kind == LockKind::Shared ? F_RDLCK : F_WRLCK);
  for (;;) {
    if (::fcntl(Fd(native_), F_OFD_SETLK, &lock) == 0) return LockResult::Locked;
    if (errno == EINTR) continue;
    // POSIX allows either of these two errors for a lock that conflicts with another holder.
    return errno == EAGAIN || errno == EACCES ? LockResult::HeldByOther : LockResult::Failed;
  }
}

std::optional<bool> File::HeldByOthers(const std::string&) const {
  // F_OFD_GETLK takes nothing, so a holder starting meanwhile is not turned away by the question.
  struct flock lock = WholeFileLock(F_WRLCK);
  if (::fcntl(Fd(native_), F_OFD_GETLK, &lock) != 0) return std::nullopt;
  // The kernel sets F_UNLCK when the lock could be had, else it describes one in the way. Since a
  // write lock is asked about, a shared holder counts too; a lock of this very File does not.
  return lock.l_type != F_UNLCK;
}

bool File::SameFileAsPath(const std::string& path) const {
  struct stat byFd {}, byPath {};
  if (::fstat(Fd(native_), &byFd) != 0 || ::stat(path.c_str(), &byPath) != 0) return false;
  // An inode number is unique only within its device, so both must match.
  return byFd.st_dev == byPath.st_dev && byFd.st_ino == byPath.st_ino;
}

std::uint64_t File::LinkCount() const {
  struct stat st {};
  // A file whose last name was removed while it is open also gives 0.
  return ::fstat(Fd(native_), &st) == 0 ? static_cast<std::uint64_t>(st.st_nlink) : 0;
}

std::optional<std::string> File::OwnerIfOther() const {
  struct stat st {};
  if (::fstat(Fd(native_), &st) != 0 || st.st_uid == ::geteuid()) return std::nullopt;
  // Holds the strings that entry points into, so it must live until the name is copied. If it is
  // too small for the entry, the lookup fails and the number is returned instead.
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name)
    return std::string(found->pw_name);
  return std::to_string(st.st_uid);
}

SystemErrorCode File::RemoveName(const std::string& path) {
  if (const SystemErrorCode injected = FaultFor(FaultPoint::RemoveName, path); injected != 0) return injected;
  // unlink takes away only the name; the open descriptor and its lock last until the close.
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace platform
