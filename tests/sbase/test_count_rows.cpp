// The check's count of rows per category, read through a file once: every line end a load
// reads, lines longer and shorter than the scanner's steps, and a file cut inside its last row.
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

}  // namespace
