#include "platform/path_text.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace platform {

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::wstring WidePath(const std::string& path) {
  std::wstring wide = WideFromUtf8(path);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  constexpr std::size_t OldLimit = MAX_PATH - 12;  // CreateDirectoryW's own limit
  if (wide.size() < OldLimit || wide.starts_with(L"\\\\?\\")) return wide;
  if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') return L"\\\\?\\" + wide;
  if (wide.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + wide.substr(2);
  return wide;
}

char FolderSeparator() { return '\\'; }

bool IsFolderSeparator(char c) { return c == '\\' || c == '/'; }

std::size_t LastFolderSeparator(std::string_view path) { return path.find_last_of("\\/"); }

std::size_t NextFolderSeparator(std::string_view path, std::size_t start) {
  return path.find_first_of("\\/", start);
}

bool IsAbsolutePath(std::string_view path) {
  if (!path.empty() && IsFolderSeparator(path.front())) return true;
  return path.size() >= 3 && path[1] == ':' && IsFolderSeparator(path[2]) &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::filesystem::path PathFromUtf8(const std::string& path) {
  return std::filesystem::path(WideFromUtf8(path));
}

std::string PathToUtf8(const std::filesystem::path& path) { return Utf8FromWide(path.native()); }

}  // namespace platform
