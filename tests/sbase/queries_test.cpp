// Queries on a loaded base: lookups by name and by ID text, cells by ID and by position, whole
// rows, their reports, the GetValue trace, and arguments outside the grid.
#include <algorithm>

#include "test_support.h"

namespace {

// ORDERS twice (the first one answers), a lower-case "orders", EMPTY without rows.
const std::string QueryBase =
    "CATEGORIES=4\r\n"
    "NAME=ORDERS\r\nLASTID=9\r\nCOLS=2\r\nROWS=4\r\n"
    "ID\r\nName\r\nPrice\r\n"
    "1\r\n\xD0\x81\xD0\xB6\xD0\xB8\xD0\xBA\r\n10\r\n"  // "Ёжик" in UTF-8
    "07\r\nseven\r\n70\r\n"
    "-3\r\nminus\r\n-30\r\n"
    "1\r\nsecond one\r\n11\r\n"
    "NAME=orders\r\nLASTID=0\r\nCOLS=1\r\nROWS=1\r\nID\r\nx\r\n1\r\nlower\r\n"
    "NAME=ORDERS\r\nLASTID=0\r\nCOLS=1\r\nROWS=1\r\nID\r\nx\r\n1\r\nduplicate\r\n"
    "NAME=EMPTY\r\nLASTID=0\r\nCOLS=3\r\nROWS=0\r\nID\r\na\r\nb\r\nc\r\n";

// Every test starts from QueryBase, freshly written to disk and loaded, so a test may reload or
// overwrite base_ without touching the next one.
class QueryTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // InitBase comes first because the next line writes to base_.BaseFN. The fatal assertion after
    // the load keeps the test body from running on a base that did not load.
    InitBase(base_, dir_ / "Q.sdb");
    WriteFileBytes(base_.BaseFN, QueryBase);
    ASSERT_TRUE(ReadBase(base_)) << LastErrorText;
  }
  // The last error without its stamp and computer name.
  static std::string LastReport() { return FailureLine(LastFailure); }
  TBaseRec base_;
};

// Indexes count from 1 in file order: ORDERS 1, orders 2, the second ORDERS 3, EMPTY 4. Index 3
// can't be reached by name, since the search stops at the first exact match; -1 means not found.
TEST_F(QueryTest, CategoriesAreFoundByExactNameFirstMatchWins) {
  EXPECT_EQ(GetCatIndex(base_, "ORDERS"), 1);
  EXPECT_EQ(GetCatIndex(base_, "orders"), 2);
  EXPECT_EQ(GetCatIndex(base_, "Orders"), -1);
  EXPECT_EQ(GetCatIndex(base_, "EMPTY"), 4);
  EXPECT_TRUE(CatExists(base_, "EMPTY"));
  EXPECT_FALSE(CatExists(base_, ""));
  EXPECT_EQ(GetValue(base_, "ORDERS", 1, 1), "\xD0\x81\xD0\xB6\xD0\xB8\xD0\xBA");
}

// The ID is compared as text, not as a number: 7 becomes "7" and misses the row stored as "07". ID
// 1 stands in rows 1 and 4, and the first answers. ID 0 finds nothing, although position 0 is the
// header row.
TEST_F(QueryTest, RowsAreFoundByTheTextOfTheirId) {
  struct Case {
    std::int32_t id;
    std::int32_t position;
  };
  for (const Case c : {Case{1, 1}, Case{7, -1}, Case{-3, 3}, Case{0, -1}, Case{2, -1}}) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(GetRowIndex(base_, "ORDERS", c.id), c.position);
    EXPECT_EQ(RowExists(base_, "ORDERS", c.id), c.position != -1);
  }
  EXPECT_EQ(GetRowIndex(base_, "EMPTY", 0), -1);
  EXPECT_EQ(GetRowIndex(base_, "NONE", 1), -1);
  EXPECT_FALSE(RowExists(base_, "NONE", 1));
}

// Counts leave out the ID column and the header row: ORDERS has three cells in a row but COLS=2.
// An empty category answers 0, an unknown one -1.
TEST_F(QueryTest, CountsAndTheirReports) {
  EXPECT_EQ(GetColCount(base_, "ORDERS"), 2);
  EXPECT_EQ(GetRowCount(base_, "ORDERS"), 4);
  EXPECT_EQ(GetRowCount(base_, "EMPTY"), 0);
  EXPECT_EQ(GetColCount(base_, "EMPTY"), 3);
  // This check has to stand before the failing calls, because it proves that successful counts
  // leave no error text.
  EXPECT_TRUE(LastErrorText.empty());
  EXPECT_EQ(GetRowCount(base_, "NONE"), -1);
  EXPECT_EQ(LastReport(), "GetRowCount: Category not found! (NONE)");
  EXPECT_EQ(GetColCount(base_, "NONE2"), -1);
  EXPECT_EQ(LastReport(), "GetColCount: Category not found! (NONE2)");
  EXPECT_NE(ReadFileBytes(base_.LogFN).find("GetColCount: Category not found! (NONE2)\r\n"),
            std::string::npos);
}

