/*
 * Treats paths as plain bytes with '/' as the only separator: names compare byte for byte, and
 * text passes to and from std::filesystem without a change of encoding.
 */
#include "platform/path_text.h"

namespace platform {

char FolderSeparator() { return '/'; }

bool IsFolderSeparator(char c) { return c == '/'; }

std::size_t LastFolderSeparator(std::string_view path) { return path.rfind('/'); }

// Gives npos when no separator is left.
std::size_t NextFolderSeparator(std::string_view path, std::size_t start) {
  return path.find('/', start);
}

bool IsAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool SameFileName(std::string_view a, std::string_view b) { return a == b; }

std::filesystem::path PathFromUtf8(const std::string& path) { return std::filesystem::path(path); }

std::string PathToUtf8(const std::filesystem::path& path) { return path.string(); }

}  // namespace platform
