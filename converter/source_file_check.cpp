#include "converter/source_file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

bool IsAccessStart(std::string_view head) { return head == JetStart || head == AceStart; }

// The first bytes of an open file, as many as the start of an Access database has (fewer for a
// shorter file); false when it cannot be read (errno tells why).
bool ReadStart(int fd, std::string& head) {
  char start[JetStart.size()];
  size_t got = 0;
  while (got < sizeof start) {
    const ssize_t n = ::read(fd, start + got, sizeof start - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  head.assign(start, got);
  return true;
}

[[noreturn]] void CannotRead(const std::string& path, int err) {
  const char* const step = "Let this user read it (or run as a user who may), and run again.";
  if (err == EACCES || err == EPERM) throw RunError(path + ": permission denied", step);
  throw RunError(path + " cannot be read: " + std::strerror(err), step);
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
  std::string head;
  if (!ReadStart(fd.Get(), head)) CannotRead(path, errno);
  if (!IsAccessStart(head))
    throw RunError(path + " is not an Access database",
                   "It must be the old program's Access file: put that file there under this name.");
}

AccessFilesFound AccessFilesIn(const std::string& folder, std::size_t limit) {
  std::vector<std::string> names;
  std::error_code error;  // a folder that cannot be listed has none
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code kind;
    if (!entry->is_regular_file(kind)) continue;
    const UniqueFd fd(::open(entry->path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    std::string head;
    // Looked at again once open: it may have become something else meanwhile.
    if (fd.Valid() && ::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode) &&
        ReadStart(fd.Get(), head) && IsAccessStart(head))
      names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  AccessFilesFound found;
  found.Count = names.size();
  if (names.size() > limit) names.resize(limit);
  found.Names = std::move(names);
  return found;
}
