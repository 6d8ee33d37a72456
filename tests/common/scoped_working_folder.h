#pragma once
// The working folder changed for a scope. The folder is the whole process's, so it must come
// back also when an assertion ends the test early: only a destructor runs then.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/path_text.h"

class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::filesystem::path& folder)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // A folder named in UTF-8, as the program's paths are.
  explicit ScopedWorkingFolder(const std::string& folder)
      : ScopedWorkingFolder(platform::PathFromUtf8(folder)) {}
  explicit ScopedWorkingFolder(const char* folder) : ScopedWorkingFolder(std::string(folder)) {}
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;
  ~ScopedWorkingFolder() {
    std::error_code error;
    std::filesystem::current_path(saved_, error);
    if (error) {
      // Every later test would run in the wrong folder: stop here, saying why.
      std::fprintf(stderr, "cannot return to the working folder %s: %s\n",
                   platform::PathToUtf8(saved_).c_str(), error.message().c_str());
      std::abort();
    }
  }

 private:
  std::filesystem::path saved_;
};
