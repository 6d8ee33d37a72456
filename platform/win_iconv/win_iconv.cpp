// iconv on Windows' code-page tables (iconv.h). The Unicode forms are decoded and encoded here;
// a single-byte code page is read once from MultiByteToWideChar into a table of its 256 bytes,
// and the way back is that table reversed, so that a character converts back only to the byte
// it came from (WideCharToMultiByte would give a "best fit" byte, or "?", where glibc refuses).
#include "iconv.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

enum class Kind { Utf8, Ucs2Le, Utf16Le, SingleByte };

// A single-byte code page: each byte's character (NoCharacter where the code page leaves the
// byte undefined), and the characters it holds with their bytes, sorted for the way back.
constexpr std::int32_t NoCharacter = -1;
struct ByteTable {
  std::array<std::int32_t, 256> ToUnicode{};
  std::vector<std::pair<char16_t, unsigned char>> FromUnicode;
};

struct Encoding {
  Kind Form = Kind::Utf8;
  ByteTable Table;  // SingleByte only
};

struct Descriptor {
  Encoding From, To;
};

std::string Upper(const char* name) {
  std::string text(name);
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// The number after prefix, or 0 when name is not prefix followed by digits alone.
unsigned NumberAfter(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  unsigned number = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || number > 100000) return 0;
    number = number * 10 + static_cast<unsigned>(name[i] - '0');
  }
  return number;
}

// The Windows code page of an iconv name of a single-byte code page; 0 for any other name.
unsigned CodePageOf(const std::string& name) {
  if (name == "KOI8-R") return 20866;
  if (name == "KOI8-U") return 21866;
  for (const char* prefix : {"ISO-8859-", "ISO8859-", "ISO_8859-"}) {
    const unsigned part = NumberAfter(name, prefix);
    if (part >= 1 && part <= 9) return 28590 + part;
    if (part == 13 || part == 15) return 28590 + part;
  }
  // The names glibc knows: WINDOWS-874 and -125x, IBM and CP for the DOS code pages, CP for
  // the Windows ones too.
  const unsigned windows = NumberAfter(name, "WINDOWS-");
  if (windows == 874 || (windows >= 1250 && windows <= 1258)) return windows;
  if (const unsigned ibm = NumberAfter(name, "IBM"); ibm != 0 && ibm < 1000) return ibm;
  if (const unsigned cp = NumberAfter(name, "CP"); cp < 2000) return cp;
  return 0;
}

// The single-byte code pages known here. Their tables under Wine 8 are glibc's but for the
// bytes that Corrections lists, and for one difference that ReadTable mends: Windows gives a byte
// that the code page leaves undefined as the C1 control of the same number (Windows-1251's 0x98
// as U+0098), where glibc refuses it. Left out: Windows-1255 and -1258, whose glibc forms
// combine a letter with the accent that follows it, which no table of bytes can do.
constexpr unsigned KnownCodePages[] = {437,   850,   852,   855,   860,   861,   862,   865,
                                       866,   869,   874,   1250,  1251,  1252,  1253,  1254,
                                       1256,  1257,  20866, 21866, 28591, 28592, 28593, 28594,
                                       28595, 28596, 28597, 28598, 28599, 28603, 28605};

// glibc's character of a byte where Windows' table has another (NoCharacter: undefined).
struct Correction {
  unsigned CodePage;
  unsigned char Byte;
  std::int32_t Character;
};
constexpr Correction Corrections[] = {
    // KOI8-U: box drawing, where Windows has Ў and ў
    {21866, 0xAE, 0x255D},
    {21866, 0xBE, 0x256C},
    // ISO-8859-7 as of 2003
    {28597, 0xA1, 0x2018},
    {28597, 0xA2, 0x2019},
    {28597, 0xA4, 0x20AC},
    {28597, 0xA5, 0x20AF},
    {28597, 0xAA, 0x037A},
    // ISO-8859-8
    {28598, 0xAF, 0x00AF},
    {28598, 0xFD, 0x200E},
    {28598, 0xFE, 0x200F},
};

