#include "converter/run_prechecks.h"

#include "converter/path_kind.h"
#include "converter/run_error.h"
#include "fileutil/path_names.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "sbase/base_files.h"

using platform::FileKind;
using platform::Links;

namespace {

// The working folder's path, for messages; "." when it cannot be had.
std::string WorkingFolder() { return platform::WorkingFolder().value_or("."); }

// Empty when the process may create files in folder; else why not ("Permission denied").
std::string FolderWriteProblem(const std::string& folder) {
  const platform::ErrorCode err = platform::CheckFolderWritable(folder);
  return err == 0 ? "" : platform::ErrorText(err);
}

// Why folder (existing or to be made) cannot hold the temporary file; empty when it can.
std::string TempFolderProblem(std::string folder) {
  while (folder.size() > 1 && platform::IsFolderSeparator(folder.back()) &&
         ParentFolder(folder) != folder)
    folder.pop_back();
  for (std::string path = folder;; path = ParentFolder(path)) {
    const platform::PathStatus status = platform::StatusOf(path, Links::Follow);
    if (status.Exists()) {
      if (status.Kind != FileKind::Folder)
        return path + " is " + PathKindName(status.Kind) + ", not a folder";
      if (const std::string problem = FolderWriteProblem(path); !problem.empty())
        return path + (path == folder ? "" : ", where it would be made,") + " cannot be written: " +
               problem;
      return "";
    }
    if (status.Kind != FileKind::Missing && !platform::IsNotAFolderOnTheWay(status.Error))
      return path + ": " + platform::ErrorText(status.Error);
    if (ParentFolder(path) == path) return path + ": " + platform::ErrorText(status.Error);
  }
}

// Why the process cannot open path so (Read, or ReadWrite for a write; nothing is written);
// empty when it can.
std::string OpenProblem(const std::string& path, platform::File::Mode mode) {
  const platform::File file = platform::File::Open(path, mode, platform::File::Share::All);
  return file.Valid() ? "" : platform::ErrorText(file.OpenError());
}

}  // namespace

void CheckRunFolderWritable() {
  const std::string folder = WorkingFolder();
  if (const std::string problem = FolderWriteProblem("."); !problem.empty())
    throw RunError("the folder " + folder + " cannot be written: " + problem +
                   " (the base, its log and base.dsn are written there)");
}

void CheckTargetFiles(const std::string& baseName, const std::string& dataSourceName) {
  if (platform::StatusOf(baseName, Links::NotFollowed).Kind == FileKind::Link)
    throw RunError(baseName + " is a symbolic link; the converter will not replace what it points at");
  for (const std::string& name : {baseName, baseName + "_BACKUP", dataSourceName}) {
    const platform::PathStatus status = platform::StatusOf(name, Links::NotFollowed);
    if (!status.Exists() || status.Kind == FileKind::Regular) continue;
    // A data source file that is a link is replaced itself.
    if (name == dataSourceName && status.Kind == FileKind::Link) continue;
    throw RunError(name + " in the folder " + WorkingFolder() + " is " +
                   PathKindName(status.Kind) + ", not a file; move it away");
  }
}

void CheckTempFolder(const std::string& baseName) {
  const std::string folder = TempFolder();
  std::string problem = TempFolderProblem(folder);
  // A temporary file left by another user's run cannot be reused.
  const std::string temp = TempFileName(baseName);
  const platform::PathStatus status = platform::StatusOf(temp, Links::Follow);
  if (problem.empty() && status.Exists()) {
    if (status.Kind != FileKind::Regular)
      problem = temp + " is " + PathKindName(status.Kind) + ", not a file";
    else if (const platform::ErrorCode err = platform::CheckFileWritable(temp); err != 0)
      problem = temp + " cannot be written: " + platform::ErrorText(err);
  }
  if (!problem.empty()) {
    const platform::DataFolder chosen = platform::UserDataFolder();
    throw RunError("the temporary folder " + folder + " cannot be used: " + problem +
                   " (chosen by " + chosen.Origin + "; " + chosen.Remedy + ")");
  }
}

void CheckFilesToReplace(const std::string& baseName, const std::string& dataSourceName,
                         bool saveEachRow) {
  const auto refuse = [](const std::string& name, const std::string& what) {
    throw RunError(name + " in the folder " + WorkingFolder() + " " + what);
  };
  const platform::PathStatus base = platform::StatusOf(baseName, Links::NotFollowed);
  const bool hasBase = base.Exists();
  if (hasBase) {
    if (const std::string problem = platform::FolderRuleAgainstReplacing(baseName); !problem.empty())
      refuse(baseName, "cannot be replaced: " + problem);
    if (base.Size > 0 || saveEachRow)
      if (const std::string problem = OpenProblem(baseName, platform::File::Mode::Read);
          !problem.empty())
        refuse(baseName, "cannot be read: " + problem);
    // Read already: the open for reading and writing fails only where writing would.
    if (saveEachRow)
      if (const std::string problem = OpenProblem(baseName, platform::File::Mode::ReadWrite);
          !problem.empty())
        refuse(baseName, "cannot be written: " + problem + " (with --save-each-row it is emptied in place)");
  }
  const std::string backup = baseName + "_BACKUP";
  if ((hasBase && base.Size > 0) || saveEachRow)
    if (const std::string problem = platform::FolderRuleAgainstReplacing(backup); !problem.empty())
      refuse(backup, "cannot be replaced: " + problem);
  if (const std::string problem = platform::FolderRuleAgainstReplacing(dataSourceName);
      !problem.empty())
    refuse(dataSourceName, "cannot be replaced: " + problem);
}
