// Saves on Windows: files that other programs hold open (the busy marker, the base), and a
// temporary file with a second name, which Windows does not let the save replace.
#include "save_sequence_support.h"
#include "writer_windows_support.h"

namespace {

// A marker that another program holds without letting others delete it is a live owner's:
// each of the five attempts fails, and nothing is touched or logged. Once that program is gone
// the marker is stale, and the next change removes it.
TEST_F(SaveProtocolTest, MarkerHeldByAnotherProgramMakesTheSaveFailBusy) {
  WriteFileBytes(B, Start);
  ASSERT_EQ(AddRow(Base, "C", {"", "new"}), 2);  // a backup, a temporary file and a log exist
  WriteFileBytes(B + "_BUSY", "OTHERPC\r\n");
  OtherProgramHolding holder(B + "_BUSY", dir_ / "holder");
  ASSERT_TRUE(holder.Holds());

  ExpectBusyAndNothingTouched();
  EXPECT_EQ(ReadFileBytes(B + "_BUSY"), "OTHERPC\r\n");

  holder.Kill();
  CountedPauses pauses;
  EXPECT_EQ(AddRow(Base, "C", {"", "other"}), 3) << LastErrorText;
  EXPECT_EQ(pauses.Count(), 1);
  EXPECT_FALSE(Exists(B + "_BUSY"));
}

// A program reading the base holds it open, and Windows replaces no file that is open: the
// replace is tried five times, 500 ms apart, then the change fails with the reason. The base
// stays whole (the backup is already the new one), the new base is removed, the marker is
// released, and the handle shows the base as it stayed. Once the reader is gone the change
// goes through.
TEST_F(SaveProtocolTest, AReaderHoldingTheBaseMakesTheReplaceFailWithItsReason) {
  WriteFileBytes(B, Start);
  WriteFileBytes(Backup(), "old backup");
  OtherProgramHolding reader(B, dir_ / "reader");
  ASSERT_TRUE(reader.Holds());
  {
    CountedPauses pauses;
    EXPECT_FALSE(RewriteRow(Base, "C", 1, {"", "new"}));
    EXPECT_EQ(pauses.Count(), 5);
  }
  const std::string failure = "RewriteRow: Base rewrite error! (" + B + "): " + B + ": ";
  EXPECT_TRUE(LastError().starts_with(failure)) << LastError();
  EXPECT_GT(LastError().size(), failure.size()) << "the system's reason";
  EXPECT_EQ(LogLines(Log()).back(), LastError());
  EXPECT_EQ(ReadFileBytes(B), Start);
  EXPECT_EQ(ReadFileBytes(Backup()), Start);
  EXPECT_FALSE(Exists(B + "_NEW"));
  EXPECT_FALSE(Exists(B + "_BUSY"));
  EXPECT_EQ(GetValue(Base, "C", 1, 1), "old");

  reader.Kill();
  EXPECT_TRUE(RewriteRow(Base, "C", 1, {"", "new"})) << LastErrorText;
  EXPECT_EQ(GetValue(Base, "C", 1, 1), "new");
  EXPECT_NE(ReadFileBytes(B).find("\r\nnew\r\n"), std::string::npos);
}

// A temporary file with a second name (a hard link planted there) is never written through.
// Windows does not let the save put a new file in place of the one it holds, so the save fails
// with the reason: the base and the file behind the second name stay as they were, the marker
// is released.
TEST_F(SideLinkTest, ATemporaryFileWithASecondNameFailsTheSave) {
  const LinkCase cases[] = {
      {"temporary file", {Temp()}, false, 2},
      {"new temporary file", {Temp(), Temp() + "_NEW"}, false, 2},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Plant(c);
    std::string console;
    EXPECT_EQ(AddOne(console), -1);
    const std::string failure =
        "AddRow: TempFN rewrite error! (" + Temp() + "): " + Temp() + "_NEW: ";
    EXPECT_TRUE(LastError().starts_with(failure)) << LastError();
    EXPECT_EQ(ReadFileBytes(Victim()), "precious");
    EXPECT_EQ(ReadFileBytes(B), Start);
    // No new temporary file is left; a planted name there is the victim's own, which stays
    // (no name of a file that the save holds open can be removed).
    EXPECT_EQ(Exists(Temp() + "_NEW"), c.At.size() == 2);
    EXPECT_EQ(NamesOf(Victim()), c.At.size() + 1);
    EXPECT_FALSE(Exists(B + "_BUSY"));
  }
}

}  // namespace
