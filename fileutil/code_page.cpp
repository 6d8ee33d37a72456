#include "fileutil/code_page.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "fileutil/utf8.h"
#include "platform/code_page_conversion.h"

std::string SourceCodePage = "WINDOWS-1251";

namespace {

using platform::CodePageConverter;
using Stop = CodePageConverter::Stop;

class ByteTables;

// What a thread keeps for its conversions. Reached through a thread_local plain pointer and freed
// by ReleaseThreadCodePages: the mingw-w64 run-time frees a thread's thread_local storage before
// it runs the destructors of thread_local objects, so an object with a destructor there is
// destroyed after its memory is gone (a crash when a reader thread ends).
struct ThreadCodePages {
  std::vector<std::unique_ptr<CodePageConverter>> Converters;
  std::unique_ptr<ByteTables> Tables;
  std::string TablesFor;
  bool TablesBuilt = false;
};

thread_local ThreadCodePages* threadCodePages = nullptr;

ThreadCodePages& ThisThread() {
  if (threadCodePages == nullptr) threadCodePages = std::make_unique<ThreadCodePages>().release();
  return *threadCodePages;
}

// The converter for one direction, made again when the code page setting changes.
CodePageConverter& Converter(const std::string& to, const std::string& from) {
  std::vector<std::unique_ptr<CodePageConverter>>& cache = ThisThread().Converters;
  for (auto& c : cache)
    if (c->Is(to, from)) return *c;
  cache.push_back(std::make_unique<CodePageConverter>(to, from));
  return *cache.back();
}

bool IsAscii(std::string_view s) {
  // Every value of a conversion passes here: eight bytes at a time.
  const char* p = s.data();
  std::size_t i = 0;
  std::uint64_t high = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    high |= word;
  }
  for (; i < s.size(); ++i) high |= static_cast<unsigned char>(p[i]);
  return (high & 0x8080808080808080u) == 0;
}

const char* HostUtf16() {
  return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

// The conversions through the platform's converter, for a code page that has no tables (one that is not
// single-byte).

std::string Utf8ToSourceByConverter(std::string_view utf8) {
  CodePageConverter& cv = Converter(SourceCodePage, "UTF-8");
  std::string out;
  out.reserve(utf8.size());
  char* in = const_cast<char*>(utf8.data());
  size_t left = utf8.size();
  while (left > 0) {
    if (cv.Run(in, left, out) == Stop::Done) break;
    size_t len = DecodeUtf8(std::string_view(in, left)).Length;
    if (len == 0) {
      out.push_back(*in);  // not UTF-8: pass the byte on as it is
      len = 1;
    } else {
      out.push_back('?');  // a character that the code page lacks
    }
    in += len;
    left -= len;
  }
  return out;
}

std::string SourceToUtf8ByConverter(std::string_view text) {
  CodePageConverter& cv = Converter("UTF-8", SourceCodePage);
  std::string out;
  out.reserve(text.size() * 2);
  char* in = const_cast<char*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    if (cv.Run(in, left, out) == Stop::Done) break;
    out.push_back('?');
    ++in;
    --left;
  }
  return out;
}

std::string Utf16ToSourceByConverter(std::u16string_view text) {
  CodePageConverter& cv = Converter(SourceCodePage, HostUtf16());
  std::string out;
  out.reserve(text.size());
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
  size_t left = text.size() * sizeof(char16_t);
  while (left >= sizeof(char16_t)) {
    if (cv.Run(in, left, out) == Stop::Done) break;
    out.push_back('?');
    const char16_t unit = *reinterpret_cast<const char16_t*>(in);
    size_t skip = sizeof(char16_t);
    // A valid surrogate pair is one character the code page lacks: skip both halves.
    if (unit >= 0xD800 && unit <= 0xDBFF && left >= 2 * sizeof(char16_t)) {
      const char16_t next = *reinterpret_cast<const char16_t*>(in + sizeof(char16_t));
      if (next >= 0xDC00 && next <= 0xDFFF) skip = 2 * sizeof(char16_t);
    }
    in += skip;
    left -= skip;
  }
  return out;
}

