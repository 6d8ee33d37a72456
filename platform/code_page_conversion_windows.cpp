// Conversions on Windows, one character at a time through UTF-16, with the answers of glibc's
// iconv: a byte or a character is refused exactly where iconv refuses it, so that both builds
// give the same bytes. Windows' own tables differ in one point: the bytes that a Windows ANSI
// code page leaves undefined (0x98 of 1251; 0x81, 0x8D, 0x8F, 0x90, 0x9D of 1252) are mapped
// onto the control characters of the same number, where iconv has no character for them.
#include "platform/code_page_conversion.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <stdexcept>

namespace platform {

namespace {

enum class Encoding { Utf8, Utf16Le, CodePage };

struct Named {
  Encoding What = Encoding::CodePage;
  UINT CodePage = 0;
};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// "UTF-8", "UTF-16LE", and code pages as "WINDOWS-1251", "CP1251", "IBM866" or "1251".
std::optional<Named> Parse(const std::string& name) {
  const std::string upper = Upper(name);
  if (upper == "UTF-8" || upper == "UTF8") return Named{Encoding::Utf8, CP_UTF8};
  if (upper == "UTF-16LE" || upper == "UTF16LE") return Named{Encoding::Utf16Le, 1200};
  std::string digits = upper;
  for (const char* prefix : {"WINDOWS-", "CP", "IBM", "MS"})
    if (digits.starts_with(prefix)) {
      digits.erase(0, std::string(prefix).size());
      break;
    }
  if (digits.empty() || digits.size() > 5 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const auto page = static_cast<UINT>(std::stoul(digits));
  if (page == CP_UTF8) return Named{Encoding::Utf8, CP_UTF8};
  if (!::IsValidCodePage(page)) return std::nullopt;
  return Named{Encoding::CodePage, page};
}

// The Windows ANSI code pages, whose undefined bytes Windows maps onto control characters.
bool IsAnsiCodePage(UINT page) { return page == 874 || (page >= 1250 && page <= 1258); }

constexpr int NoCharacter = -1;

}  // namespace

struct CodePageConverter::State {
  Named From, To;
  // For a single-byte source: the character of each byte, or NoCharacter.
  bool SingleByteSource = false;
  std::array<int, 256> ByteCharacter{};

  enum class Got { Character, Invalid, Incomplete };

  // The next character of the input (one or two UTF-16 units) and how many bytes it took.
  Got Decode(const unsigned char* in, std::size_t left, wchar_t (&units)[2], int& count,
             std::size_t& used) const {
    switch (From.What) {
      case Encoding::Utf8:
        return DecodeUtf8(in, left, units, count, used);
      case Encoding::Utf16Le: {
        if (left < 2) return Got::Incomplete;
        const auto unit = static_cast<wchar_t>(in[0] | (in[1] << 8));
        if (unit >= 0xDC00 && unit <= 0xDFFF) return Got::Invalid;
        units[0] = unit;
        count = 1;
        used = 2;
        if (unit < 0xD800 || unit > 0xDBFF) return Got::Character;
        if (left < 4) return Got::Incomplete;
        const auto low = static_cast<wchar_t>(in[2] | (in[3] << 8));
        if (low < 0xDC00 || low > 0xDFFF) return Got::Invalid;
        units[1] = low;
        count = 2;
        used = 4;
        return Got::Character;
      }
      case Encoding::CodePage:
        break;
    }
    if (SingleByteSource) {
      const int character = ByteCharacter[in[0]];
      if (character == NoCharacter) return Got::Invalid;
      units[0] = static_cast<wchar_t>(character);
      count = 1;
      used = 1;
      return Got::Character;
    }
    used = ::IsDBCSLeadByteEx(From.CodePage, in[0]) ? 2 : 1;
    if (left < used) return Got::Incomplete;
    count = ::MultiByteToWideChar(From.CodePage, MB_ERR_INVALID_CHARS,
                                  reinterpret_cast<const char*>(in), static_cast<int>(used), units, 2);
    return count > 0 ? Got::Character : Got::Invalid;
  }

