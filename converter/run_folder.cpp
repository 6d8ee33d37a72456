#include "converter/run_folder.h"

#include <algorithm>
#include <filesystem>

#include "converter/path_kind.h"
#include "converter/run_error.h"
#include "fileutil/path_names.h"

namespace {

// The folder that holds path, as a folder's own name ("." or "/" where the path has no other).
std::string ParentFolder(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool SameButForCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::string RunFolderOf(const std::string& argument, const std::string& sourceName) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(argument, error);
  const bool found = !error;
  if (FileNamePart(argument) == sourceName && !(found && is_directory(status)))
    return RunFolderOf(ParentFolder(argument), sourceName);
  if (!found) throw RunError("the folder " + argument + " cannot be used: " + error.message());
  if (!is_directory(status))
    throw RunError(argument + " is " + PathKindName(status.type()) + ", not a folder");
  return argument;
}

std::vector<std::string> NamesInOtherCase(const std::string& folder, const std::string& name) {
  std::vector<std::string> names;
  std::error_code error;  // a folder that cannot be listed has no such names
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    std::string found = entry->path().filename().string();
    if (found != name && SameButForCase(found, name)) names.push_back(std::move(found));
  }
  std::sort(names.begin(), names.end());
  return names;
}