// A single-byte code page as tables, built once from the converter's own answers so that the
// results are the converter's: one converter call per field is far too slow for a million rows.
class ByteTables {
 public:
  // nullptr when the code page is not single-byte: a byte that starts a longer sequence, gives
  // no character or several, or whose character depends on its neighbour (code pages that
  // combine accents).
  static std::unique_ptr<ByteTables> Build(const std::string& codePage) {
    auto tables = std::make_unique<ByteTables>(codePage);
    CodePageConverter& decode = Converter("UTF-8", codePage);
    std::string defined;
    for (int b = 0; b < 256; ++b) {
      char byte = static_cast<char>(b);
      char* in = &byte;
      size_t left = 1;
      std::string utf8;
      const Stop stop = decode.Run(in, left, utf8);
      if (stop == Stop::Incomplete) return nullptr;  // the start of a longer sequence
      if (stop != Stop::Done) {
        tables->toUtf8_[b].assign(1, '?');  // undefined in the code page
        continue;
      }
      // One character of at most three bytes (the appends count on it), else the converter does it all.
      if (utf8.empty() || utf8.size() > 3 || DecodeUtf8(utf8).Length != utf8.size()) return nullptr;
      tables->toUtf8_[b] = utf8;
      defined += byte;
    }
    // Every pair of defined bytes must convert as its two bytes do alone.
    std::string pairs, expected;
    for (char a : defined)
      for (char b : defined) {
        pairs += a;
        pairs += b;
        expected += tables->toUtf8_[static_cast<unsigned char>(a)];
        expected += tables->toUtf8_[static_cast<unsigned char>(b)];
      }
    std::string converted;
    char* in = pairs.data();
    size_t left = pairs.size();
    if (decode.Run(in, left, converted) != Stop::Done || converted != expected) return nullptr;
    return tables;
  }

  explicit ByteTables(const std::string& codePage)
      : codePage_(codePage), fromBmp_(0x10000, Unknown) {}

  void AppendUtf8(unsigned char byte, std::string& out) const { out += toUtf8_[byte]; }
  // The UTF-8 of a byte, at most MaxUtf8 bytes.
  std::string_view Utf8Of(unsigned char byte) const { return toUtf8_[byte]; }

  // The byte of a character already met that the code page holds in one byte; -1 otherwise.
  int KnownByte(char16_t unit) const { return fromBmp_[unit]; }

  // The code page's byte for a character, or "?" when it lacks it.
  void AppendSource(char32_t cp, std::string& out) {
    if (cp < fromBmp_.size()) {
      std::int16_t& entry = fromBmp_[cp];
      if (entry == Unknown) entry = Ask(cp);
      if (entry >= 0) {
        out += static_cast<char>(entry);
        return;
      }
      if (entry == Lacks) {
        out += '?';
        return;
      }
    }
    AppendByConverter(cp, out);  // beyond the table, or more than one byte
  }

 private:
  static constexpr std::int16_t Unknown = -1, Lacks = -2, NotOneByte = -3;

  // Asked the first time the character comes, so that only the characters met cost a call.
  std::int16_t Ask(char32_t cp) {
    std::string bytes;
    if (!Encode(cp, bytes)) return Lacks;
    return bytes.size() == 1 ? static_cast<unsigned char>(bytes[0]) : NotOneByte;
  }

  void AppendByConverter(char32_t cp, std::string& out) {
    std::string bytes;
    out += Encode(cp, bytes) ? bytes : "?";
  }

  bool Encode(char32_t cp, std::string& bytes) {
    std::string utf8;
    ::AppendUtf8(utf8, cp);
    char* in = utf8.data();
    size_t left = utf8.size();
    return Converter(codePage_, "UTF-8").Run(in, left, bytes) == Stop::Done;
  }

  std::string codePage_;
  std::array<std::string, 256> toUtf8_;
  std::vector<std::int16_t> fromBmp_;
};

