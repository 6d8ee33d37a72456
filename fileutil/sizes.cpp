#include <filesystem>
#include <system_error>

#include "fileutil/file_utils.h"
#include "platform/file_system.h"
#include "platform/path_text.h"

std::int64_t SizeOfFD(const std::string& path) {
  if (IsEmptyParam(path, "SizeOfFD") || NotExists(path, "SizeOfFD")) return 0;
  switch (StatOf(path)) {
    case 'D':
      return DirSize(path);
    case 'F':
      return FileSizeOf(path);
    default:
      return 0;
  }
}

// Entries are examined without following links: a symbolic link is neither descended into nor
// counted, so a link that leads back into the tree cannot make the walk endless. Hidden entries
// count like any other; an entry or a folder that cannot be read counts nothing.
std::int64_t DirSize(const std::string& dir) {
  namespace fs = std::filesystem;
  std::int64_t total = 0;
  std::error_code error;
  for (fs::directory_iterator entry(platform::PathFromUtf8(dir), error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code entryError;
    const fs::file_status status = entry->symlink_status(entryError);
    if (entryError) continue;
    if (fs::is_directory(status)) {
      total += DirSize(platform::PathToUtf8(entry->path()));
    } else if (fs::is_regular_file(status)) {
      const std::uintmax_t size = entry->file_size(entryError);
      if (!entryError) total += static_cast<std::int64_t>(size);
    }
  }
  return total;
}

std::int64_t FileSizeOf(const std::string& path) {
  const platform::PathStatus status = platform::StatusOf(path, platform::Links::Follow);
  return status.Exists() ? static_cast<std::int64_t>(status.Size) : 0;
}