  static Got DecodeUtf8(const unsigned char* in, std::size_t left, wchar_t (&units)[2], int& count,
                        std::size_t& used) {
    const unsigned char lead = in[0];
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      length = 1;
      cp = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      cp = lead & 0x07;
    } else {
      return Got::Invalid;
    }
    for (std::size_t i = 1; i < length; ++i) {
      if (i >= left) return Got::Incomplete;
      if ((in[i] & 0xC0) != 0x80) return Got::Invalid;
      cp = (cp << 6) | (in[i] & 0x3F);
      // The shortest form only, no surrogates, nothing beyond U+10FFFF: known after two bytes.
      if (i == 1 && ((length == 3 && (cp < 0x20 || (cp >= 0x360 && cp <= 0x37F))) ||
                     (length == 4 && (cp < 0x10 || cp > 0x10F))))
        return Got::Invalid;
    }
    used = length;
    if (cp < 0x10000) {
      units[0] = static_cast<wchar_t>(cp);
      count = 1;
    } else {
      units[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
      units[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      count = 2;
    }
    return Got::Character;
  }

  // The character in the target encoding; false when the target lacks it.
  bool Encode(const wchar_t* units, int count, std::string& out) const {
    switch (To.What) {
      case Encoding::Utf16Le:
        for (int i = 0; i < count; ++i) {
          out += static_cast<char>(units[i] & 0xFF);
          out += static_cast<char>((units[i] >> 8) & 0xFF);
        }
        return true;
      case Encoding::Utf8: {
        char bytes[8];
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, units, count, bytes, sizeof bytes, nullptr, nullptr);
        if (n <= 0) return false;
        out.append(bytes, static_cast<std::size_t>(n));
        return true;
      }
      case Encoding::CodePage:
        break;
    }
    if (count == 1 && units[0] >= 0x80 && units[0] <= 0x9F && IsAnsiCodePage(To.CodePage))
      return false;  // an undefined byte's control character
    char bytes[8];
    BOOL usedDefault = FALSE;
    const int n = ::WideCharToMultiByte(To.CodePage, WC_NO_BEST_FIT_CHARS, units, count, bytes,
                                        sizeof bytes, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return false;
    out.append(bytes, static_cast<std::size_t>(n));
    return true;
  }
};

CodePageConverter::CodePageConverter(const std::string& to, const std::string& from)
    : to_(to), from_(from) {
  const std::optional<Named> toNamed = Parse(to), fromNamed = Parse(from);
  if (!toNamed || !fromNamed)
    throw std::runtime_error("Windows cannot convert from " + from + " to " + to);
  state_ = std::make_unique<State>();
  state_->To = *toNamed;
  state_->From = *fromNamed;
  CPINFO info{};
  if (fromNamed->What == Encoding::CodePage && ::GetCPInfo(fromNamed->CodePage, &info) &&
      info.MaxCharSize == 1) {
    state_->SingleByteSource = true;
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      wchar_t unit = 0;
      const bool defined =
          ::MultiByteToWideChar(fromNamed->CodePage, MB_ERR_INVALID_CHARS, &byte, 1, &unit, 1) == 1 &&
          !(b >= 0x80 && b <= 0x9F && unit == static_cast<wchar_t>(b) && IsAnsiCodePage(fromNamed->CodePage));
      state_->ByteCharacter[b] = defined ? unit : NoCharacter;
    }
  }
}

CodePageConverter::~CodePageConverter() = default;

CodePageConverter::Stop CodePageConverter::Run(char*& in, std::size_t& inLeft, std::string& out) {
  while (inLeft > 0) {
    wchar_t units[2];
    int count = 0;
    std::size_t used = 0;
    switch (state_->Decode(reinterpret_cast<const unsigned char*>(in), inLeft, units, count, used)) {
      case State::Got::Invalid:
        return Stop::Invalid;
      case State::Got::Incomplete:
        return Stop::Incomplete;
      case State::Got::Character:
        break;
    }
    if (!state_->Encode(units, count, out)) return Stop::Invalid;
    in += used;
    inLeft -= used;
  }
  return Stop::Done;
}

}  // namespace platform
