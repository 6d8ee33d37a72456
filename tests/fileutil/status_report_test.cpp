/*
 * Pins the text of status lines, which other tests compare whole, and the switch that silences
 * them. ReportStatus is called directly with a routine name, a code and a detail; the other
 * routines are then run under MessagesOff, and IsEmptyParam is checked for both its answer and its
 * line.
 */
#include "fileutil_test_support.h"

namespace {

struct StatusCase {
  const char* routine;
  int code;
  const char* detail;
  const char* line;
};

// Codes are padded to three digits, except 0, which prints OK. Codes 1, 2, 4 and 15 drop the
// detail; the others here add it in brackets. Code 9 has no text of its own, hence the two spaces
// before its bracket.
TEST(ReportStatus, WritesTheExactLineOfEveryKindOfCode) {
  const StatusCase cases[] = {
      {"GenTMPFile", 3, "/work", "SFPSU: GenTMPFile: 003 File or folder doesn't exist (/work).\n"},
      {"SCopyFile", 1, "ignored", "SFPSU: SCopyFile: 001 Empty parameter.\n"},
      {"MakeDirWithSub", 0, "/a/b", "SFPSU: MakeDirWithSub: OK (/a/b).\n"},
      {"X", 2, "d", "SFPSU: X: 002 .\n"},
      {"X", 4, "d", "SFPSU: X: 004 .\n"},
      {"X", 15, "d", "SFPSU: X: 015 .\n"},
      {"X", 9, "d", "SFPSU: X: 009  (d).\n"},
      {"SCopyFile", 5, "p", "SFPSU: SCopyFile: 005 Path is read-only (p).\n"},
      {"SCopyFile", 6, "p", "SFPSU: SCopyFile: 006 File is read-only (p).\n"},
      {"SCopyFile", 7, "p", "SFPSU: SCopyFile: 007 Input and output files are the same (p).\n"},
      {"X", 8, "p", "SFPSU: X: 008 No such a directory (p).\n"},
      {"SCopyFile", 12, "p", "SFPSU: SCopyFile: 012 Can't copy folder (p).\n"},
      {"SCopyFile", 13, "p", "SFPSU: SCopyFile: 013 Can't rewrite folder (p).\n"},
      {"X", 14, "p", "SFPSU: X: 014 Destination path is read-only (p).\n"},
      {"X", 16, "p", "SFPSU: X: 016 No such a disk (p).\n"},
      {"MakeDirWithSub", 17, "p", "SFPSU: MakeDirWithSub: 017 Failed to create directory (p).\n"},
      {"X", 18, "p", "SFPSU: X: 018 No available writable path found (p).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(CapturedStdout([&] { ReportStatus(c.routine, c.code, c.detail); }), c.line);
  }
}

TEST(ReportStatus, SwitchOffSilencesEveryRoutine) {
  TempDir dir;
  std::string out;
  {
    // The inner block turns messages back on before the checks below.
    const MessagesOff quiet;
    out = CapturedStdout([&] {
    ReportStatus("X", 3, "p");
    EXPECT_FALSE(Exists(""));
    EXPECT_EQ(StatOf(dir / "missing"), '-');
    std::string name;
    GenTMPFile(dir / "missing", "tmp", name);
    EXPECT_EQ(SizeOfFD(dir / "missing"), 0);
    MakeDirWithSub(dir / "a/b");
    EXPECT_EQ(SCopyFile(dir / "missing", dir / "x", false, ""), 1);
    WriteFileBytes(dir / "f", "abc");
    // A successful copy must be silent too, and still do its work, which the contents of g prove.
    EXPECT_EQ(SCopyFile(dir / "f", dir / "g", false, ""), 0);
    });
  }
  EXPECT_EQ(out, "");
  EXPECT_EQ(ReadFileBytes(dir / "g"), "abc");
}

TEST(IsEmptyParam, ReportsOnlyTheEmptyValue) {
  bool empty = false;
  EXPECT_EQ(CapturedStdout([&] { empty = IsEmptyParam("", "Exists"); }),
            "SFPSU: Exists: 001 Empty parameter.\n");
  EXPECT_TRUE(empty);
  // A single space counts as a value: nothing is trimmed.
  EXPECT_EQ(CapturedStdout([&] { empty = IsEmptyParam(" ", "Exists"); }), "");
  EXPECT_FALSE(empty);
}

}  // namespace
