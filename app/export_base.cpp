/*
 * Exports in two phases: the categories are first written, flushed and closed in a staging folder,
 * and only then moved into the target, so a failure while writing puts none of the files there.
 * The staging object has to live through both phases, because its destructor clears away what was
 * not moved. Report lines gather as files arrive and go out at the end, or before a failure is
 * passed on.
 */
#include "app/export_base.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "app/export_names.h"
#include "app/export_staging.h"
#include "app/row_format.h"
#include "fileutil/io_error.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

namespace {

namespace fs = std::filesystem;

// DIR ready to be written into: made when missing, else a folder that is empty or forced.
void PrepareFolder(const std::string& name, bool force) {
  // A dangling link and a missing folder look the same when links are followed; only the look at
  // the name itself tells them apart.
  const platform::PathStatus link = platform::StatusOf(name, platform::Links::NotFollowed);
  const platform::PathStatus status = platform::StatusOf(name, platform::Links::Follow);
  if (link.Kind == platform::FileKind::Link && status.Kind == platform::FileKind::Missing) {
    const std::string target = platform::LinkTarget(name).value_or("");
    throw std::runtime_error(name + " is a symbolic link to " + target +
                             ", which is not there; name a folder, or make the one it leads to");
  }
  const fs::path dir = platform::PathFromUtf8(name);
  std::error_code error;
  if (status.Kind == platform::FileKind::Unknown) throw IoError("sbase", name, status.Error);
  if (status.Kind == platform::FileKind::Missing) {
    if (fs::create_directories(dir, error); error) throw IoError("sbase", name, 0, error.message());
    return;
  }
  if (status.Kind != platform::FileKind::Folder) throw std::runtime_error(name + " is not a folder");
  // Force waives only the test for emptiness; the checks of the file kind above hold either way.
  if (force) return;
  const fs::directory_iterator entries(dir, error);
  if (error) throw IoError("sbase", name, 0, error.message());
  if (entries != fs::directory_iterator())
    throw std::runtime_error(name + " is not empty; use --force to write into it");
}

struct StagedFile {
  std::size_t Category;  // its index in the base
  std::string Name;      // in the staging folder, and in DIR
};

}  // namespace

void ExportBase(const TBaseRec& base, const std::string& dir, const ExportOptions& options,
                ToolOutput& out) {
  PrepareFolder(dir, options.Force);
  const auto count = static_cast<std::size_t>(std::max(base.Categories, 0));
  // names[0] is category 1, since CatData is read from element 1; StagedFile adds the 1 back.
  std::vector<std::string> names;
  for (std::size_t i = 1; i <= count && i < base.CatData.size(); ++i)
    names.push_back(base.CatData[i].CatName);
  const std::vector<std::string> files = ExportFileNames(names);
  const std::string folder =
      !dir.empty() && platform::IsFolderSeparator(dir.back()) ? dir : dir + platform::FolderSeparator();

  ExportStaging staging(dir);
  std::vector<StagedFile> staged;
  for (std::size_t i = 0; i < files.size(); ++i) {
    StagedFile file{i + 1, files[i]};
    // Create may change file.Name to a suffixed name, so paths are built from it only afterwards.
    platform::File made = staging.Create(file.Name);
    ToolOutput fileOut(made, folder + file.Name);
    WriteCategory(base, base.CatData[file.Category], options.Form, options.Text, fileOut);
    fileOut.Flush();
    // The error names the place in DIR, because the staging folder is removed as the exception
    // leaves.
    if (const int err = made.FlushToDisk(); err != 0) throw IoError("sbase", folder + file.Name, err);
    if (const int err = made.Close(); err != 0) throw IoError("sbase", folder + file.Name, err);
    staged.push_back(std::move(file));
  }

  std::string lines;
  const auto tellMoved = [&] {
    out << lines;
    out.Flush();
  };
  try {
    for (const StagedFile& file : staged) {
      const std::string path = folder + file.Name;
      staging.MoveOut(file.Name, path, options.Force);
      // The line is added only after MoveOut has returned, so the report names no file that failed
      // to move.
      const CatDataRec& cat = base.CatData[file.Category];
      AppendRawTsvRow(lines, {EscapedField(CellTextOf(cat.CatName, options.Text)),
                              std::to_string(cat.Rows), EscapedPath(path)});
    }
    // Flushing a file does not cover its new name in DIR, so the folder is flushed as well.
    if (const int err = platform::FlushFolder(dir); err != 0)
      throw IoError("sbase", dir, err, "the files are in the folder, but may not be on the disk");
  } catch (...) {
    try {
      tellMoved();
    } catch (const IoError&) {
      // The failure that stopped the export is the one to report.
    }
    throw;
  }
  tellMoved();
}
