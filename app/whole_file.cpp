#include "app/whole_file.h"

#include "fileutil/io_error.h"
#include "platform/file.h"
#include "platform/file_system.h"

namespace {

using platform::File;

// A new file beside path, made exclusively under the first free name "path.tmp", "path.tmp2",
// ...: nothing that stands there (a file of the user's, a link) is ever written through.
File CreateBeside(const std::string& path, std::string& fresh) {
  for (int n = 1;; ++n) {
    fresh = path + ".tmp" + (n == 1 ? "" : std::to_string(n));
    File file = File::Open(fresh, File::Mode::CreateNew, File::Share::Read);
    if (file.Valid()) return file;
    if (!platform::IsAlreadyExists(file.OpenError()) || n == 1000)
      throw IoError("sbase", fresh, file.OpenError());
  }
}

}  // namespace

void WriteFileWhole(const std::string& path, const std::function<void(ToolOutput&)>& fill) {
  std::string fresh;
  File file = CreateBeside(path, fresh);
  try {
    ToolOutput out(file, fresh);
    fill(out);
    out.Flush();
    if (const int err = file.FlushToDisk(); err != 0) throw IoError("sbase", fresh, err);
    if (const int err = file.Close(); err != 0) throw IoError("sbase", fresh, err);
    if (const int err = platform::RenameOver(fresh, path); err != 0) throw IoError("sbase", path, err);
  } catch (...) {
    file.Reset();
    platform::RemoveFile(fresh);
    throw;
  }
}
