#include <cstdint>

#include "fileutil/file_utils.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace {
std::string WithSeparator(std::string dir) {
  if (dir.empty() || !platform::IsFolderSeparator(dir.back())) dir += platform::FolderSeparator();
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
  return platform::StatusOf(path, platform::Links::Follow).Exists();
}

char StatOf(const std::string& path) {
  if (IsEmptyParam(path, "StatOf") || NotExists(path, "StatOf")) return '-';
  const platform::PathStatus status = platform::StatusOf(path, platform::Links::Follow);
  if (!status.Exists()) return '-';
  // Anything that exists and is not a directory counts as a file.
  return status.Kind == platform::FileKind::Folder ? 'D' : 'F';
}

std::uint8_t PathStat(const std::string& dir) {
  // An empty or missing folder cannot be written to: status 3, as for a missing path.
  if (IsEmptyParam(dir, "PathStat") || NotExists(dir, "PathStat")) return 3;
  // A file where the folder should be: no such folder either.
  if (const platform::PathStatus status = platform::StatusOf(dir, platform::Links::Follow);
      status.Exists() && status.Kind != platform::FileKind::Folder) {
    ReportStatus("PathStat", 3, dir);
    return 3;
  }
  const std::string folder = WithSeparator(dir);
  std::string probe;
  GenTMPFile(folder, "", probe);
  const platform::SystemErrorCode err = platform::MakeFolder(folder + probe, platform::FolderAccess::OwnerOnly);
  if (err == 0) return platform::RemoveFolder(folder + probe) == 0 ? 0 : 5;
  switch (platform::KindOfError(err)) {
    case platform::ErrorKind::Missing:
      return 3;
    case platform::ErrorKind::Denied:
      return 5;
    default:
      return static_cast<std::uint8_t>(err & 0xFF);
  }
}

std::uint8_t PathStatOf(const std::string& path) {
  if (IsEmptyParam(path, "PathStatOf")) return 3;
  std::string p = path;
  // The parent of "/" is "/" itself.
  if (p.size() > 1 && platform::IsFolderSeparator(p.back())) p.pop_back();
  std::string dir;
  const auto last = platform::LastFolderSeparator(p);
  if (last != std::string::npos) {
    dir = p.substr(0, last + 1);
    // "a/b/f" tests "a/b", but a folder part "/" or "a//" keeps its final separator.
    if (last > 0 && !platform::IsFolderSeparator(p[last - 1])) dir.pop_back();
  }
  if (dir.empty()) CurDirPath(dir);
  return PathStat(dir);
}

void CurDirPath(std::string& path) {
  path.clear();
  const std::optional<std::string> cwd = platform::WorkingFolder();
  if (!cwd) return;  // the current folder is gone: callers see an empty path
  path = WithSeparator(*cwd);
}

void GenTMPFile(const std::string& dir, const std::string& ext, std::string& name) {
  name.clear();
  if (IsEmptyParam(dir, "GenTMPFile") || NotExists(dir, "GenTMPFile")) return;
  const std::string folder = WithSeparator(dir);
  const std::string extension = ext.empty() || ext.front() == '.' ? ext : "." + ext;
  for (int n = 0; n < 9999999; ++n) {
    std::string candidate = std::to_string(n) + extension;
    if (!Exists(folder + candidate)) {
      name = std::move(candidate);
      return;
    }
  }
}
