// The names of a handle set up through symbolic links (POSIX).
#include <filesystem>

#include "tests/common/scoped_working_folder.h"
#include "writer_posix_support.h"

namespace {

namespace fs = std::filesystem;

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

}  // namespace
