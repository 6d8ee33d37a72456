/*
 * Builds small trees and checks the byte total SizeOfFD returns together with what it prints:
 * nothing on success, one status line on refusal.
 */
#include "fileutil_test_support.h"

namespace {

TEST(SizeOfFD, AddsEveryFileOfTheTreeHiddenOnesIncluded) {
  TempDir dir;
  const std::string root = dir / "tree";
  std::filesystem::create_directories(root + "/sub/.hidden_dir");
  // Sizes are powers of ten, so a wrong total names the file missed: 11010 instead of 11110 would
  // mean .hidden was skipped.
  WriteFileBytes(root + "/a", std::string(10, 'a'));
  WriteFileBytes(root + "/.hidden", std::string(100, 'h'));
  WriteFileBytes(root + "/sub/b", std::string(1000, 'b'));
  WriteFileBytes(root + "/sub/.hidden_dir/c", std::string(10000, 'c'));
  std::filesystem::create_directory(root + "/empty");

  const struct {
    std::string path;
    std::int64_t size;
  } cases[] = {
      {root, 11110},
      {root + "/", 11110},
      {root + "/sub", 11000},
      {root + "/.hidden", 100},
      {root + "/empty", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(SizeOfFD(c.path), c.size); }), "");
  }
}

// Zero is also the answer for an empty folder, so the printed line is what tells a refusal apart.
TEST(SizeOfFD, MissingOrEmptyPathIsZeroWithItsLine) {
  TempDir dir;
  EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(SizeOfFD(dir / "missing"), 0); }),
            "SFPSU: SizeOfFD: 003 File or folder doesn't exist (" + dir / "missing" + ").\n");
  EXPECT_EQ(CapturedStdout([] { EXPECT_EQ(SizeOfFD(""), 0); }),
            "SFPSU: SizeOfFD: 001 Empty parameter.\n");
}

}  // namespace