// The tables of the current SourceCodePage, built when it is first needed or changes; nullptr
// for a code page that is not single-byte.
ByteTables* Tables() {
  ThreadCodePages& state = ThisThread();
  if (!state.TablesBuilt || state.TablesFor != SourceCodePage) {
    state.TablesBuilt = false;
    // Throws when the converter does not know the name.
    state.Tables = ByteTables::Build(SourceCodePage);
    state.TablesFor = SourceCodePage;
    state.TablesBuilt = true;
  }
  return state.Tables.get();
}

}  // namespace

namespace {

// The general loop of AppendUtf8ToSource, from utf8[i] on.
void AppendUtf8ToSourceFrom(ByteTables& tables, std::string& out, std::string_view utf8, size_t i) {
  while (i < utf8.size()) {
    const Utf8Char c = DecodeUtf8(utf8.substr(i));
    if (c.Length == 0) {
      out += utf8[i++];  // not UTF-8: the byte passes as it is
      continue;
    }
    tables.AppendSource(c.CodePoint, out);
    i += c.Length;
  }
}

}  // namespace

void AppendUtf8ToSource(std::string& out, std::string_view utf8) {
  if (IsAscii(utf8)) {
    out.append(utf8);
    return;
  }
  ByteTables* tables = Tables();
  if (tables == nullptr) {
    out += Utf8ToSourceByConverter(utf8);
    return;
  }
  // Every log line of a value passes here. The common characters (ASCII, and two-byte ones
  // already met that the code page holds in one byte) are written in place: they never take
  // more bytes than their UTF-8. Anything else goes through the general loop.
  const size_t start = out.size();
  out.resize(start + utf8.size());
  char* o = out.data() + start;
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char lead = in[i];
    if (lead < 0x80) {
      *o++ = static_cast<char>(lead);
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF && i + 1 < n && IsUtf8Continuation(in[i + 1])) {
      const auto unit = static_cast<char16_t>(((lead & 0x1F) << 6) | (in[i + 1] & 0x3F));
      if (const int byte = tables->KnownByte(unit); byte >= 0) {
        *o++ = static_cast<char>(byte);
        i += 2;
        continue;
      }
    }
    break;
  }
  out.resize(static_cast<size_t>(o - out.data()));
  AppendUtf8ToSourceFrom(*tables, out, utf8, i);
}

void AppendSourceToUtf8(std::string& out, std::string_view text) {
  if (IsAscii(text)) {
    out.append(text);
    return;
  }
  const ByteTables* tables = Tables();
  if (tables == nullptr) {
    out += SourceToUtf8ByConverter(text);
    return;
  }
  // A byte's UTF-8 takes at most three bytes (the tables hold only characters of the BMP that
  // the code page has in one byte, and "?").
  const size_t start = out.size();
  out.resize(start + 3 * text.size());
  char* o = out.data() + start;
  for (unsigned char byte : text) {
    const std::string_view utf8 = tables->Utf8Of(byte);
    for (char c : utf8) *o++ = c;
  }
  out.resize(static_cast<size_t>(o - out.data()));
}

std::string Utf8ToSource(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  AppendUtf8ToSource(out, utf8);
  return out;
}

std::string SourceToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  AppendSourceToUtf8(out, text);
  return out;
}

void Utf16ToSourceInto(std::u16string_view text, std::string& out) {
  ByteTables* tables = Tables();
  if (tables == nullptr) {
    out = Utf16ToSourceByConverter(text);
    return;
  }
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (const int byte = tables->KnownByte(unit); byte >= 0) {
      out += static_cast<char>(byte);  // the common case: a character met before
    } else if (unit < 0xD800 || unit > 0xDFFF) {
      tables->AppendSource(unit, out);
    } else if (unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      tables->AppendSource(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00), out);
      ++i;
    } else {
      out += '?';  // an unpaired surrogate
    }
  }
}

std::string Utf16ToSource(std::u16string_view text) {
  std::string out;
  Utf16ToSourceInto(text, out);
  return out;
}

void ReleaseThreadCodePages() {
  const std::unique_ptr<ThreadCodePages> state(std::exchange(threadCodePages, nullptr));
}
