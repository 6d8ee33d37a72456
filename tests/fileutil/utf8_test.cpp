// The one UTF-8 decoder: what it takes as a character and what it refuses, and UTF-16 on top.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "fileutil/utf8.h"

namespace {

struct DecodeCase {
  std::string Bytes;
  char32_t CodePoint;
  std::size_t Length;  // 0: refused
};

TEST(Utf8Test, DecodesShortestFormsAndRefusesTheRest) {
  const DecodeCase cases[] = {
      {"A", U'A', 1},
      {"\x7F", 0x7F, 1},
      {"\xC2\x80", 0x80, 2},
      {"\xD0\xAF!", 0x42F, 2},               // only the first character is decoded
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xC0\x80", 0, 0},                    // overlong forms
      {"\xC1\xBF", 0, 0},
      {"\xE0\x9F\xBF", 0, 0},
      {"\xF0\x8F\xBF\xBF", 0, 0},
      {"\xED\xA0\x80", 0, 0},                // a surrogate
      {"\xED\xBF\xBF", 0, 0},
      {"\xF4\x90\x80\x80", 0, 0},            // beyond U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
      {"\x80", 0, 0},                        // a continuation byte alone
      {"\xD0", 0, 0},                        // cut short
      {"\xE2\x82", 0, 0},
      {"\xD0" "A", 0, 0},                    // a lead byte without its continuation
      {"\xE2\x82" "A", 0, 0},
      {"", 0, 0},
  };
  for (const DecodeCase& c : cases) {
    const Utf8Char decoded = DecodeUtf8(c.Bytes);
    EXPECT_EQ(decoded.Length, c.Length) << testing::PrintToString(c.Bytes);
    if (c.Length != 0) {
      EXPECT_EQ(static_cast<std::uint32_t>(decoded.CodePoint), static_cast<std::uint32_t>(c.CodePoint))
          << testing::PrintToString(c.Bytes);
    }
  }
}

TEST(Utf8Test, SequenceLengthOfLeadBytes) {
  for (int b = 0; b < 256; ++b) {
    std::size_t expected = 0;
    if (b < 0x80) expected = 1;
    else if (b >= 0xC2 && b <= 0xDF) expected = 2;
    else if (b >= 0xE0 && b <= 0xEF) expected = 3;
    else if (b >= 0xF0 && b <= 0xF4) expected = 4;
    EXPECT_EQ(Utf8SequenceLength(static_cast<unsigned char>(b)), expected) << b;
  }
}

TEST(Utf8Test, EncodesEveryCodePointBackToItself) {
  for (char32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x10000 ? 1 : 97)) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string bytes;
    AppendUtf8(bytes, cp);
    const Utf8Char decoded = DecodeUtf8(bytes);
    ASSERT_EQ(decoded.Length, bytes.size()) << static_cast<std::uint32_t>(cp);
    ASSERT_EQ(static_cast<std::uint32_t>(decoded.CodePoint), static_cast<std::uint32_t>(cp));
  }
}

// A whole text is UTF-8 when every character in it decodes; one bad byte anywhere spoils it.
TEST(Utf8Test, WholeTextIsUtf8) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ASCII, 0x7F \x7F", true},
      {"\xD0\xA1\xD1\x80\xD0\xBE\xD1\x87\xD0\xBD\xD0\xBE", true},  // "Срочно"
      {"a\xF0\x9F\x98\x80z", true},
      {"\xD1\xF0\xEE\xF7\xED\xEE", false},  // "Срочно" in Windows-1251
      {"\xD0\xA1 and \xFF", false},            // valid first, a bad byte last
      {"\xD0", false},                          // cut short at the end
      {"\xC0\x80", false},                      // overlong
      {"\xED\xA0\x80", false},                  // a surrogate
  };
  for (const auto& [text, utf8] : cases) EXPECT_EQ(IsUtf8(text), utf8) << testing::PrintToString(text);
}

TEST(Utf8Test, PrefixEndsWhereACharacterBegins) {
  EXPECT_EQ(Utf8Prefix("abc", 3), "abc");
  EXPECT_EQ(Utf8Prefix("abc", 2), "ab");
  EXPECT_EQ(Utf8Prefix("a\xD0\x96", 2), "a");               // not inside Ж
  EXPECT_EQ(Utf8Prefix("a\xF0\x9F\x98\x80z", 4), "a");
  EXPECT_EQ(Utf8Prefix("a\xF0\x9F\x98\x80z", 5), "a\xF0\x9F\x98\x80");
}

TEST(Utf8Test, Utf16BothWays) {
  EXPECT_EQ(Utf8ToUtf16("select * from Ремонт 😀"), u"select * from Ремонт 😀");
  EXPECT_EQ(Utf16ToUtf8(u"Ремонт 😀"), "Ремонт 😀");
  // Each byte that is not UTF-8 is one replacement character; an unpaired surrogate too.
  EXPECT_EQ(Utf8ToUtf16("a\xE2\x82" "b\xFF"), u"a\uFFFD\uFFFDb\uFFFD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(u"x") + char16_t(0xDC00) + u"y" + char16_t(0xD800)),
            "x\uFFFDy\uFFFD");
}

}  // namespace
