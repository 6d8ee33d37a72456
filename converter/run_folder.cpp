/*
 * Settles which folder a run works in, and finds names that differ from a wanted one only in
 * letter case. RunFolderOf drops a last path part that bears the source name, then either returns
 * a folder or throws RunError. NamesInOtherCase does not depend on it and never reports a listing
 * error: it returns the names gathered until then.
 */
#include "converter/run_folder.h"

#include <algorithm>
#include <filesystem>

#include "converter/path_kind.h"
#include "converter/run_error.h"
#include "fileutil/path_names.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace {

bool SameButForCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // Only A to Z are folded, whatever the locale, so the bytes of a non-ASCII letter must
           // match exactly.
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::string RunFolderOf(const std::string& argument, const std::string& sourceName) {
  const platform::PathStatus status = platform::StatusOf(argument, platform::Links::Follow);
  const bool found = status.Exists();
  // The name is cut off even when nothing exists at that path, so a missing source file is not
  // reported here. A folder that itself bears the source name is kept.
  if (platform::SameFileName(FileNamePart(argument), sourceName) &&
      !(found && status.Kind == platform::FileKind::Folder))
    return RunFolderOf(ParentFolder(argument), sourceName);
  if (!found)
    throw RunError("the folder " + argument + " cannot be used: " + platform::ErrorText(status.Error));
  // A file under another name is most often the old program's file copied or renamed.
  if (status.Kind == platform::FileKind::Regular)
    throw RunError(argument + " is a file, not a folder, and the file to convert must be named " +
                       sourceName,
                   "Rename it to " + sourceName + " (or copy it to a file of that name), and run "
                   "again naming that file or its folder.");
  if (status.Kind != platform::FileKind::Folder)
    throw RunError(argument + " is " + PathKindName(status.Kind) + ", not a folder");
  return argument;
}

std::vector<std::string> NamesInOtherCase(const std::string& folder, const std::string& name) {
  std::vector<std::string> names;
  std::error_code error;  // a folder that cannot be listed has no such names
  for (std::filesystem::directory_iterator entry(platform::PathFromUtf8(folder), error), end;
       !error && entry != end; entry.increment(error)) {
    std::string found = platform::PathToUtf8(entry->path().filename());
    if (found != name && SameButForCase(found, name)) names.push_back(std::move(found));
  }
  // A directory is listed in no particular order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}
