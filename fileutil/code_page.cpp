#include "code_page.h"

#include <bit>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <stdexcept>
#include <vector>

std::string SourceCodePage = "WINDOWS-1251";

namespace {

// One iconv descriptor, closed with its owner.
class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from) : to_(to), from_(from) {
    cd_ = ::iconv_open(to.c_str(), from.c_str());
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("iconv cannot convert from " + from + " to " + to);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  ~Iconv() { ::iconv_close(cd_); }

  bool Is(const std::string& to, const std::string& from) const { return to == to_ && from == from_; }

  // Converts as much as it can. Returns 0 when all input was taken, else the errno (EILSEQ or
  // EINVAL) with in/inLeft at the offending input.
  int Run(char*& in, size_t& inLeft, std::string& out) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buffer[4096];
    while (inLeft > 0) {
      char* o = buffer;
      size_t oLeft = sizeof buffer;
      const size_t r = ::iconv(cd_, &in, &inLeft, &o, &oLeft);
      const int err = r == static_cast<size_t>(-1) ? errno : 0;  // before the append can touch it
      out.append(buffer, static_cast<size_t>(o - buffer));
      if (err != 0 && err != E2BIG) return err;
    }
    return 0;
  }

 private:
  iconv_t cd_;
  std::string to_, from_;
};

// The descriptor for one direction, reopened when the code page setting changes.
Iconv& Converter(const std::string& to, const std::string& from) {
  thread_local std::vector<std::unique_ptr<Iconv>> cache;
  for (auto& c : cache)
    if (c->Is(to, from)) return *c;
  cache.push_back(std::make_unique<Iconv>(to, from));
  return *cache.back();
}

// Length of the valid UTF-8 sequence at s (1 to 4), or 0 when it is not one.
size_t Utf8SequenceLength(const unsigned char* s, size_t left) {
  unsigned char b = s[0];
  size_t len;
  unsigned min;
  unsigned cp;
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; min = 0x80; }
  else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; min = 0x800; }
  else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; min = 0x10000; }
  else return 0;
  if (left < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::string Utf8ToSource(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  Iconv& cv = Converter(SourceCodePage, "UTF-8");
  std::string out;
  out.reserve(utf8.size());
  char* in = const_cast<char*>(utf8.data());
  size_t left = utf8.size();
  while (left > 0) {
    if (cv.Run(in, left, out) == 0) break;
    size_t len = Utf8SequenceLength(reinterpret_cast<unsigned char*>(in), left);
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

std::string SourceToUtf8(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  Iconv& cv = Converter("UTF-8", SourceCodePage);
  std::string out;
  out.reserve(text.size() * 2);
  char* in = const_cast<char*>(text.data());
  size_t left = text.size();
  while (left > 0) {
    if (cv.Run(in, left, out) == 0) break;
    out.push_back('?');
    ++in;
    --left;
  }
  return out;
}

std::string Utf16ToSource(std::u16string_view text) {
  const char* utf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
  Iconv& cv = Converter(SourceCodePage, utf16);
  std::string out;
  out.reserve(text.size());
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
  size_t left = text.size() * sizeof(char16_t);
  while (left >= sizeof(char16_t)) {
    if (cv.Run(in, left, out) == 0) break;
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
