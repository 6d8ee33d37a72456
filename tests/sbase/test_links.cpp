// Bases named through symbolic links: the handle names the file at the end of the link, so a
// save changes that file where it lies, with its marker, backup and log beside it, and leaves
// the link a link.
#include <sys/stat.h>

#include <filesystem>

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
  EXPECT_EQ(BusyMarkerState(Base).State, TMarkerState::Held);
  ASSERT_TRUE(UnSetBaseBusy(viaLink, "Test"));
  EXPECT_EQ(BusyMarkerState(Base).State, TMarkerState::None);
}

}  // namespace
