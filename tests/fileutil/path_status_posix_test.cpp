// Paths that only POSIX has: a dangling symbolic link, the root, a working folder removed while
// it is in use, and folders that cannot be written.
#include "fileutil_posix_test_support.h"

namespace {

TEST(Exists, ADanglingLinkIsMissing) {
  TempDir dir;
  // The link itself is there but its target never is, so both calls must look through the link to
  // the target.
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  EXPECT_EQ(CapturedStdout([&] { EXPECT_FALSE(Exists(dir / "dangling")); }), "");
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(StatOf(dir / "dangling"), '-'); }),
            "SFPSU: StatOf: 003 File or folder doesn't exist (" + dir / "dangling" + ").\n");
}

TEST(CurDirPath, TheRootIsOneSlash) {
  std::string path;
  // Elsewhere the path ends in an added separator; the root already is one, and a second would
  // give "//".
  const ScopedWorkingFolder root("/");
  CurDirPath(path);
  EXPECT_EQ(path, "/");
}

TEST(CurDirPath, AWorkingFolderThatIsGoneGivesAnEmptyPath) {
  TempDir dir;
  const std::string gone = dir.Path() + "/gone";
  ASSERT_TRUE(std::filesystem::create_directory(gone));
  const ScopedWorkingFolder inside(gone);
  // POSIX lets a folder be removed while a process still has it as its working folder.
  ASSERT_TRUE(std::filesystem::remove(gone));
  std::string path = "stale";
  CurDirPath(path);
  EXPECT_EQ(path, "");
}

TEST(PathStat, ReadOnlyFolderIsFive) {
  TempDir dir;
  std::filesystem::create_directory(dir / "ro");
  // The child's exit code carries PathStat's result back, as the call itself runs in another
  // process.
  const int code = RunWithReadOnlyFolder(dir / "ro", dir / "out", [&] { return PathStat(dir / "ro"); });
  if (code == ChildSkipped) GTEST_SKIP() << "no way to make a folder that this user cannot write";
  EXPECT_EQ(code, 5);
  EXPECT_EQ(ReadFileBytes(dir / "out"), "");
}

TEST(PathStatOf, BareNameInAReadOnlyFolderIsFive) {
  TempDir dir;
  std::filesystem::create_directory(dir / "ro");
  const int code = RunWithReadOnlyFolder(dir / "ro", dir / "out", [&] {
    if (::chdir((dir / "ro").c_str()) != 0) return 100;
    // Two results share one exit code: 5 * 10 + 5 = 55. A 3 for the bare name would give 35, and
    // 100 marks a failed chdir.
    return PathStatOf("file.txt") * 10 + PathStatOf(dir / "ro/f");
  });
  if (code == ChildSkipped) GTEST_SKIP() << "no way to make a folder that this user cannot write";
  EXPECT_EQ(code, 55);
}

}  // namespace
