#pragma once
// The file through which a fuzz target hands each input to the code under test: one per
// process (its id in the name, so that parallel jobs keep apart), in TMPDIR or else /tmp,
// rewritten whole for every input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fileutil/fd_io.h"
#include "platform/file.h"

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
    platform::File file = platform::File::Open(path_, platform::File::Mode::WriteAlways,
                                               platform::File::Share::All, 0600);
    if (!file.Valid() || file.Truncate() != 0) std::abort();
    WriteAll(file, reinterpret_cast<const char*>(data), size, "FuzzInputFile", path_);
  }

 private:
  std::string path_;
};
