#include "fileutil/open_file_facts.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

std::uint64_t NameCount(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_nlink) : 0;
}

std::optional<char> LastByte(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return std::nullopt;
  char last = 0;
  ssize_t n;
  do n = ::pread(fd, &last, 1, st.st_size - 1);
  while (n < 0 && errno == EINTR);
  if (n != 1) return std::nullopt;
  return last;
}

std::optional<std::string> OtherOwner(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid == ::geteuid()) return std::nullopt;
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name)
    return std::string(found->pw_name);
  return std::to_string(st.st_uid);
}
