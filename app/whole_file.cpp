#include "app/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "fileutil/io_error.h"
#include "fileutil/unique_fd.h"

namespace {

// A new file beside path, made with O_EXCL under the first free name "path.tmp", "path.tmp2",
// ...: nothing that stands there (a file of the user's, a link) is ever written through.
UniqueFd CreateBeside(const std::string& path, std::string& fresh) {
  for (int n = 1;; ++n) {
    fresh = path + ".tmp" + (n == 1 ? "" : std::to_string(n));
    UniqueFd fd(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.Valid()) return fd;
    if (errno != EEXIST || n == 1000) throw IoError("sbase", fresh, errno);
  }
}

}  // namespace

void WriteFileWhole(const std::string& path, const std::function<void(ToolOutput&)>& fill) {
  std::string fresh;
  UniqueFd fd = CreateBeside(path, fresh);
  try {
    ToolOutput out(fd.Get(), fresh);
    fill(out);
    out.Flush();
    if (::fsync(fd.Get()) != 0) throw IoError("sbase", fresh, errno);
    if (const int err = fd.Close(); err != 0) throw IoError("sbase", fresh, err);
    if (::rename(fresh.c_str(), path.c_str()) != 0) throw IoError("sbase", path, errno);
  } catch (...) {
    fd.Reset();
    ::unlink(fresh.c_str());
    throw;
  }
}
