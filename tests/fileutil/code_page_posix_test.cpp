// The code-page tables against glibc's iconv, the reference they were made to follow (POSIX).
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fileutil/code_page.h"
#include "fileutil/utf8.h"
#include "fileutil_test_support.h"

// The conversions are table-driven for single-byte code pages; they must give what iconv gives
// for the whole text, character for character, whatever the code page.
namespace {

// The whole text through iconv, with the rules the conversions keep: what the code page lacks
// is "?", bytes that are not UTF-8 pass unchanged.
class IconvReference {
 public:
  IconvReference(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
  IconvReference(const IconvReference&) = delete;
  IconvReference& operator=(const IconvReference&) = delete;
  ~IconvReference() {
    if (Valid()) ::iconv_close(cd_);
  }
  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts bytes; at each refused position onRefused appends what stands for it and answers
  // how many bytes to skip. The converter starts afresh after each refusal.
  template <typename OnRefused>
  std::string Convert(std::string_view bytes, OnRefused onRefused) {
    std::string out;
    char* in = const_cast<char*>(bytes.data());
    size_t left = bytes.size();
    std::vector<char> buffer(bytes.size() * 4 + 16);
    while (left > 0) {
      ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      char* o = buffer.data();
      size_t oLeft = buffer.size();
      const size_t r = ::iconv(cd_, &in, &left, &o, &oLeft);
      out.append(buffer.data(), static_cast<size_t>(o - buffer.data()));
      if (r != static_cast<size_t>(-1)) break;
      const size_t skip = onRefused(std::string_view(in, left), out);
      in += skip;
      left -= skip;
    }
    return out;
  }

 private:
  iconv_t cd_;
};

std::string ReferenceUtf8ToSource(const std::string& codePage, std::string_view utf8) {
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c < 0x80;
  if (ascii) return std::string(utf8);
  IconvReference cv(codePage.c_str(), "UTF-8");
  return cv.Convert(utf8, [](std::string_view rest, std::string& out) -> size_t {
    const size_t length = DecodeUtf8(rest).Length;
    out += length == 0 ? rest[0] : '?';
    return length == 0 ? 1 : length;
  });
}

std::string ReferenceSourceToUtf8(const std::string& codePage, std::string_view text) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii) return std::string(text);
  IconvReference cv("UTF-8", codePage.c_str());
  return cv.Convert(text, [](std::string_view, std::string& out) -> size_t {
    out += '?';
    return 1;
  });
}

std::string ReferenceUtf16ToSource(const std::string& codePage, std::u16string_view text) {
  IconvReference cv(codePage.c_str(), "UTF-16LE");
  const std::string_view bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  return cv.Convert(bytes, [](std::string_view rest, std::string& out) -> size_t {
    out += '?';
    const auto unit = [&](size_t k) {
      return static_cast<char16_t>(static_cast<unsigned char>(rest[2 * k]) |
                                   static_cast<unsigned char>(rest[2 * k + 1]) << 8);
    };
    if (rest.size() >= 4 && unit(0) >= 0xD800 && unit(0) <= 0xDBFF && unit(1) >= 0xDC00 &&
        unit(1) <= 0xDFFF)
      return 4;
    return 2;
  });
}

// Texts that cover every character of the Basic Multilingual Plane, a few beyond it, broken
// UTF-16 and UTF-8, and byte strings in which every byte meets many neighbours.
std::vector<std::u16string> Utf16Texts() {
  std::vector<std::u16string> texts;
  std::u16string chunk;
  for (char32_t cp = 1; cp < 0x10000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    chunk += static_cast<char16_t>(cp);
    if (chunk.size() == 500) texts.push_back(std::exchange(chunk, u"a"));
  }
  texts.push_back(chunk);
  texts.push_back(std::u16string(u"\uFEFFstart"));
  texts.push_back(std::u16string(u"x") + char16_t(0xD800) + u"y" + char16_t(0xDC00) + u"\U0001F600z");
  texts.push_back(std::u16string(1, char16_t(0xDBFF)));
  texts.push_back(std::u16string(u"nul\0inside", 10));
  return texts;
}

std::vector<std::string> ByteTexts() {
  std::vector<std::string> texts;
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  texts.push_back(all);
  std::uint32_t state = 12345;
  for (int n = 0; n < 200; ++n) {
    std::string text;
    for (int k = 0; k < 300; ++k) {
      state = state * 1103515245u + 12345u;
      text += static_cast<char>(state >> 16);
    }
    texts.push_back(text);
  }
  return texts;
}

const char* const CodePages[] = {"WINDOWS-1251", "WINDOWS-1252", "CP866",   "KOI8-R",
                                 "ISO-8859-5",   "WINDOWS-1258", "CP1255", "UTF-8",
                                 "CP932"};

}  // namespace

TEST(CodePageTest, TablesGiveWhatIconvGivesForEveryCharacter) {
  const std::vector<std::u16string> utf16 = Utf16Texts();
  const std::vector<std::string> bytes = ByteTexts();
  for (const char* codePage : CodePages) {
    SCOPED_TRACE(codePage);
    CodePageSetting setting(codePage);
    for (const std::u16string& text : utf16) {
      ASSERT_EQ(Utf16ToSource(text), ReferenceUtf16ToSource(codePage, text));
      const std::string utf8 = Utf16ToUtf8(text);
      ASSERT_EQ(Utf8ToSource(utf8), ReferenceUtf8ToSource(codePage, utf8));
    }
    for (const std::string& text : bytes) {
      // The same bytes as text in the code page and as (mostly broken) UTF-8.
      ASSERT_EQ(SourceToUtf8(text), ReferenceSourceToUtf8(codePage, text));
      ASSERT_EQ(Utf8ToSource(text), ReferenceUtf8ToSource(codePage, text));
    }
  }
}

