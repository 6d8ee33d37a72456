#include "fileutil_test_support.h"

namespace {

TEST(SizeOfFD, AddsEveryFileOfTheTreeHiddenOnesIncluded) {
  TempDir dir;
  const std::string root = dir / "tree";
  std::filesystem::create_directories(root + "/sub/.hidden_dir");
  WriteFileBytes(root + "/a", std::string(10, 'a'));
  WriteFileBytes(root + "/.hidden", std::string(100, 'h'));
  WriteFileBytes(root + "/sub/b", std::string(1000, 'b'));
  WriteFileBytes(root + "/sub/.hidden_dir/c", std::string(10000, 'c'));
  std::filesystem::create_directory(root + "/empty");
  // Links are not followed: a loop back to the top, a link to a file, a dangling link.
  std::filesystem::create_directory_symlink(root, root + "/sub/loop");
  std::filesystem::create_symlink(root + "/sub/b", root + "/link_to_b");
  std::filesystem::create_symlink(root + "/nowhere", root + "/dangling");

  const struct {
    std::string path;
    std::int64_t size;
  } cases[] = {
      {root, 11110},
      {root + "/", 11110},
      {root + "/sub", 11000},
      {root + "/sub/loop", 11110},  // a link given as the path itself is the folder it names
      {root + "/.hidden", 100},
      {root + "/link_to_b", 1000},
      {root + "/empty", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(SizeOfFD(c.path), c.size); }), "");
  }
}

TEST(SizeOfFD, MissingOrEmptyPathIsZeroWithItsLine) {
  TempDir dir;
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(SizeOfFD(dir / "missing"), 0); }),
            "SFPSU: SizeOfFD: 003 File or folder doesn't exist (" + dir / "missing" + ").\n");
  EXPECT_EQ(CapturedStdout([] { EXPECT_EQ(SizeOfFD(""), 0); }),
            "SFPSU: SizeOfFD: 001 Empty parameter.\n");
}

}  // namespace
