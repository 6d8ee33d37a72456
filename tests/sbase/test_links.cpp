// Bases named through symbolic links: the handle names the file at the end of the link, so a
// save changes that file where it lies, with its marker, backup and log beside it, and leaves
// the link a link.
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "tests/common/scoped_working_folder.h"
#include "writer_support.h"

namespace {

namespace fs = std::filesystem;

class LinkTest : public WriterTest {
 protected:
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0) << name;
  }
  static bool IsLink(const std::string& path) { return fs::is_symlink(fs::symlink_status(path)); }
};

TEST_F(LinkTest, InitBaseNamesTheFileAtTheEndOfTheLinks) {
  fs::create_directories(dir_ / "data");
  fs::create_directories(dir_ / "view");
  WriteFileBytes(dir_ / "data/real", "CATEGORIES=0\r\n");
  Link("../data/real", dir_ / "view/rel");           // relative: from the link's folder
  Link(dir_ / "data/real", dir_ / "view/abs");       // absolute
  Link("rel", dir_ / "view/chain");                  // a link to a link
  Link("../data/missing", dir_ / "view/dangling");   // its target need not exist yet
  const std::string plain = dir_ / "data/real";
  struct Case {
    std::string Name, BaseFN;
  };
  const std::vector<Case> cases = {
      {plain, plain},
      {dir_ / "nothing", dir_ / "nothing"},
      {dir_ / "view/rel", dir_ / "view/../data/real"},
      {dir_ / "view/abs", plain},
      {dir_ / "view/chain", dir_ / "view/../data/real"},
      {dir_ / "view/dangling", dir_ / "view/../data/missing"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBaseRec base;
    InitBase(base, c.Name);
    EXPECT_EQ(base.BaseFN, c.BaseFN);
    EXPECT_EQ(base.LogFN, c.BaseFN + "_base.log");
  }

  // A link without a folder part counts from the working folder.
  TBaseRec base;
  {
    const ScopedWorkingFolder working(dir_ / "view");
    InitBase(base, "rel");
  }
  EXPECT_EQ(base.BaseFN, "../data/real");
}

// Saves and a batch through a link: the target takes every change and the link stays; the
// marker, backup and log are beside the target, nothing is left beside the link.
TEST_F(LinkTest, ChangesThroughALinkReachTheTarget) {
  fs::create_directories(dir_ / "data");
  fs::create_directories(dir_ / "view");
  const std::string target = dir_ / "data/b";
  const std::string link = dir_ / "view/b";
  Link("../data/b", link);
  InitBase(Base, link);
  ASSERT_TRUE(CreateBase(Base)) << LastErrorText;
  ASSERT_TRUE(AddCatChecked(Base, "C", 1, 0)) << LastErrorText;
  ASSERT_TRUE(BeginBatch(Base));
  ASSERT_EQ(AddRow(Base, "C", {"", "x"}), 1);
  ASSERT_TRUE(EndBatch(Base)) << LastErrorText;

  EXPECT_TRUE(IsLink(link));
  EXPECT_EQ(ReadFileBytes(target), BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1",
                                             "ROWS=1", "ID", "1", "1", "x"}));
  EXPECT_EQ(ReadFileBytes(target + "_BACKUP"),
            BaseText({"CATEGORIES=1", "NAME=C", "LASTID=0", "COLS=1", "ROWS=0", "ID", "1"}));
  EXPECT_NE(ReadFileBytes(target + "_base.log").find("AddRow: OK: "), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "view"), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(target + "_BUSY"));
}

// One marker for every name of a base: held under the target's name, it keeps a save through
// the link out, and the other way round.
TEST_F(LinkTest, EveryNameOfABaseSharesOneMarker) {
  WriteFileBytes(B, "CATEGORIES=0\r\n");
  Link("b", dir_ / "alias");
  TBaseRec viaLink;
  InitBase(viaLink, dir_ / "alias");
  ASSERT_TRUE(SetBaseBusy(viaLink, "Test"));
  EXPECT_TRUE(fs::exists(B + "_BUSY"));
  EXPECT_EQ(BusyMarkerState(Base).State, MarkerState::Held);
  ASSERT_TRUE(UnSetBaseBusy(viaLink, "Test"));
  EXPECT_EQ(BusyMarkerState(Base).State, MarkerState::None);
}