// The same key is read once as an ID and once as a row position. Valid positions run from 0, the
// header, to ROWS, so in ORDERS key 4 gives "second one" by position and key 5 gives nothing.
TEST_F(QueryTest, CellsByIdAndByPositionWithArgumentsOutsideTheGrid) {
  struct Case {
    const char* cat;
    std::int32_t col, key;
    std::string byId, byPos;
  };
  const Case cases[] = {
      {"ORDERS", 0, 1, "1", "1"},
      {"ORDERS", 2, 1, "10", "10"},
      {"ORDERS", 0, -3, "-3", ""},         // position -3 is outside
      {"ORDERS", 1, 2, "", "seven"},       // ID 2 does not exist; position 2 is "07"
      {"ORDERS", 0, 0, "", "ID"},
      {"ORDERS", 2, 0, "", "Price"},
      {"ORDERS", 1, 4, "", "second one"},
      {"ORDERS", 3, 1, "", ""},            // column beyond COLS
      {"ORDERS", -1, 1, "", ""},
      {"ORDERS", 1, 5, "", ""},            // position beyond ROWS
      {"ORDERS", 1, 2147483647, "", ""},
      {"EMPTY", 3, 0, "", "c"},
      {"NONE", 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cat) + " " + std::to_string(c.col) + " " + std::to_string(c.key));
    EXPECT_EQ(GetValue(base_, c.cat, c.col, c.key), c.byId);
    EXPECT_EQ(GetValueByPos(base_, c.cat, c.col, c.key), c.byPos);
  }
  // A miss here is silent, even for the unknown category NONE: no error text and no log file,
  // unlike GetRowCount and GetRow.
  EXPECT_TRUE(LastErrorText.empty());
  EXPECT_FALSE(std::filesystem::exists(base_.LogFN));
}

// The buffer takes the size of the row found, ID cell included, so it shrinks from three cells to
// two between the first two calls.
TEST_F(QueryTest, GetRowCopiesTheRowOrReportsAndLeavesTheBuffer) {
  TStringArray row{"keep"};
  ASSERT_TRUE(GetRow(base_, "ORDERS", -3, row));
  EXPECT_EQ(row, (TStringArray{"-3", "minus", "-30"}));
  EXPECT_TRUE(GetRow(base_, "orders", 1, row));
  EXPECT_EQ(row, (TStringArray{"1", "lower"}));

  row = {"keep"};
  EXPECT_FALSE(GetRow(base_, "NONE", 1, row));
  EXPECT_EQ(LastReport(), "GetRow: Category not found! (NONE)");
  EXPECT_FALSE(GetRow(base_, "ORDERS", 0, row));
  EXPECT_EQ(LastReport(), "GetRow: Row ID not found! (0)");
  EXPECT_FALSE(GetRow(base_, "ORDERS", 7, row));
  EXPECT_EQ(LastReport(), "GetRow: Row ID not found! (7)");
  EXPECT_EQ(row, TStringArray{"keep"});

  // With no categories at all, GetRow gives its own report instead of naming the category it was
  // asked for.
  WriteFileBytes(base_.BaseFN, "CATEGORIES=0\r\n");
  ASSERT_TRUE(ReadBase(base_));
  EXPECT_FALSE(GetRow(base_, "ORDERS", 1, row));
  EXPECT_EQ(LastReport(), "GetRow: No categories in base!");
  EXPECT_EQ(row, TStringArray{"keep"});
  EXPECT_EQ(GetValue(base_, "ORDERS", 1, 1), "");
  EXPECT_EQ(GetRowCount(base_, "ORDERS"), -1);
}

// Only the traced text is converted to code page 866; the returned value stays UTF-8. A miss is
// traced as OK with an empty value.
TEST_F(QueryTest, GetValueTraceShowsTheValueInCodePage866) {
  TraceGetValue = true;
  ConsoleEcho = true;
  StdoutCapture out;
  EXPECT_EQ(GetValue(base_, "ORDERS", 1, 1), "\xD0\x81\xD0\xB6\xD0\xB8\xD0\xBA");
  EXPECT_EQ(GetValue(base_, "ORDERS", 1, 99), "");
  const std::string console = out.Take();
  const std::string log = ReadFileBytes(base_.LogFN);
  const char* const bodies[] = {
      "GetValue: BEGIN: CAT=[ORDERS] ColNum=[1] RowID=[1]",
      "GetValue: OK: GetValue=[\xF0\xA6\xA8\xAA]",  // Ёжик: 1251 A8 E6 E8 EA, then 866
      "GetValue: BEGIN: CAT=[ORDERS] ColNum=[1] RowID=[99]",
      "GetValue: OK: GetValue=[]",
  };
  std::size_t at = 0, consoleAt = 0;
  for (const char* body : bodies) {
    // Each search starts where the last one matched, so the lines must appear in this order. The
    // log ends its lines with CR LF, the console with LF alone.
    SCOPED_TRACE(body);
    at = log.find(std::string(" - ") + body + "\r\n", at);
    ASSERT_NE(at, std::string::npos);
    consoleAt = console.find(std::string(" - ") + body + "\n", consoleAt);
    ASSERT_NE(consoleAt, std::string::npos);
  }
  // Two calls with a BEGIN and an OK line each make four lines, so nothing else was logged.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4);
}

}  // namespace
