#pragma once
// The fixtures of the save sequence's tests, in the portable and the platform's own file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fileutil/open_file_facts.h"
#include "platform/file.h"
#include "tests/common/output_capture.h"

#include "writer_support.h"

class SaveProtocolTest : public WriterTest {
 protected:
  const std::string Start = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1", "ROWS=1",
                                      "ID", "name", "1", "old"});
  const std::string WithRow2 = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=2", "COLS=1",
                                         "ROWS=2", "ID", "name", "1", "old", "2", "new"});

  // A row added while another process holds the marker: "BASE IS BUSY!" after five tries, and
  // the base, the backup, the temporary file and the log as they were.
  void ExpectBusyAndNothingTouched() {
    const std::string base = ReadFileBytes(B), backup = ReadFileBytes(Backup()),
                      temp = ReadFileBytes(Temp()), log = ReadFileBytes(Log());
    {
      CountedPauses pauses;
      EXPECT_EQ(AddRow(Base, "C", {"", "other"}), -1);
      EXPECT_EQ(pauses.Count(), 5);
    }
    EXPECT_EQ(LastError(), "AddRow: BASE IS BUSY! (" + B + ")");
    EXPECT_EQ(ReadFileBytes(B), base);
    EXPECT_EQ(ReadFileBytes(Backup()), backup);
    EXPECT_EQ(ReadFileBytes(Temp()), temp);
    EXPECT_EQ(ReadFileBytes(Log()), log);
  }
};

inline const std::string StartBase =
    BaseText({"CATEGORIES=3",
              "NAME=A", "LASTID=2", "COLS=2", "ROWS=4", "ID", "a1", "a2",
              "1", "x", "y", "007", "p", "q", "1", "x2", "y2", "5", "m", "n",
              "NAME=B", "LASTID=0", "COLS=1", "ROWS=0", "ID", "b1",
              "NAME=E", "LASTID=0", "COLS=0", "ROWS=0", "ID"});

class BatchTest : public WriterTest {
 protected:
  // A second base in its own folder, for comparisons.
  std::string Other() const { return dir_ / "other/b"; }
};

class ConcurrencyTest : public WriterTest {};

// Hard links planted at the side files of a save: a victim file gets the names, one row is
// added, and the victim never changes.
class SideLinkTest : public WriterTest {
 protected:
  struct LinkCase {
    std::string Name;
    std::vector<std::string> At;  // the names the victim gets
    bool LinesLost;
    std::uintmax_t NamesAfter;  // the victim's names after the save: the names replaced are gone
  };

  void SetUp() override {
    WriterTest::SetUp();
    std::filesystem::create_directories(platform::PathFromUtf8(dir_ / "app/Ubrel/SBASE"));
  }
  std::string Fallback() const { return dir_ / (std::string(TestComputer) + "_b_base.log"); }
  std::string Victim() const { return dir_ / "victim"; }
  // How many names the file has (std::filesystem's count is always 1 with mingw's run-time).
  static std::uint64_t NamesOf(const std::string& Path) {
    return NameCount(platform::File::Open(Path, platform::File::Mode::Read, platform::File::Share::All));
  }

  // The base at Start, the victim linked at the case's names, the handle fresh; the side files
  // of an earlier case removed.
  void Plant(const LinkCase& c) {
    for (const std::string& side : {Backup(), Backup() + "_NEW", B + "_NEW", B + "_BUSY", Temp(),
                                    Temp() + "_NEW", Log(), Fallback()})
      platform::RemoveFile(side);
    WriteFileBytes(B, Start);
    WriteFileBytes(Victim(), "precious");  // writable: only the rule keeps it as it is
    for (const std::string& at : c.At) ASSERT_EQ(HardLink(Victim(), at), 0) << at;
    InitBase(Base, B);
  }

  // One row added; its result, and what it wrote to standard output.
  std::int32_t AddOne(std::string& Console) {
    StdoutCapture out;  // a failure inside would be captured too: checked after it
    const std::int32_t added = AddRow(Base, "C", {"", "new"});
    Console = out.Take();
    return added;
  }

  // The case saved: the victim unchanged, every side file as a save leaves it.
  void SaveWithLinks(const LinkCase& c) {
    SCOPED_TRACE(c.Name);
    Plant(c);
    std::string console;
    ASSERT_EQ(AddOne(console), 2) << LastErrorText << "\n" << console;
    EXPECT_EQ(ReadFileBytes(Victim()), "precious");
    EXPECT_EQ(NamesOf(Victim()), c.NamesAfter);
    EXPECT_EQ(ReadFileBytes(B), Saved);
    EXPECT_EQ(ReadFileBytes(Backup()), Start);
    EXPECT_EQ(ReadFileBytes(Temp()), Saved);
    EXPECT_EQ(NamesOf(Temp()), 1u);
    EXPECT_FALSE(Exists(Temp() + "_NEW"));
    EXPECT_FALSE(Exists(B + "_BUSY"));
    if (c.Name == "log") {
      EXPECT_NE(ReadFileBytes(Fallback()).find("AddRow: OK: "), std::string::npos);
    }
    EXPECT_EQ(Base.LogLinesLost > 0, c.LinesLost);
    EXPECT_EQ(console.find("LogFileWrite: APPEND error!") != std::string::npos, c.LinesLost)
        << console;
  }

  const std::string Start = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1", "ROWS=1",
                                      "ID", "name", "1", "old"});
  const std::string Saved = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=2", "COLS=1", "ROWS=2",
                                      "ID", "name", "1", "old", "2", "new"});
};
