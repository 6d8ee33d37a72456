#include "app/export_base.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "app/category_output.h"
#include "app/export_names.h"
#include "app/row_format.h"
#include "app/whole_file.h"
#include "fileutil/io_error.h"
#include "platform/path_text.h"

namespace {

namespace fs = std::filesystem;

// DIR ready to be written into: made when missing, else a folder that is empty or forced.
void PrepareFolder(const std::string& name, bool force) {
  const fs::path dir = platform::PathFromUtf8(name);
  std::error_code error;
  const fs::file_status status = fs::status(dir, error);
  if (error && error != std::errc::no_such_file_or_directory)
    throw IoError("sbase", name, 0, error.message());
  if (!fs::exists(status)) {
    if (fs::create_directories(dir, error); error) throw IoError("sbase", name, 0, error.message());
    return;
  }
  if (!fs::is_directory(status)) throw std::runtime_error(name + " is not a folder");
  if (force) return;
  const fs::directory_iterator entries(dir, error);
  if (error) throw IoError("sbase", name, 0, error.message());
  if (entries != fs::directory_iterator())
    throw std::runtime_error(name + " is not empty; use --force to write into it");
}

}  // namespace

void ExportBase(const TBaseRec& base, const std::string& dir, bool force, CellText text,
                ToolOutput& out) {
  PrepareFolder(dir, force);
  const auto count = static_cast<std::size_t>(std::max(base.Categories, 0));
  std::vector<std::string> names;
  for (std::size_t i = 1; i <= count && i < base.CatData.size(); ++i)
    names.push_back(base.CatData[i].CatName);
  const std::vector<std::string> files = ExportFileNames(names);
  const std::string folder =
      !dir.empty() && platform::IsFolderSeparator(dir.back()) ? dir : dir + platform::FolderSeparator();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const CatDataRec& cat = base.CatData[i + 1];
    const std::string path = folder + files[i];
    WriteFileWhole(path, [&](ToolOutput& file) { WriteCategory(cat, RowForm::Csv, text, file); });
    std::string line;
    AppendTsvRow(line, {CellTextOf(cat.CatName, text), std::to_string(cat.Rows), path});
    out << line;
    out.Flush();  // each file is told as soon as it is there, also when a later one fails
  }
}
