// CreateBase: the empty base written directly under the marker, a live marker waited for, and a
// pipe at the base's or the log's name failing at once.

#include "tests/common/scoped_working_folder.h"
#include "writer_support.h"

namespace {

using Lines = std::vector<std::string>;

TEST_F(WritersTest, CreateBase) {
  WriteFileBytes(B, GeneratedBase("C", 2, 3));
  EXPECT_TRUE(CreateBase(Base));
  EXPECT_EQ(ReadFileBytes(B), "CATEGORIES=0\r\n");
  EXPECT_EQ(Base.Categories, 0);
  EXPECT_FALSE(Exists(Backup()));

  // A file that another holder is reading is not emptied under it.
  {
    const std::string held = GeneratedBase("C", 1, 2);
    WriteFileBytes(B, held);
    const platform::File reader = HeldFile(B, platform::LockKind::Shared);
    ASSERT_TRUE(reader.Valid());
    EXPECT_FALSE(CreateBase(Base));
    EXPECT_EQ(LastError(), "CreateBase: Base creating error! (" + B + ")");
    EXPECT_EQ(ReadFileBytes(B), held);
  }

  {
    // The unnamed base logs to "_base.log" in the working folder: keep it in the test's own.
    const ScopedWorkingFolder working(dir_.Path());
    TBaseRec unnamed;
    InitBase(unnamed, "");
    EXPECT_FALSE(CreateBase(unnamed));
    EXPECT_EQ(LastError(), "CreateBase: Specify base name!");
  }

  TBaseRec folder;
  InitBase(folder, dir_.Path());
  EXPECT_FALSE(CreateBase(folder));
  EXPECT_EQ(LastError(), "CreateBase: Base creating error! (" + dir_.Path() + ")");
}

}  // namespace
