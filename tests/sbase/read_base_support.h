#pragma once
// Helpers of the ReadBase tests: a test that writes the base it loads, bases of one category, and
// the malformed and oversized bases that loads must refuse.
#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

struct OversizedCase;

class ReadBaseTest : public EngineTest {
 protected:
  std::string Write(const std::string& bytes) {
    const std::string path = dir_ / "X.sdb";
    WriteFileBytes(path, bytes);
    return path;
  }

  // Loads an oversized case (struct below) and expects its refusal naming its line; the path of
  // the base it wrote.
  std::string ExpectOversizedRefused(const OversizedCase& c);
};

// The lines of a base: "CATEGORIES=1", one category X with the given counts, then the cells.
inline std::string OneCategory(const std::string& cols, const std::string& rows, const std::string& cells) {
  return "CATEGORIES=1\r\nNAME=X\r\nLASTID=0\r\nCOLS=" + cols + "\r\nROWS=" + rows + "\r\n" + cells;
}

inline std::string Block(const std::string& name) {
  return "NAME=" + name + "\r\nLASTID=1\r\nCOLS=1\r\nROWS=1\r\nID\r\nc\r\n1\r\nv\r\n";
}

struct MalformedCase {
  const char* what;
  std::string bytes;
  std::string tail;  // the end of LastErrorText; "{BASE}" stands for the base's path
  std::int64_t line;  // LineNo after the failure; -1 when the load stops before counting lines
};

// A base whose counts the rest of the file cannot hold, and the end of its refusal ("{BASE}"
// stands for the base's path) with the line it names.
struct OversizedCase {
  std::string Name;
  std::string Bytes;
  std::string Tail;
  std::int64_t Line;
};

inline std::vector<OversizedCase> OversizedCountCases() {
  const std::string filler(2 << 20, 'x');
  const std::string shortLines = [] {
    std::string text;
    for (int r = 1; r <= 300000; ++r) text += "1\r\n";
    return text;
  }();
  return {
      {"categories", "CATEGORIES=2000000\r\n" + OneCategory("0", "1", "ID\r\n1\r\n") + filler,
       "Line 1: Invalid Categories value! Base file closed. ({BASE})", 1},
      {"columns, one long line", "CATEGORIES=1\r\nNAME=X\r\nLASTID=0\r\nCOLS=2000000\r\nROWS=1\r\n" + filler,
       "Line 4: Invalid Cols value! Base file closed. (2000000)", 4},
      {"columns, the header row of the last category cut",
       "CATEGORIES=1\r\nNAME=X\r\nLASTID=0\r\nCOLS=2000000\r\nROWS=0\r\nID\r\n" + filler,
       "Line 4: Invalid Cols value! Base file closed. (2000000)", 4},
      {"columns, later categories need their lines",
       "CATEGORIES=2\r\nNAME=X\r\nLASTID=0\r\nCOLS=3\r\nROWS=0\r\nID\r\n",
       "Line 4: Invalid Cols value! Base file closed. (3)", 4},
      {"rows, short lines", "CATEGORIES=1\r\nNAME=X\r\nLASTID=0\r\nCOLS=0\r\nROWS=2000000\r\nID\r\n" + shortLines,
       "Line 5: Invalid Rows value! Base file closed. (2000000)", 5},
      {"rows, one long line", "CATEGORIES=1\r\nNAME=X\r\nLASTID=0\r\nCOLS=0\r\nROWS=2000000\r\nID\r\n" + filler,
       "Line 7: Invalid RowID value! Base file closed. (" + filler + ")", 7},
  };
}

inline std::string ReadBaseTest::ExpectOversizedRefused(const OversizedCase& c) {
  const std::string path = Write(c.Bytes);
  std::string tail = c.Tail;
  if (const auto at = tail.find("{BASE}"); at != std::string::npos) tail.replace(at, 6, path);
  TBaseRec base;
  InitBase(base, path);
  EXPECT_FALSE(ReadBase(base));
  EXPECT_TRUE(LastErrorText.ends_with(" - ReadBase: " + tail)) << LastErrorText.substr(0, 200);
  EXPECT_EQ(LineNo, c.Line);
  return path;
}
