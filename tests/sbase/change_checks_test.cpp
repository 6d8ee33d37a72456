// The writers' shared tests on their arguments.
#include "sbase/change_checks.h"
#include "writer_support.h"

namespace {

// The test of every value reads words of eight bytes: each of the three bytes is found at every
// place of values around the word lengths, and the bytes next to them are not.
TEST(InvalidCharTest, FoundAtEveryPlaceAndOnlyThem) {
  for (std::size_t length = 1; length <= 25; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (const char bad : {'\r', '\n', '\x1a'}) {
        std::string text(length, 'x');
        text[at] = bad;
        EXPECT_TRUE(HasInvalidChar(text)) << length << " " << at << " " << int(bad);
      }
      for (const char fine : {'\t', '\x0b', '\x1b', '\x19', '\x8a', '\x8d', '\xff', '\0'}) {
        std::string text(length, '\xd0');
        text[at] = fine;
        EXPECT_FALSE(HasInvalidChar(text)) << length << " " << at << " " << int(fine);
      }
    }
  }
  EXPECT_FALSE(HasInvalidChar(""));
  // A word with a byte below 0x1B that is none of them, then one of them later.
  EXPECT_TRUE(HasInvalidChar("a\tbcdefghijklmnop\n"));
}

}  // namespace
