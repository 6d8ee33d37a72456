// AddRow and RewriteRow: the IDs AddRow gives, and RewriteRow's change of every row with an ID.
#include "writer_support.h"

#include <utility>

#include "sbase/reserve_rows.h"

namespace {

using Lines = std::vector<std::string>;

// Two rows share ID 1 and both must change. The first value, "5", is not stored: the rows keep the
// ID they were found by.
TEST_F(WritersTest, RewriteRowChangesEveryRowWithTheIdAndLogsOnlyChangedCells) {
  WriteFileBytes(B, BaseText({"CATEGORIES=1", "NAME=C", "LASTID=2", "COLS=2", "ROWS=3", "ID",
                              "a", "b", "1", "x", "y", "2", "p", "q", "1", "x", "z"}));
  ConsoleEcho = true;
  StdoutCapture out;
  ASSERT_TRUE(RewriteRow(Base, "C", 1, {"5", "x", "Ж"}));
  const std::string console = out.Take();
  ConsoleEcho = false;
  EXPECT_EQ(ReadFileBytes(B),
            BaseText({"CATEGORIES=1", "NAME=C", "LASTID=2", "COLS=2", "ROWS=3", "ID", "a", "b",
                      "1", "x", "\xD0\x96", "2", "p", "q", "1", "x", "\xD0\x96"}));
  // The x cells already match and give no line. The same letter is two UTF-8 bytes in the base but
  // the single Windows-1251 byte C6 in the log and on the console.
  const Lines changed = {"Col2: OLD=y / NEW=\xC6", "Col2: OLD=z / NEW=\xC6"};
  Lines log = LogLines(Log());
  // The first and last log lines frame the call, so they are left out of the comparison.
  EXPECT_EQ(Lines(log.begin() + 1, log.end() - 1), changed);
  EXPECT_NE(console.find("Col2: OLD=y / NEW=\xC6\n"), std::string::npos);

  // Equal values: the base is rewritten (a new backup) but no cell line is written.
  const std::string now = ReadFileBytes(B);
  // With the old backup gone, the one found afterwards must come from the next call.
  platform::RemoveFile(Backup());
  ASSERT_TRUE(RewriteRow(Base, "C", 2, {"", "p", "q"}));
  EXPECT_EQ(ReadFileBytes(Backup()), now);
  log = LogLines(Log());
  // BEGIN directly followed by OK shows that no cell line came between.
  EXPECT_EQ(Lines(log.end() - 2, log.end()),
            (Lines{"RewriteRow: BEGIN: CAT=[C] RowID=[2]", "RewriteRow: OK: CAT=[C] RowID=[2]"}));
}

// The search starts at LASTID + 1 and goes up to the first number no row has. With LASTID 1 and
// rows 5 and 2, 2 is taken and 3 is free; the higher 5 does not matter.
TEST_F(WritersTest, AddRowStepsPastIdsInUse) {
  struct Case {
    Lines Ids;
    std::string LastID;
    std::int32_t Expected;
  };
  const std::vector<Case> cases = {
      {{}, "0", 1},
      {{"1"}, "0", 2},           // made by AddCat with one row
      {{"1", "2", "3"}, "1", 4},
      {{"5", "2"}, "1", 3},
      {{"007"}, "6", 8},         // read as an integer, 007 is 7
      {{"9"}, "20", 21},
      {{"-3", "-2"}, "-4", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("LastID " + c.LastID);
    Lines lines = {"CATEGORIES=1", "NAME=C", "LASTID=" + c.LastID, "COLS=1",
                   "ROWS=" + std::to_string(c.Ids.size()), "ID", "v"};
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    for (const auto& id : c.Ids) text += id + "\r\nold\r\n";
    WriteFileBytes(B, text);
    ASSERT_EQ(AddRow(Base, "C", {"", "new"}), c.Expected) << LastErrorText;
    // The ID given also becomes the new LASTID, even when numbers were skipped.
    const std::string id = std::to_string(c.Expected);
    std::string expected = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=" + id, "COLS=1",
                                     "ROWS=" + std::to_string(c.Ids.size() + 1), "ID", "v"});
    // Old IDs are expected exactly as they were written: 007 is compared as 7 but stays 007 in the
    // base.
    for (const auto& old : c.Ids) expected += old + "\r\nold\r\n";
    expected += id + "\r\nnew\r\n";
    EXPECT_EQ(ReadFileBytes(B), expected);
  }
}

