#pragma once
// Inside the Windows seam: UTF-8, the program's text, turned into the UTF-16 of every Win32
// call and back. Bytes that are not UTF-8 become U+FFFD; an unpaired surrogate becomes U+FFFD.
#include <string>
#include <string_view>

namespace platform {

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
// A path for CreateFileW and its friends: "/" turned into "\", and an absolute path beyond the
// old 260-character limit given the "\\?\" prefix, so that no path is cut or refused for its
// length.
std::wstring WidePath(const std::string& path);

}  // namespace platform
