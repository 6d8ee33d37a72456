// Code-page conversions never fail: what the code page lacks becomes "?", and bytes that are not
// UTF-8 pass unchanged. Regional text forms of dates and times.
#include <gtest/gtest.h>

#include <string>

#include "fileutil/code_page.h"
#include "fileutil/regional.h"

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
