// The data folder of the temporary files and the temporary file's name.
#include "writer_support.h"

namespace {

TEST_F(WritersTest, AppDataDirAndTempFileName) {
  const std::string separator(1, platform::FolderSeparator());
  struct Case {
    const char* AppData;
    std::string Expected;
  };
  const std::vector<Case> cases = {
      {"/a/b", "/a/b" + separator},
      {"/a/b/", "/a/b/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Expected);
    appData_.Set(c.AppData);
    EXPECT_EQ(AppDataDir(), c.Expected);
  }

  // A base in a folder: marker and backup beside it, the temporary file under its file name.
  appData_.Set(dir_ / "app/");
  platform::MakeFolder(dir_ / "data");
  const std::string inFolder = dir_ / "data/KXBase.sdb";
  TBaseRec base;
  InitBase(base, inFolder);
  ASSERT_TRUE(CreateBase(base));
  AddCat(base, "C", 1, 0);
  EXPECT_EQ(TempFN, dir_ / "app/" + Joined({"Ubrel", "SBASE", "KXBase.sdb_TEMP"}));
  EXPECT_EQ(ReadFileBytes(TempFN), ReadFileBytes(inFolder));
  EXPECT_EQ(ReadFileBytes(inFolder + "_BACKUP"), "CATEGORIES=0\r\n");
}

}  // namespace