// Links planted at the side files of a save: none is written through, to a file that exists or
// to one that does not. A link where the backup or a new file is made is replaced by the file
// itself; one at the marker or the temporary file makes the save fail with a line naming it; one
// at the log sends its lines to the fallback log.
TEST_F(LinkTest, PlantedLinksAtTheSideFilesAreNeverWrittenThrough) {
  const std::string start = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1", "ROWS=1",
                                      "ID", "name", "1", "old"});
  const std::string fallback = dir_ / (std::string(TestComputer) + "_b_base.log");
  struct Case {
    std::string Name;
    std::function<std::string()> At;  // where the link is planted
    bool Saved;
    std::string Error;  // {B}, {T}: the base, the temporary file
  };
  const std::vector<Case> cases = {
      {"backup", [&] { return Backup(); }, true, ""},
      {"new backup", [&] { return Backup() + "_NEW"; }, true, ""},
      {"new base", [&] { return B + "_NEW"; }, true, ""},
      {"log", [&] { return Log(); }, true, ""},
      {"fallback log", [&] { return fallback; }, true, ""},
      {"temporary file", [&] { return Temp(); }, false,
       "AddRow: TempFN rewrite error! ({T}): a symbolic link, not followed"},
      {"marker", [&] { return B + "_BUSY"; }, false,
       "AddRow: SetBaseBusy error! ({B}): {B}_BUSY: a symbolic link, not followed"},
  };
  for (const bool victimExists : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Name + (victimExists ? " -> victim" : " -> missing"));
      TempDir fresh;
      appData_.Set(fresh / "app");
      fs::create_directories(fresh / "app/Ubrel/SBASE");
      const std::string temp = fresh / "app/Ubrel/SBASE/b_TEMP";
      for (const std::string& side : {Backup(), Backup() + "_NEW", B + "_NEW", Log(), fallback})
        ::unlink(side.c_str());
      WriteFileBytes(B, start);
      const std::string victim = fresh / "victim";
      if (victimExists) {
        WriteFileBytes(victim, "precious");
        ::chmod(victim.c_str(), 0444);
      }
      const std::string at = c.Name == "temporary file" ? temp : c.At();
      if (c.Name == "fallback log") Link(victim, Log());  // the log falls back, and that too is a link
      Link(victim, at);

      const bool saved = AddRow(Base, "C", {"", "new"}) != -1;
      EXPECT_EQ(saved, c.Saved) << LastErrorText;
      if (victimExists) {
        EXPECT_EQ(ReadFileBytes(victim), "precious");
        EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      } else {
        EXPECT_FALSE(fs::exists(victim));
      }
      if (saved) {
        EXPECT_EQ(ReadFileBytes(B), BaseText({"CATEGORIES=1", "NAME=C", "LASTID=2", "COLS=1",
                                              "ROWS=2", "ID", "name", "1", "old", "2", "new"}));
        EXPECT_FALSE(IsLink(B));
        EXPECT_EQ(ReadFileBytes(Backup()), start);
        EXPECT_FALSE(IsLink(Backup()));
        EXPECT_FALSE(fs::exists(fs::symlink_status(B + "_NEW")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(Backup() + "_NEW")));
      } else {
        std::string error = c.Error;
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{B}", B}, {"{T}", temp}})
          for (auto i = error.find(key); i != std::string::npos; i = error.find(key, i + value.size()))
            error.replace(i, key.size(), value);
        EXPECT_EQ(LastError(), error);
        EXPECT_EQ(ReadFileBytes(B), start);
        EXPECT_TRUE(IsLink(at));
      }
      if (c.Name == "log") {
        EXPECT_TRUE(IsLink(Log()));
        EXPECT_NE(ReadFileBytes(fallback).find("AddRow: OK: "), std::string::npos);
      }
      EXPECT_FALSE(fs::exists(fs::symlink_status(B + "_BUSY")) && c.Name != "marker");
      ::unlink(at.c_str());
      ::unlink(Log().c_str());
      if (victimExists) ::chmod(victim.c_str(), 0644);
    }
  }
}

}  // namespace
