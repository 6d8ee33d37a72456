/*
 * Checks how TestNamePart separates, spells out and trims characters, and what it returns when
 * none are left.
 */
#include "tests/common/param_names.h"

#include <gtest/gtest.h>

namespace {

TEST(TestNamePartTest, KeepsLettersAndDigitsAndSpellsWhatItIsTold) {
  EXPECT_EQ(TestNamePart("2020-03-04 00:00:00.000"), "2020_03_04_00_00_00_000");
  EXPECT_EQ(TestNamePart("-2.25e-10", {{'-', "minus"}}), "minus_2_25e_minus_10");
  // Neighbouring words share one "_", as none is added after another.
  EXPECT_EQ(TestNamePart("a\r\n\r\nb", {{'\r', "CR"}, {'\n', "LF"}}), "a_CR_LF_CR_LF_b");
  EXPECT_EQ(TestNamePart("  it's  "), "it_s");
  EXPECT_EQ(TestNamePart(""), "empty");
  EXPECT_EQ(TestNamePart("\xD0\x96"), "empty");  // bytes beyond ASCII are no letters here
}

}  // namespace
