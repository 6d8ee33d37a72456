#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "fileutil/fd_io.h"
#include "fileutil/file_utils.h"
#include "fileutil/terminal.h"
#include "fileutil/unique_fd.h"

namespace {
constexpr const char* Routine = "SCopyFile";
constexpr std::size_t CopyBufferSize = 49152;
constexpr int EscKey = 27;
constexpr int OneDayMs = 86400000;

// The owner may write again; the other mode bits stay. The outcome does not matter: a file
// that stays read-only shows up when it is opened. A symbolic link is left as it is, and never
// followed: whatever it leads to is not the copy's to change.
void OwnerWritable(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
    ::fchmodat(AT_FDCWD, path.c_str(), (st.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
  }
}

// Devices and pipes have nothing to cut (as an O_TRUNC open would leave them alone).
bool EmptyIfRegular(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  return !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) == 0;
}

std::size_t ReadBlock(int fd, char* buffer, const std::string& path) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, CopyBufferSize);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw IoError(Routine, path, errno);
  }
}

void CloseOrThrow(UniqueFd& fd, const std::string& path) {
  if (const int err = fd.Close(); err != 0) throw IoError(Routine, path, err);
}

// The running percentage: on a terminal each figure overwrites the last one in place.
class ProgressDisplay {
 public:
  ProgressDisplay(std::int64_t total, const std::string& suffix)
      : total_(total), suffix_(suffix), inPlace_(StdoutIsTerminal()) {
    if (inPlace_) std::cout << AnsiSaveCursor << std::flush;
  }

  void Show(std::int64_t written) {
    // Nothing to copy is all of it copied.
    const std::int64_t percent = total_ > 0 ? written * 100 / total_ : 100;
    if (inPlace_) std::cout << AnsiRestoreCursor;
    std::cout << percent << suffix_ << std::flush;
  }

 private:
  std::int64_t total_;
  const std::string& suffix_;
  bool inPlace_;
};
}  // namespace

std::uint8_t SCopyFile(const std::string& source, const std::string& destination,
                       bool showProgress, const std::string& suffix) {
  if (IsEmptyParam(source, Routine) || IsEmptyParam(destination, Routine) ||
      NotExists(source, Routine)) {
    return 1;
  }
  if (StatOf(source) == 'D') {
    ReportStatus(Routine, 12, source);
    return 1;
  }
  if (Exists(destination) && StatOf(destination) == 'D') {
    ReportStatus(Routine, 13, destination);
    return 1;
  }
  switch (PathStatOf(destination)) {
    case 3:
      ReportStatus(Routine, 3, destination);
      return 1;
    case 5:
      ReportStatus(Routine, 5, destination);
      return 1;
    default:
      break;
  }
  if (source == destination) {
    ReportStatus(Routine, 7, source);
    return 1;
  }

  // Others may read the source while it is copied, but not write it.
  OwnerWritable(source);
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.Valid()) throw IoError(Routine, source, errno);
  if (!TryLockFile(in.Get(), LockKind::Shared)) {
    throw IoError(Routine, source, errno, "the file is locked by another writer");
  }

  // Opened without truncating and emptied only once it is ours: a file that someone else
  // holds (the source itself under another spelling included) is left intact.
  OwnerWritable(destination);
  UniqueFd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!out.Valid() || !TryLockFile(out.Get(), LockKind::Exclusive) || !EmptyIfRegular(out.Get())) {
    ReportStatus(Routine, 6, destination);
    return 1;
  }

  if (SFPSUMessages) {
    std::cout << "SFPSU: SCopyFile: \"" << source << "\" to \"" << destination << "\"..."
              << std::flush;
  }
  struct stat st {};
  if (::fstat(in.Get(), &st) != 0) throw IoError(Routine, source, errno);
  const std::int64_t total = st.st_size;
  std::int64_t written = 0;
  const int start = DayMSec();

  // Keys are looked at only while the figure is shown, and only from a terminal; raw mode
  // lets a single key press be seen without Enter.
  const bool pollKeys = showProgress && StdinIsTerminal();
  std::optional<RawModeGuard> raw;
  if (pollKeys) raw.emplace(STDIN_FILENO);
  std::optional<ProgressDisplay> progress;
  if (showProgress) progress.emplace(total, suffix);

  std::vector<char> buffer(CopyBufferSize);
  std::size_t n = 0;
  do {
    n = ReadBlock(in.Get(), buffer.data(), source);
    WriteAll(out.Get(), buffer.data(), n, Routine, destination);
    if (progress) {
      written += static_cast<std::int64_t>(n);
      progress->Show(written);
      if (pollKeys && KeyWaiting() && ReadKeyCode() == EscKey) return 9;
    }
  } while (n > 0);

  CloseOrThrow(in, source);
  CloseOrThrow(out, destination);
  raw.reset();

  const int end = DayMSec();
  int elapsed = end - start;
  if (end < start) elapsed += OneDayMs;  // the clock passed midnight during the copy
  if (SFPSUMessages) {
    std::cout << '\n' << "Copying time: " << elapsed / 1000 << " sec." << '\n' << std::flush;
  }
  ReportStatus(Routine, 0, destination);
  return 0;
}
