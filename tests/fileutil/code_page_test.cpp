// Code-page conversions never fail: what the code page lacks becomes "?", and bytes that are not
// UTF-8 pass unchanged. Regional text forms of dates and times.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fileutil/code_page.h"
#include "fileutil/regional.h"
#include "fileutil/utf8.h"
#include "fileutil_test_support.h"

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

TEST(CodePageTest, ChangingTheSettingChangesTheConversion) {
  {
    CodePageSetting setting("CP866");
    EXPECT_EQ(Utf8ToSource("Ремонт"), "\x90\xA5\xAC\xAE\xAD\xE2");
    EXPECT_EQ(SourceToUtf8("\x90\xA5\xAC\xAE\xAD\xE2"), "Ремонт");
  }
  EXPECT_EQ(Utf8ToSource("Ремонт"), "\xD0\xE5\xEC\xEE\xED\xF2");
  EXPECT_EQ(Utf16ToSource(u"Ремонт"), "\xD0\xE5\xEC\xEE\xED\xF2");
}
