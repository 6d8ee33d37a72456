// The ID index against a plain scan: random ID columns with repeats, "007"-style and
// non-numeric IDs, grown row by row across the index's own growth, as AddRow grows them; and
// columns whose IDs come in order, spread in several ways, answered without tables until a row
// out of order comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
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
  // The tables check every row they give against its cell: one rewritten after it was indexed
  // is never found; the rows after a position come in row order.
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

// Every ID of a few around the column's and the odd texts, asked of the index and of a scan.
void ExpectAsScan(RowIdIndex& index, const IdColumn& ids, std::int32_t rows, std::int64_t low,
                  std::int64_t high, std::int64_t step) {
  for (std::int64_t probe = low; probe <= high; probe += step) {
    const auto number = static_cast<std::int32_t>(probe);
    const std::string text = std::to_string(number);
    const auto all = ScanAll(ids, rows, text);
    ASSERT_EQ(index.All(ids, rows, text), all) << rows << " " << text;
    ASSERT_EQ(index.First(ids, rows, text), all.empty() ? -1 : all.front()) << text;
    ASSERT_EQ(index.UsesNumber(ids, rows, number), ScanNumber(ids, rows, number)) << text;
    if (!all.empty()) {
      ASSERT_EQ(index.FirstAfter(ids, rows, text, all.front()), all.size() > 1 ? all[1] : -1)
          << text;
    }
  }
  for (const std::string text : {"007", "-0", "00", "abc", "", "+5", "2147483648"})
    ASSERT_EQ(index.All(ids, rows, text), ScanAll(ids, rows, text)) << text;
}

TEST(RowIdIndexTest, IdsInOrderNeedNoTablesUntilOneIsNot) {
  const struct {
    const char* shape;
    std::function<std::int64_t(std::int64_t)> id;  // the ID of row r, rising with r
  } shapes[] = {
      {"without gaps", [](std::int64_t r) { return r; }},
      {"from a negative one", [](std::int64_t r) { return r * 3 - 1000; }},
      {"uneven gaps", [](std::int64_t r) { return r * (r + 1) / 2 + r % 3; }},
      {"one far gap", [](std::int64_t r) { return r < 1500 ? r : 2000000000 + r; }},
      {"spread like powers", [](std::int64_t r) { return r < 31 ? std::int64_t{1} << r : 2147481000 + r; }},
      {"up to the extremes", [](std::int64_t r) {
         return r == 1 ? std::int64_t{-2147483647} - 1 : r == 2000 ? 2147483647 : r * 1000;
       }},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.shape);
    CellStore store;
    IdColumn ids{store.Put("ID")};
    RowIdIndex index;
    const std::int32_t rows = 2000;
    for (std::int32_t r = 1; r <= rows; ++r) {
      ids.push_back(store.Put(std::to_string(shape.id(r))));
      // Asked now and then as the rows come, the way AddRow and the queries ask.
      if (r % 250 == 1) {
        ASSERT_FALSE(index.UsesNumber(ids, r, static_cast<std::int32_t>(shape.id(r) + 1)));
      }
    }
    for (const std::int32_t r : {1, 2, 3, 777, 1499, 1500, 1501, 1999, 2000}) {
      const std::int64_t id = shape.id(r);
      ExpectAsScan(index, ids, rows, std::max<std::int64_t>(id - 2, INT32_MIN),
                   std::min<std::int64_t>(id + 2, INT32_MAX), 1);
    }
    ExpectAsScan(index, ids, rows, INT32_MIN, INT32_MAX, 65537 * 509);
    EXPECT_EQ(index.HeldBytes(), 0u);
    // An ID above the last but written otherwise ("0" + digits), then one out of order, then a
    // repeat: the tables take over, from row 1.
    std::string above = "0";
    above.append(std::to_string(shape.id(rows) + 1));
    for (const std::string& odd : {above, std::to_string(shape.id(1000)), std::to_string(shape.id(1))}) {
      ids.push_back(store.Put(odd));
      const auto n = static_cast<std::int32_t>(ids.size() - 1);
      for (const std::int32_t r : {1, 5, 1000, 2000}) {
        const std::int64_t id = shape.id(r);
        ASSERT_EQ(index.First(ids, n, above.substr(1)), -1);
        ExpectAsScan(index, ids, n, std::max<std::int64_t>(id - 1, INT32_MIN),
                     std::min<std::int64_t>(id + 1, INT32_MAX), 1);
      }
    }
    EXPECT_GT(index.HeldBytes(), 0u);
  }
}

}  // namespace
