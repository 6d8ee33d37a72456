// The data folder of the temporary files and the temporary file's name.
#include "writer_support.h"

namespace {

TEST_F(WritersTest, AppDataDirAndTempFileName) {
  struct Case {
    const char* AppData;
    const char* Xdg;
    const char* Home;
    std::string Expected;
  };
  const std::vector<Case> cases = {
      {"/a/b", nullptr, "/h", "/a/b/"},
      {"/a/b/", "/x", "/h", "/a/b/"},
      {"", "/x", "/h", "/x/"},
      {nullptr, "/x/", "/h", "/x/"},
      {nullptr, "", "/h", "/h/.local/share/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Expected);
    appData_.Set(c.AppData);
    const ScopedEnv xdg("XDG_DATA_HOME", c.Xdg), home("HOME", c.Home);
    EXPECT_EQ(AppDataDir(), c.Expected);
  }

  // A base in a folder: marker and backup beside it, the temporary file under its file name.
  appData_.Set(dir_ / "app/");
  ::mkdir((dir_ / "data").c_str(), 0777);
  const std::string inFolder = dir_ / "data/KXBase.sdb";
  TBaseRec base;
  InitBase(base, inFolder);
  ASSERT_TRUE(CreateBase(base));
  AddCat(base, "C", 1, 0);
  EXPECT_EQ(TempFN, dir_ / "app/Ubrel/SBASE/KXBase.sdb_TEMP");
  EXPECT_EQ(ReadFileBytes(TempFN), ReadFileBytes(inFolder));
  EXPECT_EQ(ReadFileBytes(inFolder + "_BACKUP"), "CATEGORIES=0\r\n");
}

}  // namespace
