/*
 * Checks MakeDirWithSub by what a caller can observe: the folders on disk and the one status line
 * printed on stdout. The cases run from new levels, doubled and trailing slashes to a folder
 * already there, a level that cannot be made and an empty path.
 */
#include "fileutil_test_support.h"

namespace {

TEST(MakeDirWithSub, CreatesEveryMissingLevel) {
  const char* cases[] = {"a/b/c", "a/b/c/", "a//b", "single", "a/b/c/d/e/f"};
  for (const char* rel : cases) {
    SCOPED_TRACE(rel);
    TempDir dir;
    // "a" stands already, so the cases below it start from an existing level, while "single"
    // starts from none.
    std::filesystem::create_directory(dir / "a");
    const std::string path = dir / rel;
    EXPECT_EQ(CapturedStdout([&] { MakeDirWithSub(path); }),
              "SFPSU: MakeDirWithSub: OK (" + path + ").\n");
    EXPECT_TRUE(std::filesystem::is_directory(path));
  }
}

TEST(MakeDirWithSub, RelativePathBelowTheCurrentFolder) {
  TempDir dir;
  const ScopedWorkingFolder inside(dir.Path());
  EXPECT_EQ(CapturedStdout([] { MakeDirWithSub("x/y"); }), "SFPSU: MakeDirWithSub: OK (x/y).\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "x/y"));
}

TEST(MakeDirWithSub, ExistingFolderIsOk) {
  TempDir dir;
  EXPECT_EQ(CapturedStdout([&] { MakeDirWithSub(dir.Path()); }),
            "SFPSU: MakeDirWithSub: OK (" + dir.Path() + ").\n");
}

TEST(MakeDirWithSub, LevelBlockedByAFileIsSeventeen) {
  TempDir dir;
  WriteFileBytes(dir / "file", "");
  // The second level is a plain file; the line still names the whole path asked for.
  const std::string path = dir / "file/sub/deeper";
  EXPECT_EQ(CapturedStdout([&] { MakeDirWithSub(path); }),
            "SFPSU: MakeDirWithSub: 017 Failed to create directory (" + path + ").\n");
  EXPECT_EQ(CapturedStdout([] { MakeDirWithSub(""); }),
            "SFPSU: MakeDirWithSub: 001 Empty parameter.\n");
}

}  // namespace