bool IsIsoLatin(unsigned codePage) { return codePage >= 28591 && codePage <= 28605; }

bool ReadTable(unsigned codePage, ByteTable& table) {
  if (std::find(std::begin(KnownCodePages), std::end(KnownCodePages), codePage) ==
      std::end(KnownCodePages))
    return false;
  CPINFO info;
  if (!IsValidCodePage(codePage) || !GetCPInfo(codePage, &info) || info.MaxCharSize != 1)
    return false;
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    WCHAR units[2];
    const int count = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &byte, 1, units, 2);
    std::int32_t character = count == 1 ? units[0] : NoCharacter;
    // In the ISO code pages the C1 controls are characters of their own.
    if (!IsIsoLatin(codePage) && b >= 0x80 && b <= 0x9F && character == b) character = NoCharacter;
    for (const Correction& correction : Corrections)
      if (correction.CodePage == codePage && correction.Byte == b) character = correction.Character;
    table.ToUnicode[b] = character;
    if (character != NoCharacter)
      table.FromUnicode.emplace_back(static_cast<char16_t>(character), static_cast<unsigned char>(b));
  }
  std::sort(table.FromUnicode.begin(), table.FromUnicode.end());
  return true;
}

bool Parse(const char* name, Encoding& encoding) {
  const std::string upper = Upper(name);
  if (upper == "UTF-8" || upper == "UTF8") {
    encoding.Form = Kind::Utf8;
    return true;
  }
  if (upper == "UCS-2LE") {
    encoding.Form = Kind::Ucs2Le;
    return true;
  }
  if (upper == "UTF-16LE") {
    encoding.Form = Kind::Utf16Le;
    return true;
  }
  const unsigned codePage = CodePageOf(upper);
  encoding.Form = Kind::SingleByte;
  return codePage != 0 && ReadTable(codePage, encoding.Table);
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// One character of the input: its code point and length, or an error (EILSEQ, EINVAL).
struct Character {
  char32_t CodePoint = 0;
  std::size_t Length = 0;
  int Error = 0;
};

Character DecodeUtf8(const unsigned char* p, std::size_t left) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return {lead, 1, 0};
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  char32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;  // shorter forms
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return {0, 0, EILSEQ};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= left) return {0, 0, EINVAL};
    const unsigned char byte = p[i];
    if (!IsContinuation(byte) || (i == 1 && (byte < low || byte > high))) return {0, 0, EILSEQ};
    value = value << 6 | (byte & 0x3F);
  }
  return {value, length, 0};
}

char16_t Unit(const unsigned char* p) { return static_cast<char16_t>(p[0] | p[1] << 8); }

Character Decode(const Encoding& from, const unsigned char* p, std::size_t left) {
  switch (from.Form) {
    case Kind::Utf8:
      return DecodeUtf8(p, left);
    case Kind::Ucs2Le: {
      if (left < 2) return {0, 0, EINVAL};
      const char16_t unit = Unit(p);
      if (unit >= 0xD800 && unit <= 0xDFFF) return {0, 0, EILSEQ};
      return {unit, 2, 0};
    }
    case Kind::Utf16Le: {
      if (left < 2) return {0, 0, EINVAL};
      const char16_t unit = Unit(p);
      if (unit < 0xD800 || unit > 0xDFFF) return {unit, 2, 0};
      if (unit >= 0xDC00) return {0, 0, EILSEQ};
      if (left < 4) return {0, 0, EINVAL};
      const char16_t next = Unit(p + 2);
      if (next < 0xDC00 || next > 0xDFFF) return {0, 0, EILSEQ};
      return {0x10000 + (static_cast<char32_t>(unit - 0xD800) << 10) + (next - 0xDC00), 4, 0};
    }
    case Kind::SingleByte: {
      const std::int32_t character = from.Table.ToUnicode[p[0]];
      if (character == NoCharacter) return {0, 0, EILSEQ};
      return {static_cast<char32_t>(character), 1, 0};
    }
  }
  return {0, 0, EILSEQ};
}

