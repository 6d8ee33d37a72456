#include "converter/run_prechecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "converter/path_kind.h"
#include "converter/run_error.h"
#include "sbase/base_files.h"

namespace {

// The working folder's path, for messages; "." when it cannot be had.
std::string WorkingFolder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? "." : folder.string();
}

bool SetAndNotEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Which variable chose the data folder, as AppDataDir reads them.
std::string TempFolderOrigin() {
  if (SetAndNotEmpty("APPDATA")) return std::string("APPDATA=") + std::getenv("APPDATA");
  if (SetAndNotEmpty("XDG_DATA_HOME"))
    return std::string("XDG_DATA_HOME=") + std::getenv("XDG_DATA_HOME") + ", APPDATA not set";
  return "the home folder's .local/share, neither APPDATA nor XDG_DATA_HOME set";
}

std::string Parent(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Empty when the process may create files in folder; else why not ("Permission denied").
std::string FolderWriteProblem(const std::string& folder) {
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return "";
  return std::strerror(errno);
}

// The folder chain up to folder made where it is missing; empty when folder is there, else why
// not ("X is a file, not a folder", "X cannot be made: Read-only file system").
std::string MakeFolderChain(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string made;
  for (std::size_t at = 0; at != std::string::npos;) {
    const std::size_t slash = folder.find('/', at + 1);
    const std::string path = folder.substr(0, slash);
    at = slash;
    if (path.empty()) continue;  // the root
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!error) {
      if (!is_directory(status)) return path + " is " + PathKindName(status.type()) + ", not a folder";
      continue;
    }
    if (error != std::errc::no_such_file_or_directory)
      return path + ": " + error.message();
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
      return path + " cannot be made: " + std::strerror(errno);
  }
  return "";
}

// A file created and removed in folder; empty when that can be done, else why not.
std::string ProbeFolder(const std::string& folder) {
  const std::string probe = folder + ".kxconvert_probe_" + std::to_string(::getpid());
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return folder + " cannot be written: " + std::strerror(errno);
  ::close(fd);
  if (::unlink(probe.c_str()) != 0) return probe + " cannot be removed: " + std::strerror(errno);
  return "";
}

// Why the process cannot open path so (O_RDONLY or O_WRONLY; nothing is written); empty when
// it can.
std::string OpenProblem(const std::string& path, int access) {
  const int fd = ::open(path.c_str(), access | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return "";
}

// Why the process may not replace or remove path, which lies in a folder with the sticky bit;
// empty when it may (or the folder has no sticky bit, or path is not there). The owner of the
// file or of the folder may, and so may root.
std::string StickyFolderProblem(const std::string& path) {
  struct stat file {}, folder {};
  if (::lstat(path.c_str(), &file) != 0 || ::stat(Parent(path).c_str(), &folder) != 0) return "";
  if ((folder.st_mode & S_ISVTX) == 0) return "";
  const uid_t me = ::geteuid();
  if (me == 0 || file.st_uid == me || folder.st_uid == me) return "";
  return "it belongs to another user (uid " + std::to_string(file.st_uid) +
         ") and the folder's sticky bit lets only its owner replace or remove it";
}

}  // namespace

void CheckRunFolderWritable() {
  const std::string folder = WorkingFolder();
  if (const std::string problem = FolderWriteProblem("."); !problem.empty())
    throw RunError("the folder " + folder + " cannot be written: " + problem +
                       " (the base, its log and base.dsn are written there)",
                   "Let this user write it, or copy Tarnvik2.dat to a folder this user may write, "
                   "and run again.");
}

void CheckTargetFiles(const std::string& baseName, const std::string& dataSourceName) {
  std::error_code error;
  if (is_symlink(std::filesystem::symlink_status(baseName, error)))
    throw RunError(baseName + " is a symbolic link; the converter will not replace what it points at",
                   "Remove the link, or run in another folder.");
  for (const std::string& name : {baseName, baseName + "_BACKUP", dataSourceName}) {
    const std::filesystem::file_status status = std::filesystem::symlink_status(name, error);
    if (error || is_regular_file(status)) continue;
    // A data source file that is a link is replaced itself.
    if (name == dataSourceName && is_symlink(status)) continue;
    throw RunError(name + " in the folder " + WorkingFolder() + " is " +
                   PathKindName(status.type()) + ", not a file; move it away");
  }
}

void ProbeTempFolder(const std::string& baseName) {
  const std::string folder = TempFolder();
  std::string problem = MakeFolderChain(folder);
  if (problem.empty()) problem = ProbeFolder(folder);
  // A temporary file left by another user's run cannot be reused.
  const std::string temp = TempFileName(baseName);
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(temp, error);
  if (problem.empty() && !error) {
    if (!is_regular_file(status))
      problem = temp + " is " + PathKindName(status.type()) + ", not a file";
    else if (const std::string open = OpenProblem(temp, O_WRONLY); !open.empty())
      problem = temp + " cannot be written: " + open;
  }
  if (!problem.empty())
    throw RunError("the temporary folder " + folder + " cannot be used: " + problem +
                   " (chosen by " + TempFolderOrigin() +
                   "; APPDATA or XDG_DATA_HOME may name a folder that can be written)");
}

void CheckFilesToReplace(const std::string& baseName, const std::string& dataSourceName,
                         bool saveEachRow) {
  const auto refuse = [](const std::string& name, const std::string& what) {
    const char* step = what.starts_with("cannot be read")
                           ? "Let this user read it, or move it away, and run again."
                       : what.starts_with("cannot be written")
                           ? "Let this user write it, or run without --save-each-row."
                           : "Its owner (or an administrator) may move it away; then run again.";
    throw RunError(name + " in the folder " + WorkingFolder() + " " + what, step);
  };
  struct stat base {};
  const bool hasBase = ::lstat(baseName.c_str(), &base) == 0;
  if (hasBase) {
    if (const std::string problem = StickyFolderProblem(baseName); !problem.empty())
      refuse(baseName, "cannot be replaced: " + problem);
    if (base.st_size > 0 || saveEachRow)
      if (const std::string problem = OpenProblem(baseName, O_RDONLY); !problem.empty())
        refuse(baseName, "cannot be read: " + problem);
    if (saveEachRow)
      if (const std::string problem = OpenProblem(baseName, O_WRONLY); !problem.empty())
        refuse(baseName, "cannot be written: " + problem + " (with --save-each-row it is emptied in place)");
  }
  const std::string backup = baseName + "_BACKUP";
  if ((hasBase && base.st_size > 0) || saveEachRow)
    if (const std::string problem = StickyFolderProblem(backup); !problem.empty())
      refuse(backup, "cannot be replaced: " + problem);
  if (const std::string problem = StickyFolderProblem(dataSourceName); !problem.empty())
    refuse(dataSourceName, "cannot be replaced: " + problem);
}
