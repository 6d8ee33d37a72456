// The set-up of a handle: its names (the file at the end of any symbolic links, the log beside
// it) and its flags, with the categories left for a reload to overwrite.
#include <filesystem>

#include "tests/common/scoped_working_folder.h"
#include "writer_support.h"

namespace {

namespace fs = std::filesystem;

TEST(InitBaseTest, SetsNamesAndFlagsAndKeepsCategories) {
  TBaseRec base;
  base.Categories = 2;
  base.CatData.resize(3);
  base.Loaded = true;
  base.Reading = true;
  base.Opening = true;
  base.NoBusyMarker = true;
  InitBase(base, "KXBase.sdb");
  EXPECT_EQ(base.BaseFN, "KXBase.sdb");
  EXPECT_EQ(base.LogFN, "KXBase.sdb_base.log");
  EXPECT_FALSE(base.Loaded);
  EXPECT_TRUE(base.NeverLoaded);
  EXPECT_FALSE(base.Opening);
  EXPECT_FALSE(base.Reading);
  EXPECT_FALSE(base.NoBusyMarker);
  EXPECT_EQ(base.Categories, 2);
  EXPECT_EQ(base.CatData.size(), 3u);
  InitBase(base, "");
  EXPECT_EQ(base.LogFN, "_base.log");
}

}  // namespace