// A code point as the target's bytes: their count, 0 when the target lacks the character.
std::size_t Encode(const Encoding& to, char32_t cp, unsigned char (&bytes)[4]) {
  switch (to.Form) {
    case Kind::Utf8:
      if (cp < 0x80) {
        bytes[0] = static_cast<unsigned char>(cp);
        return 1;
      }
      if (cp < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | cp >> 6);
        bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
      }
      if (cp < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | cp >> 12);
        bytes[1] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
      }
      bytes[0] = static_cast<unsigned char>(0xF0 | cp >> 18);
      bytes[1] = static_cast<unsigned char>(0x80 | (cp >> 12 & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F));
      bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      return 4;
    case Kind::Ucs2Le:
    case Kind::Utf16Le:
      if (cp < 0x10000) {
        bytes[0] = static_cast<unsigned char>(cp & 0xFF);
        bytes[1] = static_cast<unsigned char>(cp >> 8);
        return 2;
      }
      if (to.Form == Kind::Ucs2Le) return 0;
      {
        const char32_t high = 0xD800 + ((cp - 0x10000) >> 10), low = 0xDC00 + ((cp - 0x10000) & 0x3FF);
        bytes[0] = static_cast<unsigned char>(high & 0xFF);
        bytes[1] = static_cast<unsigned char>(high >> 8);
        bytes[2] = static_cast<unsigned char>(low & 0xFF);
        bytes[3] = static_cast<unsigned char>(low >> 8);
      }
      return 4;
    case Kind::SingleByte: {
      if (cp > 0xFFFF) return 0;
      const auto& table = to.Table.FromUnicode;
      const auto it = std::lower_bound(table.begin(), table.end(),
                                       std::make_pair(static_cast<char16_t>(cp), static_cast<unsigned char>(0)));
      if (it == table.end() || it->first != cp) return 0;
      bytes[0] = it->second;
      return 1;
    }
  }
  return 0;
}

}  // namespace

extern "C" iconv_t iconv_open(const char* tocode, const char* fromcode) {
  auto descriptor = std::unique_ptr<Descriptor>(new (std::nothrow) Descriptor);
  if (!descriptor) {
    errno = ENOMEM;
    return reinterpret_cast<iconv_t>(-1);
  }
  if (tocode == nullptr || fromcode == nullptr || !Parse(tocode, descriptor->To) ||
      !Parse(fromcode, descriptor->From)) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
  }
  return descriptor.release();
}

extern "C" size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf,
                        size_t* outbytesleft) {
  if (cd == nullptr || cd == reinterpret_cast<iconv_t>(-1)) {
    errno = EBADF;
    return static_cast<size_t>(-1);
  }
  // No encoding here has a state: a reset has nothing to do or to write.
  if (inbuf == nullptr || *inbuf == nullptr) return 0;
  const auto& descriptor = *static_cast<const Descriptor*>(cd);
  while (*inbytesleft > 0) {
    const auto* in = reinterpret_cast<const unsigned char*>(*inbuf);
    const Character c = Decode(descriptor.From, in, *inbytesleft);
    if (c.Error != 0) {
      errno = c.Error;
      return static_cast<size_t>(-1);
    }
    unsigned char bytes[4];
    const std::size_t length = Encode(descriptor.To, c.CodePoint, bytes);
    if (length == 0) {
      errno = EILSEQ;
      return static_cast<size_t>(-1);
    }
    if (outbuf == nullptr || *outbuf == nullptr || *outbytesleft < length) {
      errno = E2BIG;
      return static_cast<size_t>(-1);
    }
    std::copy(bytes, bytes + length, *outbuf);
    *outbuf += length;
    *outbytesleft -= length;
    *inbuf += c.Length;
    *inbytesleft -= c.Length;
  }
  return 0;
}

extern "C" int iconv_close(iconv_t cd) {
  if (cd == nullptr || cd == reinterpret_cast<iconv_t>(-1)) {
    errno = EBADF;
    return -1;
  }
  delete static_cast<Descriptor*>(cd);
  return 0;
}
