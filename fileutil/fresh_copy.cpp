#include "fileutil/fresh_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "fileutil/fd_io.h"
#include "fileutil/io_error.h"
#include "fileutil/unique_fd.h"

namespace {

constexpr std::size_t CopyBlockSize = std::size_t{1} << 20;

std::string Reason(const std::string& path, int err) { return path + ": " + std::strerror(err); }

void CopyBytes(int in, int out, const std::string& source, const std::string& destination,
               const std::string& routine) {
  std::vector<char> buffer(CopyBlockSize);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw IoError(routine, source, errno);
    if (n == 0) return;
    WriteAll(out, buffer.data(), static_cast<std::size_t>(n), routine, destination);
  }
}

}  // namespace

void RemoveUnlessFolder(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  if (!error && std::filesystem::exists(status) && !std::filesystem::is_directory(status))
    std::filesystem::remove(path, error);
}

std::string CopyToNewFile(const std::string& source, const std::string& destination,
                          std::optional<mode_t> mode, const std::string& routine) {
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!in.Valid()) throw IoError(routine, source, errno);
  // Others may read the source while it is copied, but not write it.
  if (!TryLockFile(in.Get(), LockKind::Shared))
    throw IoError(routine, source, errno, "the file is locked by another writer");

  std::error_code error;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(destination, error)))
    return Reason(destination, EISDIR);
  RemoveUnlessFolder(destination);
  // Exclusive creation never opens what someone planted in the meantime, link or file.
  UniqueFd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666));
  if (!out.Valid()) return Reason(destination, errno);
  try {
    // The mode as asked, whatever the umask took away.
    if (mode && ::fchmod(out.Get(), *mode & 07777) != 0) throw IoError(routine, destination, errno);
    CopyBytes(in.Get(), out.Get(), source, destination, routine);
    if (::fsync(out.Get()) != 0) throw IoError(routine, destination, errno);
    if (const int err = out.Close(); err != 0) throw IoError(routine, destination, err);
  } catch (...) {
    out.Reset();
    ::unlink(destination.c_str());
    throw;
  }
  if (const int err = in.Close(); err != 0) {
    ::unlink(destination.c_str());
    throw IoError(routine, source, err);
  }
  return {};
}
