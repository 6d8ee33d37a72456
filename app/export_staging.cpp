/*
 * Keeps a temporary folder whose files either move out or go when the object does. The constructor
 * makes the folder, Create enters new files in files_, and MoveOut strikes them off after a
 * successful rename. The destructor works from that list, then removes the folder itself.
 */
#include "app/export_staging.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "fileutil/io_error.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace {

namespace fs = std::filesystem;

// Limits both searches for a free name, that for the folder and that for a file.
constexpr int MaxTries = 1000;

// The first free name of base + suffix, base + suffix + "2", ... made as a new folder; the error
// of the last try when none could be made.
platform::ErrorCode MakeFreshFolder(const std::string& base, std::string& made) {
  platform::ErrorCode err = 0;
  for (int n = 1; n <= MaxTries; ++n) {
    made = base + ".sbase-export" + (n == 1 ? "" : std::to_string(n));
    err = platform::MakeFolder(made);
    // Only a taken name is worth another number; another error ends the search at once.
    if (err == 0 || !platform::IsAlreadyExists(err)) return err;
  }
  return err;
}

// DIR's own path without links and dots, and its name; empty for a root.
std::pair<std::string, std::string> FolderAndName(const std::string& dir) {
  std::error_code error;
  // A path such as "." or "out/" ends in no usable name, so it is resolved first. An error here
  // gives an empty name, which sends the constructor on to its second choice.
  const fs::path real = fs::canonical(platform::PathFromUtf8(dir), error);
  if (error || !real.has_filename() || !real.has_parent_path() || real.parent_path() == real)
    return {};
  return {platform::PathToUtf8(real.parent_path()), platform::PathToUtf8(real.filename())};
}

std::string InFolder(const std::string& folder, const std::string& name) {
  if (!folder.empty() && platform::IsFolderSeparator(folder.back())) return folder + name;
  return folder + platform::FolderSeparator() + name;
}

}  // namespace

ExportStaging::ExportStaging(const std::string& dir) {
  const auto [parent, name] = FolderAndName(dir);
  if (!name.empty() && MakeFreshFolder(InFolder(parent, name), folder_) == 0) return;
  // InFolder with an empty name gives "DIR/", so the new folder is "DIR/.sbase-export".
  if (const platform::ErrorCode err = MakeFreshFolder(InFolder(dir, ""), folder_); err != 0)
    throw IoError("sbase", folder_, err);
}

ExportStaging::~ExportStaging() {
  for (const std::string& name : files_) platform::RemoveFile(PathOf(name));
  platform::RemoveFolder(folder_);
}

std::string ExportStaging::PathOf(const std::string& name) const { return InFolder(folder_, name); }

platform::File ExportStaging::Create(std::string& name) {
  // The last dot counts: "A.B.csv" is tried next as "A.B_2.csv".
  const std::size_t dot = name.rfind('.');
  const std::string stem = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  for (int n = 1;; ++n) {
    const std::string tried = n == 1 ? name : stem + "_" + std::to_string(n) + extension;
    platform::File file =
        platform::File::Open(PathOf(tried), platform::File::Mode::CreateNew, platform::File::Share::Read);
    if (file.Valid()) {
      // Listed as soon as it exists, so that the destructor removes it if writing it fails later.
      files_.push_back(tried);
      name = tried;
      return file;
    }
    if (!platform::IsAlreadyExists(file.OpenError()) || n == MaxTries)
      throw IoError("sbase", PathOf(tried), file.OpenError());
  }
}

void ExportStaging::MoveOut(const std::string& name, const std::string& target, bool replace) {
  const std::string from = PathOf(name);
  const platform::ErrorCode err =
      replace ? platform::RenameOver(from, target) : platform::RenameNoReplace(from, target);
  if (err != 0 && !replace && platform::IsAlreadyExists(err))
    throw std::runtime_error(target + " exists; use --force to replace it");
  if (err != 0) throw IoError("sbase", target, err);
  // After a failed rename the name stays listed, and the file is still cleared away. The name must
  // be the one Create handed back, as the search expects to find it.
  files_.erase(std::find(files_.begin(), files_.end(), name));
}
