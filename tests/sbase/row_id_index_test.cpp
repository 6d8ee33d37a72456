// The ID index against a plain scan: random ID columns with repeats, "007"-style and
// non-numeric IDs, grown row by row across the index's own growth, as AddRow grows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "fileutil/whole_number.h"
#include "sbase/row_id_index.h"

namespace {

std::vector<std::int32_t> ScanAll(const IdColumn& ids, std::int32_t rows, const std::string& text) {
  std::vector<std::int32_t> found;
  for (std::int32_t r = 1; r <= rows; ++r)
    if (ids[static_cast<std::size_t>(r)] == text) found.push_back(r);
  return found;
}

bool ScanNumber(const IdColumn& ids, std::int32_t rows, std::int32_t value) {
  for (std::int32_t r = 1; r <= rows; ++r)
    if (ParseWholeNumber(ids[static_cast<std::size_t>(r)]) == value) return true;
  return false;
}

TEST(RowIdIndexTest, AnswersAsAScanWhileRowsAreAppended) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> value(-3, 60);
  const std::vector<std::string> odd = {"007", "abc", "", "-0", "2147483647", "-2147483648", "0"};
  CellStore store;
  IdColumn ids{store.Put("ID")};
  RowIdIndex index;
  for (std::int32_t rows = 0; rows < 700; ++rows) {
    // Every few rows the index is asked, so that it catches up across its own growth.
    if (rows % 7 == 0) {
      for (int probe = -3; probe <= 61; ++probe) {
        const std::string text = std::to_string(probe);
        const auto all = ScanAll(ids, rows, text);
        ASSERT_EQ(index.All(ids, rows, text), all) << rows << " " << text;
        ASSERT_EQ(index.First(ids, rows, text), all.empty() ? -1 : all.front());
        ASSERT_EQ(index.UsesNumber(ids, rows, probe), ScanNumber(ids, rows, probe));
      }
      for (const std::string& text : odd) ASSERT_EQ(index.All(ids, rows, text), ScanAll(ids, rows, text));
      for (const std::int32_t number : {0, 7, 2147483647, -2147483647 - 1})
        ASSERT_EQ(index.UsesNumber(ids, rows, number), ScanNumber(ids, rows, number));
    }
    ids.push_back(store.Put(rows % 11 == 5 ? odd[static_cast<std::size_t>(rows) % odd.size()]
                                            : std::to_string(value(random))));
  }
  // Cells rewritten after they were indexed: a row whose cell is no longer the text is never
  // found; the rows after a position come in row order.
  for (std::int32_t r = 3; r <= 699; r += 5) ids[static_cast<std::size_t>(r)] = store.Put("x");
  for (int probe = -3; probe <= 61; probe += 4) {
    const std::string text = std::to_string(probe);
    const auto all = ScanAll(ids, 699, text);
    ASSERT_EQ(index.All(ids, 699, text), all) << text;
    for (const std::int32_t after : {0, 1, 100, 350, 698}) {
      const auto next = std::upper_bound(all.begin(), all.end(), after);
      ASSERT_EQ(index.FirstAfter(ids, 699, text, after), next == all.end() ? -1 : *next)
          << text << " after " << after;
    }
  }
  // The same texts in other memory (a reload of the base into a fresh store) are still found:
  // the index keeps no bytes of the cells it read.
  {
    CellStore other;
    IdColumn copy{other.Put("ID")};
    for (std::size_t r = 1; r < ids.size(); ++r) copy.push_back(other.Put(ids[r]));
    store = std::move(other);
    ids = std::move(copy);
  }
  for (int probe = -3; probe <= 61; probe += 8)
    ASSERT_EQ(index.All(ids, 699, std::to_string(probe)), ScanAll(ids, 699, std::to_string(probe)));
  // Cleared, it reads the column anew: a load replaced it.
  ids[1] = store.Put("999");
  index.Clear();
  EXPECT_EQ(index.First(ids, 699, "999"), 1);
  EXPECT_TRUE(index.UsesNumber(ids, 699, 999));
  // A grid shorter than its row count (a failed load) is read only as far as it goes.
  RowIdIndex partial;
  EXPECT_EQ(partial.First(IdColumn{store.Put("ID"), store.Put("4")}, 5, "4"), 1);
  EXPECT_EQ(partial.First(IdColumn{}, 5, "4"), -1);
  EXPECT_FALSE(partial.UsesNumber(IdColumn{}, 5, 4));
}

}  // namespace
