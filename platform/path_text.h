#pragma once
// The text of paths. Inside the program a path is UTF-8; std::filesystem paths are made from it
// and read back only through these two helpers (a path made from a std::string directly would
// take the ANSI code page on Windows). Folders are separated by "/" on POSIX, by "\" and "/" on
// Windows, where "\" is the one the program writes.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The separator the program puts between folders.
char FolderSeparator();
bool IsFolderSeparator(char c);
// The position of the last separator in path, or npos.
std::size_t LastFolderSeparator(std::string_view path);
// The position of the first separator in path from start on, or npos.
std::size_t NextFolderSeparator(std::string_view path, std::size_t start);

// True for a path that does not depend on the working folder ("/x"; "C:\x", "\\server\x").
bool IsAbsolutePath(std::string_view path);

// Whether two names of entries in one folder name the same entry: equal bytes on POSIX; on
// Windows, whose file systems ignore letter case, equal but for ASCII letter case.
bool SameFileName(std::string_view a, std::string_view b);

std::filesystem::path PathFromUtf8(const std::string& path);
std::string PathToUtf8(const std::filesystem::path& path);

}  // namespace platform
