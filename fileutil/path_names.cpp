#include "fileutil/path_names.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

std::string FileNamePart(const std::string& Path) {
  const auto slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

std::string FolderPart(const std::string& Path) {
  const auto slash = Path.rfind('/');
  return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

std::string OpenFailureReason(const std::string& Path, int Err) {
  struct stat st {};
  if (Err == ELOOP && ::lstat(Path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return "a symbolic link, not followed";
  return std::strerror(Err);
}
