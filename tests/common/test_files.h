#pragma once
// Files for tests: a private temporary folder removed with everything in it, and whole-file
// bytes read and written. Paths are UTF-8, as the program's own.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

// A fresh folder under $TMPDIR (or the system's temporary folder), private to the user who
// made it, removed with everything in it when the object goes.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "kxconvert_test") {
    std::string base = platform::GetEnv("TMPDIR").value_or("");
    if (base.empty()) base = platform::PathToUtf8(std::filesystem::temp_directory_path());
    while (!base.empty() && platform::IsFolderSeparator(base.back()) && base.size() > 1) base.pop_back();
    static std::mt19937_64 random{std::random_device{}()};
    constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string path = base + platform::FolderSeparator() + prefix + "_";
      for (int i = 0; i < 6; ++i) path += Letters[random() % (sizeof Letters - 1)];
      const platform::SystemErrorCode err = platform::MakeFolder(path, platform::FolderAccess::OwnerOnly);
      if (err == 0) {
        path_ = path;
        return;
      }
      if (!platform::IsAlreadyExists(err))
        throw std::runtime_error("cannot make a folder in " + base + ": " + platform::ErrorText(err));
    }
    throw std::runtime_error("no free folder name in " + base);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(platform::PathFromUtf8(path_), ignored);
  }
  const std::string& Path() const { return path_; }
  // The path of a name inside the folder.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(platform::PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// The whole file, or an empty string when it cannot be read. Read as a bystander that lets
// others do anything meanwhile: on Windows a file that its holder keeps from being deleted (a
// busy marker) can still be read so.
inline std::string ReadFileBytes(const std::string& path) {
  platform::File in = platform::File::Open(path, platform::File::Mode::Read, platform::File::Share::All);
  std::string bytes;
  if (!in.Valid()) return bytes;
  char buffer[65536];
  for (std::int64_t got; (got = in.Read(buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  return bytes;
}
