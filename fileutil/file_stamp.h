#pragma once
// What a file is at a moment: whether it is there, which file it is (device and inode), its
// size and the time of its last write to the nanosecond. Two stamps of one name that differ
// mean the name was written, replaced or removed between them. A symbolic link is stamped
// itself, not followed.
#include <cstdint>
#include <string>

struct FileStamp {
  int Error = 0;  // 0 when the name was found; else the system's error (ENOENT: not there)
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::uint32_t Type = 0;  // the kind of file (regular, link, folder, ...)
  std::uint32_t Permissions = 0;
  std::int64_t Size = 0;
  std::int64_t WrittenSeconds = 0;
  std::int64_t WrittenNanoseconds = 0;

  bool Exists() const { return Error == 0; }
  // The same file with the same contents as far as the stamps tell; its permissions aside.
  bool SameAs(const FileStamp& other) const;
};

FileStamp StampOf(const std::string& path);

// Removes path when it is still the empty file of stamp; false (nothing removed) otherwise.
bool RemoveEmptyFile(const std::string& path, const FileStamp& stamp);
// Makes path again as the empty file with stamp's permissions, unless something is there by
// now; false when it was not made.
bool RestoreEmptyFile(const std::string& path, const FileStamp& stamp);