// The ID's source given to one call: the row's own ID or the counter, whatever UseRowDataID says,
// which that call leaves as it was.
TEST_F(WritersTest, AddRowTakesTheIdsSourceForOneCall) {
  struct Case {
    bool Switch;
    RowIdFrom IdFrom;
    std::string StoredId;
  };
  const std::vector<Case> cases = {
      {false, RowIdFrom::RowData, "42"},
      {true, RowIdFrom::Counter, "1"},
      {false, RowIdFrom::Counter, "1"},
      {true, RowIdFrom::RowData, "42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Switch ? "UseRowDataID on" : "UseRowDataID off");
    WriteFileBytes(B, BaseText({"CATEGORIES=1", "NAME=C", "LASTID=0", "COLS=1", "ROWS=0", "ID", "v"}));
    UseRowDataID = c.Switch;
    const std::int32_t id = AddRow(Base, "C", {"42", "new"}, c.IdFrom);
    // Noted before the reset below, which would hide a change. The reset comes ahead of the ASSERT
    // so that a failure does not leave the global switch on for later tests.
    const bool switchKept = UseRowDataID == c.Switch;
    UseRowDataID = false;
    // The counter moves on and is returned even when the row stores its own 42: the result is 1
    // and LASTID becomes 1 in all four cases.
    ASSERT_EQ(id, 1) << LastErrorText;
    EXPECT_TRUE(switchKept);
    EXPECT_EQ(ReadFileBytes(B), BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1", "ROWS=1", "ID",
                                          "v", c.StoredId, "new"}));
  }
  WriteFileBytes(B, BaseText({"CATEGORIES=1", "NAME=C", "LASTID=0", "COLS=1", "ROWS=0", "ID", "v"}));
  // An ID taken from the row must be a number; x7 gives -1 and an error naming the category and
  // the value.
  EXPECT_EQ(AddRow(Base, "C", {"x7", "new"}, RowIdFrom::RowData), -1);
  EXPECT_TRUE(LastErrorText.ends_with("AddRow: Invalid RowID value! (C > x7)")) << LastErrorText;
}

// Room made for rows ahead: the rows then go into the columns without a move, and the base
// written is the same as without it. An unknown category is refused.
TEST_F(WritersTest, ReservedRowsArriveWithoutMovingTheColumnsAndChangeNothingWritten) {
  const std::string start = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=0", "COLS=2", "ROWS=0", "ID", "a", "b"});
  // Adds the same 300 rows with or without room made ahead, and returns whether a column's storage
  // moved and the bytes of the finished base.
  const auto addRows = [&](bool reserve) {
    WriteFileBytes(B, start);
    if (!BeginBatch(Base)) {
      // Reported by hand because ASSERT macros return without a value, which a lambda returning a
      // pair cannot do.
      ADD_FAILURE() << LastErrorText;
      return std::make_pair(false, std::string());
    }
    EXPECT_FALSE(ReserveRows(Base, "NONE", 10));
    if (reserve) {
      EXPECT_TRUE(ReserveRows(Base, "C", 300));
    }
    const std::vector<CellColumn>& columns = Base.CatData[static_cast<std::size_t>(GetCatIndex(Base, "C"))].Cells;
    std::vector<const Cell*> before;
    // Addresses are taken after ReserveRows, whose own move is allowed, and before the first
    // AddRow.
    for (const CellColumn& column : columns) before.push_back(column.data());
    for (int i = 0; i < 300; ++i) {
      std::string value = "long value ";
      value += std::to_string(i);
      EXPECT_NE(AddRow(Base, "C", {"", std::to_string(i), value}), -1);
    }
    bool moved = false;
    for (std::size_t c = 0; c < before.size(); ++c) moved |= columns[c].data() != before[c];
    // The batch has to end before the file is read for comparison.
    EXPECT_TRUE(EndBatch(Base));
    return std::make_pair(moved, ReadFileBytes(B));
  };
  const auto [movedWithout, without] = addRows(false);
  const auto [movedWith, with] = addRows(true);
  // Without this the next check would prove little: it shows that 300 rows are enough to force a
  // move when no room was made.
  EXPECT_TRUE(movedWithout);
  EXPECT_FALSE(movedWith);
  EXPECT_EQ(with, without);
}

}  // namespace
