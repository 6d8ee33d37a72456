#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "fileutil/file_utils.h"

namespace {
std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}
}  // namespace

bool NotExists(const std::string& path, const std::string& name) {
  const bool saved = SFPSUMessages;
  SFPSUMessages = false;
  const bool found = Exists(path);
  SFPSUMessages = saved;
  if (found) return false;
  ReportStatus(name, 3, path);
  return true;
}

bool Exists(const std::string& path) {
  if (IsEmptyParam(path, "Exists")) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

char StatOf(const std::string& path) {
  if (IsEmptyParam(path, "StatOf") || NotExists(path, "StatOf")) return '-';
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return '-';
  // Anything that exists and is not a directory counts as a file.
  return S_ISDIR(st.st_mode) ? 'D' : 'F';
}

std::uint8_t PathStat(const std::string& dir) {
  // An empty or missing folder cannot be written to: status 3, as for a missing path.
  if (IsEmptyParam(dir, "PathStat") || NotExists(dir, "PathStat")) return 3;
  // A file where the folder should be: no such folder either.
  if (struct stat st {}; ::stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    ReportStatus("PathStat", 3, dir);
    return 3;
  }
  const std::string folder = WithSlash(dir);
  std::string probe;
  GenTMPFile(folder, "", probe);
  if (::mkdir((folder + probe).c_str(), 0700) == 0) {
    return ::rmdir((folder + probe).c_str()) == 0 ? 0 : 5;
  }
  switch (const int err = errno) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
      return 3;
    case EACCES:
    case EPERM:
    case EROFS:
      return 5;
    default:
      return static_cast<std::uint8_t>(err & 0xFF);
  }
}

std::uint8_t PathStatOf(const std::string& path) {
  if (IsEmptyParam(path, "PathStatOf")) return 3;
  std::string p = path;
  // The parent of "/" is "/" itself.
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  std::string dir;
  const auto last = p.rfind('/');
  if (last != std::string::npos) {
    dir = p.substr(0, last + 1);
    // "a/b/f" tests "a/b", but a folder part "/" or "a//" keeps its final separator.
    if (last > 0 && p[last - 1] != '/') dir.pop_back();
  }
  if (dir.empty()) CurDirPath(dir);
  return PathStat(dir);
}

void CurDirPath(std::string& path) {
  path.clear();
  std::error_code error;
  const std::filesystem::path cwd = std::filesystem::current_path(error);
  if (error) return;  // the current folder is gone: callers see an empty path
  path = WithSlash(cwd.string());
}

void GenTMPFile(const std::string& dir, const std::string& ext, std::string& name) {
  name.clear();
  if (IsEmptyParam(dir, "GenTMPFile") || NotExists(dir, "GenTMPFile")) return;
  const std::string folder = WithSlash(dir);
  const std::string extension = ext.empty() || ext.front() == '.' ? ext : "." + ext;
  for (int n = 0; n < 9999999; ++n) {
    std::string candidate = std::to_string(n) + extension;
    if (!Exists(folder + candidate)) {
      name = std::move(candidate);
      return;
    }
  }
}
