/*
 * Splits and compares UTF-8 paths by Windows' rules and turns them into the UTF-16 that its calls
 * take. Both '\' and '/' count as separators on input. WidePath builds on the UTF-8 conversion and
 * on IsAbsolutePath, and changes to the long "\\?\" form only when the resolved path would be too
 * long for the ordinary one.
 */
#include "platform/path_text.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace platform {

std::wstring WideFromUtf8(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call only measures. With an explicit length no terminating null is counted, so n is
  // exactly the text's size.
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
  // Checked after the slashes are turned, so "//?/C:/x" is also taken as being in the long form
  // already.
  if (wide.starts_with(L"\\\\?\\")) return wide;
  constexpr std::size_t OldLimit = MAX_PATH - 12;  // CreateDirectoryW's own limit
  // A relative name is resolved against the working folder: the whole path is what counts.
  const std::size_t whole =
      wide.size() + (IsAbsolutePath(path) ? 0 : ::GetCurrentDirectoryW(0, nullptr));
  // The folder's size includes its terminating null, which stands in for the joining '\': in
  // C:\work (8 with the null) a name of 239 gives 247 and stays short, one of 240 gives 248 and
  // goes on.
  if (whole < OldLimit) return wide;
  // The long form takes the path as it is: "." and ".." resolved first, by the call that knows
  // no length limit.
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  const DWORD got = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  // On success the count leaves out the null and is below size; a larger one means the working
  // folder grew between the calls.
  if (got == 0 || got >= size) return wide;
  full.resize(got);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  // \\server\share becomes \\?\UNC\server\share; a device path (\\.\) stays as it is.
  if (full.starts_with(L"\\\\") && !full.starts_with(L"\\\\.\\"))
    return L"\\\\?\\UNC\\" + full.substr(2);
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
  // "C:\x" is absolute, "C:x" is not: it depends on the drive's current folder.
  return path.size() >= 3 && path[1] == ':' && IsFolderSeparator(path[2]) &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

bool SameFileName(std::string_view a, std::string_view b) {
  // Folds only A to Z; bytes of other letters must match exactly.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::filesystem::path PathFromUtf8(const std::string& path) {
  return std::filesystem::path(WideFromUtf8(path));
}

std::string PathToUtf8(const std::filesystem::path& path) { return Utf8FromWide(path.native()); }

}  // namespace platform
