// Keys at the console come whole from _getwch: a character as UTF-16, a function or cursor key
// as 0 or 0xE0 followed by its extended code.
#include "platform/keys.h"

#include <windows.h>
#include <conio.h>

#include "platform/console.h"
#include "platform/wide_text.h"

namespace platform {

namespace {

constexpr int EscKey = 27;

Key CodeKey(int code) { return {Key::Kind::Code, code, {}}; }

}  // namespace

Key ReadKey() {
  if (!IsTerminal(StandardStream::Input)) {
    // One byte; a redirected input (NUL included, which Windows calls a character device) ends
    // at once at its end, and never waits for a key.
    unsigned char c = 0;
    return ReadStandardInput(&c, 1) == 1 ? CodeKey(c) : Key{};
  }
  const RawModeGuard raw;
  const wint_t first = ::_getwch();
  if (first == WEOF) return Key{};
  if (first == 0 || first == 0xE0) return CodeKey(300 + static_cast<int>(::_getwch()));
  if (first < 0x80) return CodeKey(static_cast<int>(first));
  std::wstring character(1, static_cast<wchar_t>(first));
  if (first >= 0xD800 && first <= 0xDBFF) character += static_cast<wchar_t>(::_getwch());
  return {Key::Kind::Text, 0, Utf8FromWide(character)};
}

bool KeyWaiting() {
  if (!IsTerminal(StandardStream::Input)) return true;
  return ::_kbhit() != 0;
}

}  // namespace platform
