#pragma once
// The file through which a fuzz target hands each input to the code under test: one per
// process (its id in the name, so that parallel jobs keep apart), in TMPDIR or else /tmp,
// rewritten whole for every input.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fileutil/fd_io.h"
#include "fileutil/unique_fd.h"

class FuzzInputFile {
 public:
  // The file <TMPDIR>/<stem>_<process id><extension>.
  FuzzInputFile(const std::string& stem, const std::string& extension) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/" + stem + "_" +
            std::to_string(::getpid()) + extension;
  }

  const std::string& Path() const { return path_; }

  void Write(const std::uint8_t* data, std::size_t size) const {
    const UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd.Valid()) std::abort();
    WriteAll(fd.Get(), reinterpret_cast<const char*>(data), size, "FuzzInputFile", path_);
  }

 private:
  std::string path_;
};
