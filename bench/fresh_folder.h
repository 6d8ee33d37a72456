#pragma once
// A new folder of the benchmarks' own in the system's temporary folder; "" when none can be made.
#include <filesystem>
#include <random>
#include <string>

#include "platform/file_system.h"
#include "platform/path_text.h"

inline std::string FreshFolder(const std::string& prefix) {
  const std::string temp = platform::PathToUtf8(std::filesystem::temp_directory_path());
  std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string folder = temp + "/" + prefix + "_" + std::to_string(random() % 1000000000);
    if (platform::MakeFolder(folder, platform::FolderAccess::OwnerOnly) == 0) return folder;
  }
  return "";
}
