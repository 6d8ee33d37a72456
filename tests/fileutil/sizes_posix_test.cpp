// Sizes of trees with symbolic links (POSIX): links are not followed inside the tree.
#include "fileutil_posix_test_support.h"

namespace {

TEST(SizeOfFD, LinksInsideTheTreeAreNotFollowed) {
  TempDir dir;
  const std::string root = dir / "tree";
  std::filesystem::create_directories(root + "/sub");
  WriteFileBytes(root + "/a", std::string(10, 'a'));
  WriteFileBytes(root + "/sub/b", std::string(1000, 'b'));
  // A loop back to the top, a link to a file, a dangling link.
  std::filesystem::create_directory_symlink(root, root + "/sub/loop");
  std::filesystem::create_symlink(root + "/sub/b", root + "/link_to_b");
  std::filesystem::create_symlink(root + "/nowhere", root + "/dangling");
  const struct {
    std::string path;
    std::int64_t size;
  } cases[] = {
      {root, 1010},
      {root + "/sub", 1000},
      {root + "/sub/loop", 1010},  // a link given as the path itself is the folder it names
      {root + "/link_to_b", 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CapturedStdout([&] { EXPECT_EQ(SizeOfFD(c.path), c.size); }), "");
  }
}

}  // namespace
