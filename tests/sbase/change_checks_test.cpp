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

// AddCat's cap counts the header row and the ID column: (rows + 1) x (columns + 1) cells, at
// most 100,000,000. The accepted side of the boundary would make 100,000,000 cells, so it is
// shown here on the count alone; the refused side is refused whole in the writers' tests.
TEST(NewCategoryCellsTest, TheBoundaryOnBothSides) {
  struct Case {
    std::int32_t Cols, Rows;
    bool Fits;
  };
  const Case cases[] = {
      {99'999'999, 0, true},  {100'000'000, 0, false},  // only the header row
      {0, 99'999'999, true},  {0, 100'000'000, false},  // only the ID column
      {9'999, 9'999, true},   {9'999, 10'000, false},   {10'000, 9'999, false},
      {0, 0, true},           {2'147'483'647, 2'147'483'647, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Cols) + " columns, " + std::to_string(c.Rows) + " rows");
    EXPECT_EQ(NewCategoryCells(c.Cols, c.Rows),
              (std::int64_t{c.Rows} + 1) * (std::int64_t{c.Cols} + 1));
    EXPECT_EQ(NewCategoryCells(c.Cols, c.Rows) <= MaxNewCategoryCells, c.Fits);
  }
}

}  // namespace
