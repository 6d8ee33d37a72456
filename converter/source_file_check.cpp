#include "converter/source_file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "converter/path_kind.h"
#include "converter/run_error.h"
#include "fileutil/unique_fd.h"

namespace {

// An Access database begins with the version bytes 00 01 00 00 and the engine's name: "Standard
// Jet DB" (Access 97 to 2003) or "Standard ACE DB" (2007 and later).
constexpr std::string_view JetStart("\0\1\0\0Standard Jet DB", 19);
constexpr std::string_view AceStart("\0\1\0\0Standard ACE DB", 19);

[[noreturn]] void CannotRead(const std::string& path, int err) {
  if (err == EACCES || err == EPERM) throw RunError(path + ": permission denied");
  throw RunError(path + " cannot be read: " + std::strerror(err));
}

// The same test on the opened file.
void CheckSourceKindOf(int fd, const std::string& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) CannotRead(path, errno);
  if (!S_ISREG(info.st_mode))
    throw RunError(path + " is " + PathKindName(FileTypeOf(info.st_mode)) +
                   ", not a file; the source must be the Access file itself");
}

}  // namespace

void CheckSourceKind(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) CannotRead(path, error.value());
  if (!is_regular_file(status))
    throw RunError(path + " is " + PathKindName(status.type()) +
                   ", not a file; the source must be the Access file itself");
}

void CheckSourceFile(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.Valid()) CannotRead(path, errno);
  CheckSourceKindOf(fd.Get(), path);
  char start[JetStart.size()];
  size_t got = 0;
  while (got < sizeof start) {
    const ssize_t n = ::read(fd.Get(), start + got, sizeof start - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) CannotRead(path, errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  const std::string_view head(start, got);
  if (head != JetStart && head != AceStart) throw RunError(path + " is not an Access database");
}
