// The check's count of rows per category, read through a file once: every line end a load
// reads, lines longer and shorter than the scanner's steps, a file cut inside its last row,
// what it reports of a file that is no base, and lines across its buffer's refills.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sbase/SBase2.h"

namespace {

std::string WriteBase(const std::string& name, const std::string& bytes) {
  const std::string path = testing::TempDir() + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

TEST(CountBaseRowsTest, CountsEveryLineEndAndStopsAtACutRow) {
  const std::string longText(70, 'x');
  for (const std::string eol : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(eol == "\r\n" ? "CR LF" : eol == "\n" ? "LF" : "CR");
    std::string base = "CATEGORIES=2" + eol;
    base += "NAME=A" + eol + "LASTID=3" + eol + "COLS=2" + eol + "ROWS=3" + eol;
    base += "ID" + eol + longText + eol + "B" + eol;
    for (int r = 1; r <= 3; ++r) base += std::to_string(r) + eol + longText + eol + eol;
    base += "NAME=B" + eol + "LASTID=0" + eol + "COLS=1" + eol + "ROWS=2" + eol;
    base += "ID" + eol + "name" + eol + "7" + eol + "seven" + eol;
    std::vector<CatRowCount> counts;
    std::string problem;
    // Whole, its last row included.
    const std::string whole = base + "8" + eol + "eight" + eol;
    ASSERT_TRUE(CountBaseRows(WriteBase("count_whole.sdb", whole), counts, problem)) << problem;
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].CatName, "A");
    EXPECT_EQ(counts[0].Rows, 3);
    EXPECT_EQ(counts[1].CatName, "B");
    EXPECT_EQ(counts[1].Rows, 2);
    // The last row's ID line missing.
    EXPECT_FALSE(CountBaseRows(WriteBase("count_cut.sdb", base), counts, problem));
    EXPECT_EQ(problem, "category B ends at row 1 of 2");
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[1].Rows, 1);
  }
}

TEST(CountBaseRowsTest, FilesThatAreNoBaseNameTheirFault) {
  const std::string blockA = "NAME=A\r\nLASTID=1\r\nCOLS=1\r\nROWS=1\r\nID\r\nc\r\n1\r\nv\r\n";
  const struct {
    const char* what;
    std::string bytes;
    std::string problem;  // empty: counted, one category A of one row
  } cases[] = {
      {"empty file", "", "the file is empty"},
      {"0x1A first", "\x1A" "CATEGORIES=0\r\n", "the file is empty"},
      {"no key", "NAME=A\r\n", "no category count on its first line"},
      {"half a byte-order mark", "\xEF\xBB" "CATEGORIES=1\r\n" + blockA, "no category count on its first line"},
      {"count not a number", "CATEGORIES=1x\r\n" + blockA, "no category count on its first line"},
      {"negative count", "CATEGORIES=-1\r\n", "no category count on its first line"},
      {"second category cut in its keys", "CATEGORIES=2\r\n" + blockA + "NAME=B\r\nLASTID=0\r\nCOLS=1\r\n",
       "category 2 has no complete key lines"},
      {"negative columns", "CATEGORIES=1\r\nNAME=A\r\nLASTID=1\r\nCOLS=-1\r\nROWS=0\r\nID\r\n",
       "category 1 has no complete key lines"},
      {"CR line ends, the last a row ID's", "CATEGORIES=1\rNAME=A\rLASTID=1\rCOLS=0\rROWS=1\rID\r1\r", ""},
      {"byte-order mark and keys in any case", "\xEF\xBB\xBF" "categories=1\r\nName=A\r\nLastId=1\r\ncols=1\r\nRows=1\r\nID\r\nc\r\n1\r\nv", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CatRowCount> counts;
    std::string problem;
    const bool counted = CountBaseRows(WriteBase("count_fault.sdb", c.bytes), counts, problem);
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(counted, c.problem.empty());
    if (counted) {
      ASSERT_EQ(counts.size(), 1u);
      EXPECT_EQ(counts[0].CatName, "A");
      EXPECT_EQ(counts[0].Rows, 1);
    }
  }
}

// The file is read a megabyte at a time into a buffer that drops what was read: a category's
// name must survive the refill that its next key lines need.
TEST(CountBaseRowsTest, ANameBeforeARefillKeepsItsText) {
  const std::string head = "CATEGORIES=2\r\nNAME=A\r\nLASTID=1\r\nCOLS=1\r\nROWS=1\r\nID\r\nc\r\n1\r\n";
  const std::string name = "NAME=Second category\r\n";
  const std::size_t refillAt = std::size_t{1} << 20;
  for (std::size_t before = 0; before <= 12; ++before) {
    SCOPED_TRACE("refill " + std::to_string(before) + " bytes after the name's line");
    // The long value's line ends so that the name's line ends `before` bytes ahead of the refill.
    const std::string value(refillAt - before - head.size() - 2 - name.size(), 'v');
    // The refill reads a megabyte more, so the buffer grows and moves.
    const std::string bytes = head + value + "\r\n" + name + "LASTID=0\r\nCOLS=1\r\nROWS=1\r\nID\r\nc\r\n7\r\n" +
                              std::string(refillAt, 'w') + "\r\n";
    std::vector<CatRowCount> counts;
    std::string problem;
    ASSERT_TRUE(CountBaseRows(WriteBase("count_refill.sdb", bytes), counts, problem)) << problem;
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[1].CatName, "Second category");
    EXPECT_EQ(counts[1].Rows, 1);
  }
}

}  // namespace
