// Loading a base: malformed files with their exact reports, files that load, the status flags
// and partial content after a failure, the busy case, and every fixture base.

#include <chrono>
#include <filesystem>

#include "fileutil/io_error.h"
#include "tests/common/child_process.h"
#include "tests/common/held_file.h"
#include "sbase/line_reader.h"
#include "sbase/load_state.h"
#include "read_base_support.h"

namespace {

TEST_F(ReadBaseTest, MalformedBasesReportCodeLineAndDetail) {
  const std::string msg20 = ": Categories tag not found! Base file closed.";
  const MalformedCase cases[] = {
      {"empty file", "", "ReadBase: Empty base file! ({BASE})", -1},
      {"0x1A as first byte", "\x1A" "CATEGORIES=0\r\n", "ReadBase: Empty base file! ({BASE})", -1},
      {"three bytes other than a byte-order mark", "xyzCATEGORIES=0\r\n",
       "ReadBase: Line 1" + msg20 + " ({BASE})", 1},
      {"a byte-order mark's first two bytes", "\xEF\xBB" "CATEGORIES=0\r\n",
       "ReadBase: Line 1" + msg20 + " ({BASE})", 1},
      {"empty first line", "\r\nCATEGORIES=0\r\n", "ReadBase: Line 1" + msg20 + " ({BASE})", 1},
      {"category count not a number", "CATEGORIES=1a\r\n",
       "ReadBase: Line 1: Invalid Categories value! Base file closed. ({BASE})", 1},
      {"negative category count", "CATEGORIES=-1\r\n",
       "ReadBase: Line 1: Invalid Categories value! Base file closed. ({BASE})", 1},
      {"category count the file cannot hold", "CATEGORIES=1000\r\n" + Block("A"),
       "ReadBase: Line 1: Invalid Categories value! Base file closed. ({BASE})", 1},
      {"name key missing in the first category", "CATEGORIES=1\r\nNAM=X\r\n",
       "ReadBase: Line 2: CatName tag not found! Base file closed. ({BASE})", 2},
      {"name key missing in the third category",
       "CATEGORIES=3\r\n" + Block("A") + Block("B") + "XNAME=C\r\n",
       "ReadBase: Line 18: CatName tag not found! Base file closed. ({BASE})", 18},
      {"LASTID key missing in the third category",
       "CATEGORIES=3\r\n" + Block("A") + Block("B") + "NAME=C\r\nLAST=1\r\n",
       "ReadBase: Line 19: LastID tag not found! Base file closed. ({BASE})", 19},
      {"COLS key missing", "CATEGORIES=1\r\nNAME=X\r\nLASTID=0\r\nCOL=1\r\n",
       "ReadBase: Line 4: Cols tag not found! Base file closed. ({BASE})", 4},
      {"ROWS key missing (file ends)", "CATEGORIES=1\r\nNAME=X\r\nLASTID=0\r\nCOLS=0\r\n",
       "ReadBase: Line 5: Rows tag not found! Base file closed. ({BASE})", 5},
      {"LASTID not a number", "CATEGORIES=1\r\nNAME=X\r\nLASTID=x\r\n",
       "ReadBase: Line 3: Invalid LastID value! Base file closed. (x)", 3},
      {"COLS with a plus sign", OneCategory("+1", "0", ""),
       "ReadBase: Line 4: Invalid Cols value! Base file closed. (+1)", 4},
      {"negative COLS", OneCategory("-1", "0", "ID\r\n"),
       "ReadBase: Line 4: Invalid Cols value! Base file closed. (-1)", 4},
      {"COLS the file cannot hold", OneCategory("2000000000", "1", "ID\r\n"),
       "ReadBase: Line 4: Invalid Cols value! Base file closed. (2000000000)", 4},
      {"ROWS not a number", OneCategory("1", "abc", ""),
       "ReadBase: Line 5: Invalid Rows value! Base file closed. (abc)", 5},
      {"ROWS beyond 32 bits", OneCategory("1", "2147483648", ""),
       "ReadBase: Line 5: Invalid Rows value! Base file closed. (2147483648)", 5},
      {"negative ROWS", OneCategory("1", "-2", "ID\r\nc\r\n"),
       "ReadBase: Line 5: Invalid Rows value! Base file closed. (-2)", 5},
      {"ROWS the file cannot hold", OneCategory("3", "7", "ID\r\na\r\nb\r\nc\r\n1\r\nx\r\ny\r\nz\r\n"),
       "ReadBase: Line 5: Invalid Rows value! Base file closed. (7)", 5},
      {"row ID abc in a data row", OneCategory("1", "2", "ID\r\nc\r\n1\r\nv\r\nabc\r\nw\r\n"),
       "ReadBase: Line 10: Invalid RowID value! Base file closed. (abc)", 10},
      {"row ID with a blank", OneCategory("1", "1", "ID\r\nc\r\n 1\r\nv\r\n"),
       "ReadBase: Line 8: Invalid RowID value! Base file closed. ( 1)", 8},
      {"file cut before a row ID", OneCategory("1", "2", "ID\r\nc\r\n1\r\nv\r\n"),
       "ReadBase: Line 10: Invalid RowID value! Base file closed.", 10},
      {"0x1A inside a cell", OneCategory("1", "2", "ID\r\nc\r\n1\r\nab\x1A" "cd\r\n2\r\nw\r\n"),
       "ReadBase: Line 10: Invalid RowID value! Base file closed.", 10},
      {"byte-order mark, then a bad row ID",
       "\xEF\xBB\xBF" + OneCategory("0", "1", "ID\r\nx1\r\n"),
       "ReadBase: Line 7: Invalid RowID value! Base file closed. (x1)", 7},
      {"LF line ends, bad COLS", "CATEGORIES=1\nNAME=X\nLASTID=0\nCOLS=z\n",
       "ReadBase: Line 4: Invalid Cols value! Base file closed. (z)", 4},
      {"CR line ends, bad ROWS", "CATEGORIES=1\rNAME=X\rLASTID=0\rCOLS=0\rROWS=q\r",
       "ReadBase: Line 5: Invalid Rows value! Base file closed. (q)", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(c.bytes);
    std::string tail = c.tail;
    if (const auto at = tail.find("{BASE}"); at != std::string::npos) tail.replace(at, 6, path);
    TBaseRec base;
    InitBase(base, path);
    // LineNo is shared by all loads. Presetting it to -1 shows whether this load counted lines at
    // all: the two "Empty base file" cases must leave it alone.
    LineNo = -1;
    EXPECT_FALSE(ReadBase(base));
    // Only the end is compared, because the error text starts with a stamp and the computer name
    // that change from run to run.
    EXPECT_TRUE(LastErrorText.ends_with(" - " + tail)) << LastErrorText;
    EXPECT_EQ(LineNo, c.line);
    // NotRead means that the file was opened but its content was refused; a base that can't be
    // opened stays NotOpened.
    EXPECT_EQ(LoadStateOf(base), LoadState::NotRead);
  }
}

// The col and row here are positions, not IDs, so a case can also look at the header row or at an
// empty cell. With no categories they go unused.
struct LoadingCase {
  const char* what;
  std::string bytes;
  std::int32_t categories;
  std::int32_t col, row;  // a cell of the first category (when there is one)
  std::string value;
};

// A file may end inside its last row: in the cut case row 2 has "q" in column 1 and empty text in
// columns 2 and 3. The header's first cell may be any text, since only data rows need a numeric
// ID. In the mixed case ROWS=1 ends with the first CR, so the second CR makes an empty line, which
// becomes the header cell at 0, 0.
TEST_F(ReadBaseTest, WellFormedVariantsLoad) {
  const LoadingCase cases[] = {
      {"empty base", "CATEGORIES=0", 0, 0, 0, ""},
      {"empty base with lines after it", "CATEGORIES=0\r\ngarbage\r\nNAME=\r\n", 0, 0, 0, ""},
      {"byte-order mark", "\xEF\xBB\xBF" + OneCategory("1", "1", "ID\r\nc\r\n5\r\nv\r\n"), 1, 1, 1, "v"},
      {"byte-order mark before a lower-case key", "\xEF\xBB\xBF" "categories=0\r\n", 0, 0, 0, ""},
      {"lower-case first key", "categories=0\r\n", 0, 0, 0, ""},
      {"LF line ends", "CATEGORIES=1\nNAME=X\nLASTID=0\nCOLS=1\nROWS=1\nID\nc\n5\nv\n", 1, 1, 1, "v"},
      {"CR line ends", "CATEGORIES=1\rNAME=X\rLASTID=0\rCOLS=1\rROWS=1\rID\rc\r5\rv", 1, 1, 1, "v"},
      {"mixed line ends", "CATEGORIES=1\nNAME=X\rLASTID=0\r\nCOLS=1\nROWS=1\r\rc\n5\r\nv", 1, 0, 0, ""},
      {"block keys in mixed case", "CATEGORIES=1\r\nName=X\r\nLastId=0\r\ncols=1\r\nRows=1\r\nID\r\nc\r\n5\r\nv\r\n",
       1, 1, 1, "v"},
      {"row ID abc in the header", OneCategory("1", "1", "abc\r\nc\r\n-3\r\nv\r\n"), 1, 0, 0, "abc"},
      {"file cut inside the last row", OneCategory("3", "2", "ID\r\na\r\nb\r\nc\r\n1\r\nx\r\ny\r\nz\r\n2\r\nq"),
       1, 1, 2, "q"},
      {"cut inside the last row: missing cell", OneCategory("3", "2", "ID\r\na\r\nb\r\nc\r\n1\r\nx\r\ny\r\nz\r\n2\r\nq"),
       1, 3, 2, ""},
      {"0x1A after the last row", OneCategory("1", "1", "ID\r\nc\r\n5\r\nv\x1A\r\nrest"), 1, 1, 1, "v"},
      {"no columns and no rows", OneCategory("0", "0", "ID\r\n"), 1, 0, 0, "ID"},
      {"no columns, header at the file's end", OneCategory("0", "0", ""), 1, 0, 0, ""},
      {"header row at the file's end lacks its last cell", OneCategory("2", "0", "ID\r\na"), 1, 2, 0, ""},
      {"a value across many reads", OneCategory("1", "2", "ID\r\nc\r\n5\r\n" + std::string(3 << 20, 'v') + "\r\n6\r\nw\r\n"),
       1, 1, 2, "w"},
      {"extreme whole numbers", "CATEGORIES=1\r\nNAME=X\r\nLASTID=-2147483648\r\nCOLS=0\r\nROWS=1\r\nID\r\n2147483647\r\n",
       1, 0, 1, "2147483647"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TBaseRec base;
    InitBase(base, Write(c.bytes));
    // A failed load ends the whole test here, because the checks below index CatData[1], which may
    // not exist then.
    ASSERT_TRUE(ReadBase(base)) << LastErrorText;
    EXPECT_EQ(base.Categories, c.categories);
    EXPECT_EQ(LoadStateOf(base), LoadState::Loaded);
    // Categories are numbered from 1, so the first one is CatData[1]. With no categories there is
    // no cell to compare.
    if (c.categories > 0) {
      EXPECT_EQ(base.CatData[1].CatName, "X");
      EXPECT_EQ(GetValueByPos(base, "X", c.col, c.row), c.value);
    }
  }
}

// The file is read in chunks: line ends split between two reads, a line longer than several
// reads, and 0x1A in a later read must give the same cells as anywhere else.
TEST_F(ReadBaseTest, LinesAcrossReadChunksLoadWhole) {
  // These eight lines end with the first row's ID, so the text that follows them is that row's
  // only value.
  const std::string head = "CATEGORIES=1\r\nNAME=X\r\nLASTID=0\r\nCOLS=1\r\nROWS=3\r\nID\r\nc\r\n1\r\n";
  const std::string longCell(3 * LineReadChunk + 5, 'y');
  for (const std::string eol : {"\r\n", "\n", "\r"}) {
    // The text before the first value's line end is LineReadChunk - 1 + shift bytes long. At shift
    // 0 a CR LF is split, with CR the last byte of one read and LF the first of the next; counting
    // the two as separate line ends would add an empty cell and move the later ones. The other
    // shifts put the line end just before or after the boundary.
    for (int shift = -2; shift <= 2; ++shift) {
      SCOPED_TRACE(std::to_string(eol.size()) + " byte line end, shift " + std::to_string(shift));
      // The first value's line end starts at the last byte of the first read, give or take.
      const std::string first(LineReadChunk - 1 + shift - head.size(), 'a');
      // The 0x1A after "z" ends the data. The run of CR bytes behind it would count as thousands
      // of empty lines if the reader went on past that byte.
      const std::string bytes = head + first + eol + "2" + eol + longCell + eol + "3" + eol +
                                "z\x1A" + std::string(LineReadChunk, '\r');
      TBaseRec base;
      InitBase(base, Write(bytes));
      ASSERT_TRUE(ReadBase(base)) << LastErrorText;
      EXPECT_EQ(GetValue(base, "X", 1, 1), first);
      EXPECT_EQ(GetValue(base, "X", 1, 2), longCell);
      EXPECT_EQ(GetValue(base, "X", 1, 3), "z");
      // The head has 8 lines, and five more follow: the first value, "2", the long cell, "3" and
      // "z". A split CR LF counted twice, or lines counted after 0x1A, would give a larger number.
      EXPECT_EQ(LineNo, 13);
    }
  }
}

// Counts that the rest of the file cannot hold are refused, naming their line.
TEST_F(ReadBaseTest, CountsTheFileCannotHoldAreRefused) {
  // The helper compares the report and LineNo without stopping the test, so a failing case still
  // lets the remaining ones run. The path it returns is of no use here.
  for (const OversizedCase& c : OversizedCountCases()) {
    SCOPED_TRACE(c.Name);
    ExpectOversizedRefused(c);
  }
}

// The key is matched without regard to case, and the name is all that follows the first "=", with
// later "=" signs, blanks and letter case kept. An empty name is valid.
TEST_F(ReadBaseTest, NameLineKeepsEverythingAfterTheKey) {
  TBaseRec base;
  InitBase(base, Write("CATEGORIES=2\r\nname=a=B c\r\nLASTID=7\r\nCOLS=0\r\nROWS=0\r\nID\r\n"
                       "NAME=\r\nLASTID=0\r\nCOLS=0\r\nROWS=0\r\nID\r\n"));
  ASSERT_TRUE(ReadBase(base));
  // Two categories give three entries, because entry 0 is not used for a category.
  ASSERT_EQ(base.CatData.size(), 3u);
  EXPECT_EQ(base.CatData[1].CatName, "a=B c");
  EXPECT_EQ(base.CatData[1].LastID, 7);
  EXPECT_EQ(base.CatData[2].CatName, "");
  // One CATEGORIES line and two categories of five lines each make 11.
  EXPECT_EQ(LineNo, 11);
}

// Categories and the size of CatData are set from the first line, before the blocks are read, so
// after a failure they say what the file announced, not how much was loaded. Code that walks the
// categories after a failed load meets empty entries.
TEST_F(ReadBaseTest, FailureInTheThirdCategoryKeepsTheFirstTwo) {
  TBaseRec base;
  InitBase(base, Write("CATEGORIES=3\r\n" + Block("A") + Block("B") + "NAME=C\r\nLASTID=1\r\nCOLS=z\r\n"));
  EXPECT_FALSE(ReadBase(base));
  EXPECT_EQ(base.Categories, 3);
  ASSERT_EQ(base.CatData.size(), 4u);
  EXPECT_EQ(base.CatData[1].CatName, "A");
  EXPECT_EQ(base.CatData[2].CatName, "B");
  // The categories read before the failure can still be queried, although ReadBase returned false.
  EXPECT_EQ(GetValue(base, "B", 1, 1), "v");
  EXPECT_EQ(base.CatData[3].CatName, "");  // not stored: its COLS line failed
  EXPECT_FALSE(CatExists(base, "C"));
}

// The first load leaves a grid of two columns and two rows. The second stores the new name and
// counts, resizes the grid to one column and four rows, and fills it row by row until the ID on
// row 2 fails.
TEST_F(ReadBaseTest, BadRowIdLeavesTheFailingCategoryHalfOverwritten) {
  TBaseRec base;
  InitBase(base, Write(OneCategory("2", "2", "ID\r\np\r\nq\r\n1\r\no11\r\no21\r\n2\r\no12\r\no22\r\n")));
  ASSERT_TRUE(ReadBase(base));
  // Now one column less, two rows more; row 2's ID is bad.
  WriteFileBytes(base.BaseFN, "CATEGORIES=1\r\nNAME=Y\r\nLASTID=9\r\nCOLS=1\r\nROWS=4\r\n"
                              "ID\r\nnp\r\n1\r\nn11\r\nbad\r\nn12\r\n3\r\nn13\r\n4\r\nn14\r\n");
  EXPECT_FALSE(ReadBase(base));
  // The first load, partly overwritten: a failure rolls nothing back.
  EXPECT_EQ(LoadStateOf(base), LoadState::ReloadNotRead);
  // The failed load has already replaced the category's name, last ID and counts, so they describe
  // the new file while part of the cells still comes from the old one.
  const CatDataRec& cat = base.CatData[1];
  EXPECT_EQ(cat.CatName, "Y");
  EXPECT_EQ(cat.LastID, 9);
  EXPECT_EQ(cat.Cols, 1);
  EXPECT_EQ(cat.Rows, 4);
  // Sizes include the ID column and the header row: COLS=1 gives 2 columns, ROWS=4 gives 5 cells
  // in each. The checks are fatal because the lines below index into the grid.
  ASSERT_EQ(cat.Cells.size(), 2u);
  for (const auto& column : cat.Cells) ASSERT_EQ(column.size(), 5u);
  EXPECT_EQ(cat.Cells[1][0], "np");
  EXPECT_EQ(cat.Cells[1][1], "n11");
  // The ID's text is stored before it is checked, so the refused "bad" stays in the grid. The rest
  // of its row is not read, which is why column 1 still holds the old "o12".
  EXPECT_EQ(cat.Cells[0][2], "bad");
  EXPECT_EQ(cat.Cells[1][2], "o12");  // not read yet: the old grid's cell
  EXPECT_EQ(cat.Cells[0][3], "");     // beyond the old grid
  EXPECT_EQ(GetValueByPos(base, "Y", 2, 1), "");  // the dropped column is gone
}

// A base without categories loads successfully and sets the count to 0, but CatData keeps its two
// entries. Lookups are bounded by Categories, so "A" is no longer found; a loop over
// CatData.size() would still meet it.
TEST_F(ReadBaseTest, ZeroCategoriesLeaveTheOldCategoriesUntouched) {
  TBaseRec base;
  InitBase(base, Write("CATEGORIES=1\r\n" + Block("A")));
  ASSERT_TRUE(ReadBase(base));
  WriteFileBytes(base.BaseFN, "CATEGORIES=0\r\n");
  ASSERT_TRUE(ReadBase(base));
  EXPECT_EQ(base.Categories, 0);
  EXPECT_EQ(base.CatData.size(), 2u);
  EXPECT_FALSE(CatExists(base, "A"));
}

// A reload reuses the record, so everything the smaller base lacks must go: column "b", the second
// row, and the tail of the long text that "short" replaces.
TEST_F(ReadBaseTest, ReloadOverLargerGridGivesTheNewBaseExactly) {
  TBaseRec base;
  InitBase(base, Write(OneCategory("2", "2", "ID\r\na\r\nb\r\n1\r\nlong cell value here, beyond SSO\r\nq\r\n2\r\nr\r\ns\r\n")));
  ASSERT_TRUE(ReadBase(base));
  WriteFileBytes(base.BaseFN, OneCategory("1", "1", "ID\r\na\r\n7\r\nshort\r\n"));
  ASSERT_TRUE(ReadBase(base));
  const CatDataRec& cat = base.CatData[1];
  // Grid lists the cells column by column, each starting with its header cell, so {"ID", "7"} is
  // the ID column and not a row.
  EXPECT_EQ(Grid(cat), (std::vector<std::vector<std::string>>{{"ID", "7"}, {"a", "short"}}));
}

// A name that no wait would change fails at once with the system's reason, never as busy.
TEST_F(ReadBaseTest, AFolderFailsAtOnceWithItsReason) {
  const std::string folder = dir_ / "folder.sdb";
  ASSERT_EQ(platform::MakeFolder(folder), 0);
  TBaseRec base;
  InitBase(base, folder);
  // The counter has to exist before the load whose pauses it counts. Zero pauses show that
  // ReadBase did not try again, as it does for a locked base.
  CountedPauses pauses;
  EXPECT_FALSE(ReadBase(base));
  EXPECT_EQ(pauses.Count(), 0);
  EXPECT_TRUE(LastErrorText.ends_with(" - ReadBase: Base opening error! (" + folder + "): Is a directory"))
      << LastErrorText;
}

// Neither an empty name nor a missing file gets as far as opening, so the state is NotOpened
// rather than the NotRead of a refused file.
TEST_F(ReadBaseTest, NoNameMissingFileAndFolderStopBeforeReading) {
  TBaseRec base;
  InitBase(base, "");
  EXPECT_FALSE(ReadBase(base));
  EXPECT_TRUE(LastErrorText.ends_with(" - ReadBase: Specify base name!"));
  EXPECT_EQ(LoadStateOf(base), LoadState::NotOpened);

  const std::string missing = dir_ / "none.sdb";
  InitBase(base, missing);
  EXPECT_FALSE(ReadBase(base));
  EXPECT_TRUE(LastErrorText.ends_with("ReadBase: Base file not found! (" + missing + ")"));
  EXPECT_EQ(LoadStateOf(base), LoadState::NotOpened);
}

// An exclusive lock held elsewhere makes ReadBase pause and try again; after five pauses it gives
// up, reports the base as busy and leaves it NotOpened. The file itself is well formed, so the
// lock is the only reason for the failure.
TEST_F(ReadBaseTest, BaseLockedExclusivelyElsewhereIsBusyAfterFiveTries) {
  const std::string path = Write("CATEGORIES=0\r\n");
  // Another open file description holding an exclusive lock stands for another process's save.
  platform::File holder = HeldFile(path, platform::LockKind::Exclusive);
  // Without the lock really held, the load below would simply succeed, so the test stops here if
  // it could not be taken.
  ASSERT_TRUE(holder.Valid());
  LogReadBase = true;  // even then, code 40 stays out of the log
  {
    TBaseRec base;
    InitBase(base, path);
    CountedPauses pauses;
    EXPECT_FALSE(ReadBase(base));
    EXPECT_EQ(pauses.Count(), 5);
    EXPECT_TRUE(LastErrorText.ends_with(" - ReadBase: BASE IS BUSY! (" + path + ")"));
    EXPECT_EQ(LoadStateOf(base), LoadState::NotOpened);
    const std::string log = ReadFileBytes(base.LogFN);
    // The BEGIN line proves that logging was on, so the missing BUSY line below means that this
    // report is held back, not that nothing was logged.
    EXPECT_NE(log.find("ReadBase: BEGIN: " + path), std::string::npos);
    EXPECT_EQ(log.find("BUSY"), std::string::npos);
  }
  // A shared holder (another reader) does not block a load.
  holder.Reset();
  // The exclusive lock must be given back first, because a shared lock can't be granted beside it.
  const platform::File reader = HeldFile(path, platform::LockKind::Shared);
  ASSERT_TRUE(reader.Valid());
  TBaseRec base;
  InitBase(base, path);
  EXPECT_TRUE(ReadBase(base)) << LastErrorText;
}

// What a plain reader sees of one category.
struct ReferenceCategory {
  // The fields mirror those of CatDataRec that the fixture test compares. Cells is indexed by
  // column, then row, with the IDs in column 0 and the header in row 0.
  std::string CatName;
  std::int32_t LastID = 0, Cols = 0, Rows = 0;
  std::vector<std::vector<std::string>> Cells;
};

// A plain reader for well-formed CR LF bases, to check the loader against.
std::vector<ReferenceCategory> ReferenceParse(const std::string& bytes) {
  // Each step goes on two bytes after the CR LF it found, so the last line must end with CR LF
  // too.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", at);
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  std::size_t i = 0;
  // The numbers given to substr are the lengths of the keys: 11 for "CATEGORIES=", 7 for
  // "LASTID=", 5 for "NAME=", "COLS=" and "ROWS=". The keys themselves are not checked.
  const int count = std::stoi(lines[i++].substr(11));
  // An empty entry at 0 lets the result use the same numbers from 1 as CatData.
  std::vector<ReferenceCategory> cats(1);
  for (int k = 0; k < count; ++k) {
    ReferenceCategory cat;
    cat.CatName = lines[i++].substr(5);
    cat.LastID = std::stoi(lines[i++].substr(7));
    cat.Cols = std::stoi(lines[i++].substr(5));
    cat.Rows = std::stoi(lines[i++].substr(5));
    cat.Cells.assign(cat.Cols + 1, std::vector<std::string>(cat.Rows + 1));
    // The file holds the grid row by row, header first, with the ID leading each row, while Cells
    // is indexed by column first. Both loops include their upper bound because the counts leave
    // out the header row and the ID column.
    for (int r = 0; r <= cat.Rows; ++r)
      for (int c = 0; c <= cat.Cols; ++c) cat.Cells[c][r] = lines[i++];
    cats.push_back(std::move(cat));
  }
  // Lines left over would mean that the counts and the cells of the fixture do not agree.
  EXPECT_EQ(i, lines.size());
  return cats;
}

// Each fixture is read twice, by ReadBase and by the independent ReferenceParse, and the two
// results must agree in names, last IDs, counts and every cell.
TEST_F(ReadBaseTest, EveryFixtureBaseLoadsAsTheFileSays) {
  std::vector<std::string> folders{LARGE_FIXTURE_DIR};
  for (const auto& entry : std::filesystem::directory_iterator(FIXTURES_DIR))
    folders.push_back(entry.path().string());
  int seen = 0;
  for (const std::string& folder : folders) {
    const std::string path = folder + "/KXBase.sdb.expected";
    // Entries without this file are passed over silently, so the total checked after the loop is
    // what notices a fixture that has gone missing. Adding or removing one means changing that
    // total.
    if (!std::filesystem::exists(path)) continue;
    SCOPED_TRACE(path);
    ++seen;
    TBaseRec base;
    InitBase(base, path);
    ASSERT_TRUE(ReadBase(base)) << LastErrorText;
    const auto expected = ReferenceParse(ReadFileBytes(path));
    // The reference has one entry more than there are categories, its unused entry 0. A mismatch
    // stops the test, since the loop below indexes both lists.
    ASSERT_EQ(base.Categories + 1, static_cast<std::int32_t>(expected.size()));
    for (std::int32_t i = 1; i <= base.Categories; ++i) {
      const CatDataRec& got = base.CatData[i];
      EXPECT_EQ(got.CatName, expected[i].CatName);
      EXPECT_EQ(got.LastID, expected[i].LastID);
      // The counts are asked for by name, which also tests the lookup; a name used twice in one
      // base would be answered by its first category.
      EXPECT_EQ(GetColCount(base, got.CatName), expected[i].Cols);
      EXPECT_EQ(GetRowCount(base, got.CatName), expected[i].Rows);
      // Comparing inside EXPECT_TRUE makes a failure print the category's name instead of two
      // whole grids.
      EXPECT_TRUE(Grid(got) == expected[i].Cells) << got.CatName;
    }
  }
  EXPECT_EQ(seen, 9);

  // A few facts of the large base, as its file states them.
  TBaseRec large;
  InitBase(large, std::string(LARGE_FIXTURE_DIR) + "/KXBase.sdb.expected");
  ASSERT_TRUE(ReadBase(large));
  // LineNo belongs to the latest load, so it must be read before another base is loaded. ORDERS
  // alone accounts for (10000 + 1) * (17 + 1) = 180018 of these lines.
  EXPECT_EQ(LineNo, 338040);
  EXPECT_EQ(large.Categories, 18);
  EXPECT_EQ(GetCatIndex(large, "ORDERS"), 7);
  EXPECT_EQ(GetColCount(large, "ORDERS"), 17);
  EXPECT_EQ(GetRowCount(large, "ORDERS"), 10000);
  EXPECT_EQ(GetValue(large, "ORDERS", 1, 1), "1001");
  EXPECT_EQ(GetValue(large, "ORDERS", 2, 1), "10.01.2012");
  EXPECT_EQ(GetValue(large, "FIRMS", 1, 1), "Samsung");
  EXPECT_EQ(large.CatData[6].LastID, 3280);
  EXPECT_EQ(GetRowCount(large, "CLIENTS"), 3000);
  EXPECT_EQ(GetRowCount(large, "CONTRACTORS"), 0);
}

}  // namespace
