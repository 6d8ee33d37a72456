// Code-page conversions never fail: what the code page lacks becomes "?", and bytes that are not
// UTF-8 pass unchanged. Regional text forms of dates and times.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fileutil/code_page.h"
#include "fileutil/regional.h"
#include "fileutil/utf8.h"

TEST(CodePageTest, Utf8ToSourceNeverFails) {
  struct Case {
    std::string utf8;
    std::string cp1251;
  };
  const Case cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"Ремонт", "\xD0\xE5\xEC\xEE\xED\xF2"},
      {"Ёё№€", "\xA8\xB8\xB9\x88"},
      {"a😀b中c", "a?b?c"},              // valid UTF-8 that the code page lacks
      {"x\xFFy\xD0z", "x\xFFy\xD0z"},     // not UTF-8: the bytes pass as they are
      {"cut \xD0", "cut \xD0"},           // a sequence cut at the end
      {"\xED\xA0\x80!", "\xED\xA0\x80!"}, // an encoded surrogate is not UTF-8 either
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToSource(c.utf8), c.cp1251) << c.utf8;
}

// The appending forms keep what is there, and give what the whole-text forms give, also where a
// text first has characters met before and then others (a character not yet met, a three-byte
// one, bytes that are not UTF-8).
TEST(CodePageTest, AppendingKeepsWhatIsThere) {
  const std::string texts[] = {"Ремонт", "Ремонт 😀 мастер", "Ремонт € и Ё", "Ре\xD0", "Рем\xFFонт",
                               "ЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁЁ ž", ""};
  for (const std::string& utf8 : texts) {
    std::string out = "kept:";
    AppendUtf8ToSource(out, utf8);
    EXPECT_EQ(out, "kept:" + Utf8ToSource(utf8)) << utf8;
    const std::string source = Utf8ToSource(utf8);
    std::string back = "kept:";
    AppendSourceToUtf8(back, source);
    EXPECT_EQ(back, "kept:" + SourceToUtf8(source)) << utf8;
  }
  std::string euro = "x";
  AppendSourceToUtf8(euro, "\x88\x98\xD0");  // three bytes of UTF-8, an undefined byte, two bytes
  EXPECT_EQ(euro, "x€?Р");
}

// Every one of the 256 bytes of Windows-1251 gives the same UTF-8 on every build: the Linux
// build's conversion and the Windows build's (whose own tables map the undefined 0x98 onto a
// control character) alike; what 1251 lacks becomes "?" in the other direction.
TEST(CodePageTest, AllBytesOfWindows1251AsOnEveryBuild) {
  // 0x80 to 0xBF; 0 for 0x98, which the code page leaves undefined. 0xC0 to 0xFF are U+0410 on.
  constexpr char32_t High[64] = {
      0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
      0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
      0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0,      0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
      0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
      0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
      0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
      0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
  for (int b = 0; b < 256; ++b) {
    const char32_t character = b < 0x80 ? static_cast<char32_t>(b)
                               : b < 0xC0 ? High[b - 0x80]
                                          : static_cast<char32_t>(0x0410 + (b - 0xC0));
    const bool defined = b < 0x80 || character != 0;
    std::string expected;
    if (defined) AppendUtf8(expected, character);
    else expected = "?";
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(SourceToUtf8(byte), expected) << "byte " << b;
    if (defined) {
      EXPECT_EQ(Utf8ToSource(expected), byte) << "byte " << b;
    }
  }
  // Characters that 1251 lacks, the control character that Windows puts at 0x98 among them.
  for (const char32_t lacking : {char32_t{0x80}, char32_t{0x98}, char32_t{0x9F}, char32_t{0xC0},
                                 char32_t{0x152}, char32_t{0x4E2D}, char32_t{0x1F600}}) {
    std::string utf8;
    AppendUtf8(utf8, lacking);
    EXPECT_EQ(Utf8ToSource(utf8), "?") << "U+" << std::hex << static_cast<std::uint32_t>(lacking);
    std::u16string utf16 = Utf8ToUtf16(utf8);
    EXPECT_EQ(Utf16ToSource(utf16), "?") << "U+" << std::hex << static_cast<std::uint32_t>(lacking);
  }
}

TEST(CodePageTest, SourceToUtf8AndBack) {
  std::string all;
  for (int b = 0x20; b <= 0xFF; ++b)
    if (b != 0x98) all.push_back(static_cast<char>(b));  // 0x98 is undefined in Windows-1251
  EXPECT_EQ(Utf8ToSource(SourceToUtf8(all)), all);
  EXPECT_EQ(SourceToUtf8("\xD0\xE5\xEC\xEE\xED\xF2"), "Ремонт");
  EXPECT_EQ(SourceToUtf8("a\x98z"), "a?z");
}

TEST(CodePageTest, Utf16ToSourceMarksWhatItCannotHold) {
  struct Case {
    std::u16string utf16;
    std::string cp1251;
  };
  const Case cases[] = {
      {u"Ремонт 1", "\xD0\xE5\xEC\xEE\xED\xF2 1"},
      {u"a\U0001F600b", "a?b"},                 // a surrogate pair is one missing character
      {std::u16string(u"x") + char16_t(0xD800) + u"y", "x?y"},  // an unpaired surrogate
      {u"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16ToSource(c.utf16), c.cp1251);
}

TEST(RegionalTest, DateWithTimeOnlyWhenNotMidnight) {
  EXPECT_EQ(DateTimeToText({2020, 3, 4, 0, 0, 0}), "04.03.2020");
  EXPECT_EQ(DateTimeToText({2020, 3, 5, 9, 5, 3}), "05.03.2020 9:05:03");
  EXPECT_EQ(DateTimeToText({1999, 12, 31, 0, 0, 1}), "31.12.1999 0:00:01");
  EXPECT_EQ(StampText({2026, 1, 2, 0, 0, 0}), "02.01.2026 0:00:00");
}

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

// Restores the code page setting for the tests that follow.
class CodePageSetting {
 public:
  explicit CodePageSetting(const std::string& name) : saved_(SourceCodePage) { SourceCodePage = name; }
  CodePageSetting(const CodePageSetting&) = delete;
  CodePageSetting& operator=(const CodePageSetting&) = delete;
  ~CodePageSetting() { SourceCodePage = saved_; }

 private:
  std::string saved_;
};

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

TEST(CodePageTest, ChangingTheSettingChangesTheConversion) {
  {
    CodePageSetting setting("CP866");
    EXPECT_EQ(Utf8ToSource("Ремонт"), "\x90\xA5\xAC\xAE\xAD\xE2");
    EXPECT_EQ(SourceToUtf8("\x90\xA5\xAC\xAE\xAD\xE2"), "Ремонт");
  }
  EXPECT_EQ(Utf8ToSource("Ремонт"), "\xD0\xE5\xEC\xEE\xED\xF2");
  EXPECT_EQ(Utf16ToSource(u"Ремонт"), "\xD0\xE5\xEC\xEE\xED\xF2");
}
