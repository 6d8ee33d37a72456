#include "converter/run_prechecks.h"

#include <vector>

#include "converter/path_kind.h"
#include "converter/run_error.h"
#include "fileutil/path_names.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "platform/program.h"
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

// The folder chain up to folder made where it is missing; empty when folder is there, else why
// not ("X is a file, not a folder", "X cannot be made: Read-only file system").
std::string MakeFolderChain(std::string folder) {
  while (folder.size() > 1 && platform::IsFolderSeparator(folder.back()) &&
         ParentFolder(folder) != folder)
    folder.pop_back();
  // Up to the nearest folder that is there, then the missing ones made downwards.
  std::vector<std::string> missing;
  for (std::string path = folder;; path = ParentFolder(path)) {
    const platform::PathStatus status = platform::StatusOf(path, Links::Follow);
    if (status.Exists()) {
      if (status.Kind != FileKind::Folder)
        return path + " is " + PathKindName(status.Kind) + ", not a folder";
      break;
    }
    if (status.Kind != FileKind::Missing && !platform::IsNotAFolderOnTheWay(status.Error))
      return path + ": " + platform::ErrorText(status.Error);
    if (ParentFolder(path) == path) return path + ": " + platform::ErrorText(status.Error);
    missing.push_back(path);
  }
  for (auto path = missing.rbegin(); path != missing.rend(); ++path)
    if (const platform::ErrorCode err = platform::MakeFolder(*path);
        err != 0 && !platform::IsAlreadyExists(err))
      return *path + " cannot be made: " + platform::ErrorText(err);
  return "";
}

// A file created and removed in folder; empty when that can be done, else why not.
std::string ProbeFolder(const std::string& folder) {
  const std::string probe = folder + ".kxconvert_probe_" + std::to_string(platform::ProcessId());
  platform::File file = platform::File::Open(probe, platform::File::Mode::CreateNew,
                                             platform::File::Share::All, 0600);
  if (!file.Valid()) return folder + " cannot be written: " + platform::ErrorText(file.OpenError());
  file.Reset();
  if (const platform::ErrorCode err = platform::RemoveFile(probe); err != 0)
    return probe + " cannot be removed: " + platform::ErrorText(err);
  return "";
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
                       " (the base, its log and base.dsn are written there)",
                   "Let this user write it, or copy Tarnvik2.dat to a folder this user may write, "
                   "and run again.");
  // The save takes the folder's list to the disk, which needs the folder opened for reading: a
  // folder that may be written but not listed would fail only at the end of the run.
  if (const platform::ErrorCode err = platform::FlushFolder("."); err != 0)
    throw RunError("the folder " + folder + " cannot be listed: " + platform::ErrorText(err) +
                       " (the save opens it to take the new base's name to the disk)",
                   "Let this user read it, or copy Tarnvik2.dat to a folder this user may read "
                   "and write, and run again.");
}

void CheckTargetFiles(const std::string& baseName, const std::string& dataSourceName) {
  if (platform::StatusOf(baseName, Links::NotFollowed).Kind == FileKind::Link)
    throw RunError(baseName + " is a symbolic link; the converter will not replace what it points at",
                   "Remove the link, or run in another folder.");
  for (const std::string& name : {baseName, baseName + "_BACKUP", dataSourceName}) {
    const platform::PathStatus status = platform::StatusOf(name, Links::NotFollowed);
    if (!status.Exists() || status.Kind == FileKind::Regular) continue;
    // A data source file that is a link is replaced itself.
    if (name == dataSourceName && status.Kind == FileKind::Link) continue;
    throw RunError(name + " in the folder " + WorkingFolder() + " is " +
                   PathKindName(status.Kind) + ", not a file; move it away");
  }
}

void ProbeTempFolder(const std::string& baseName) {
  const std::string folder = TempFolder();
  std::string problem = MakeFolderChain(folder);
  if (problem.empty()) problem = ProbeFolder(folder);
  // A temporary file left by another user's run cannot be reused.
  const std::string temp = TempFileName(baseName);
  const platform::PathStatus status = platform::StatusOf(temp, Links::NotFollowed);
  if (problem.empty() && status.Exists()) {
    if (status.Kind != FileKind::Regular) {
      problem = temp + " is " + PathKindName(status.Kind) + ", not a file";
    } else {
      // Held by another run's save (Windows): this run waits its turn for it, as on POSIX.
      const platform::File file = platform::File::Open(temp, platform::File::Mode::ReadWrite,
                                                       platform::File::Share::All);
      if (!file.Valid() && file.OpenStatus() != platform::File::Status::HeldByOther)
        problem = temp + " cannot be written: " + platform::ErrorText(file.OpenError());
    }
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
    const char* step = what.starts_with("cannot be read")
                           ? "Let this user read it, or move it away, and run again."
                       : what.starts_with("cannot be written")
                           ? "Let this user write it, or run without --save-each-row."
                           : "Its owner (or an administrator) may move it away; then run again.";
    throw RunError(name + " in the folder " + WorkingFolder() + " " + what, step);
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
