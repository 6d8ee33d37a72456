// The copy made whole under a new name: whatever stood at the name is replaced, and a folder
// there refuses the copy.
#include "fileutil/fresh_copy.h"
#include "fileutil/io_error.h"
#include "fileutil_test_support.h"
#include "platform/path_text.h"

namespace {

namespace fs = std::filesystem;

TEST(CopyToNewFile, AnOldFileAtTheNameIsReplaced) {
  TempDir dir;
  const std::string src = dir / "src", dst = dir / "dst";
  WriteFileBytes(src, "new bytes");
  for (const bool planted : {false, true}) {
    SCOPED_TRACE(planted);
    if (planted) WriteFileBytes(dst, "an old, longer content");
    EXPECT_EQ(CopyToNewFile(src, dst, std::nullopt, "Test"), "");
    EXPECT_EQ(ReadFileBytes(dst), "new bytes");
    fs::remove(platform::PathFromUtf8(dst));
  }
}

TEST(CopyToNewFile, AFolderAtTheNameIsRefusedWithItsReason) {
  TempDir dir;
  const std::string src = dir / "src", dst = dir / "dst";
  WriteFileBytes(src, "x");
  fs::create_directory(platform::PathFromUtf8(dst));
  EXPECT_EQ(CopyToNewFile(src, dst, std::nullopt, "Test"), dst + ": Is a directory");
  EXPECT_TRUE(fs::is_directory(platform::PathFromUtf8(dst)));
}

}  // namespace
