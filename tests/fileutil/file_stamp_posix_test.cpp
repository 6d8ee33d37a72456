// A file's permission bits in its stamp (POSIX): a change of them is no write, and an empty file
// put back gets them again, whatever the umask.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "fileutil/file_stamp.h"
#include "tests/common/test_files.h"

namespace {

namespace fs = std::filesystem;

TEST(FileStampTest, PermissionsAreNoWrite) {
  TempDir dir;
  const std::string path = dir / "KXBase.sdb";
  WriteFileBytes(path, "CATEGORIES=0\r\n");
  const FileStamp first = StampOf(path);
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_TRUE(StampOf(path).SameAs(first));
  EXPECT_EQ(StampOf(path).Permissions, 0600u);
}

TEST(FileStampTest, AnEmptyFileComesBackWithItsPermissions) {
  TempDir dir;
  const std::string path = dir / "KXBase.sdb";
  WriteFileBytes(path, "");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  const FileStamp empty = StampOf(path);
  ASSERT_TRUE(RemoveEmptyFile(path, empty));
  const mode_t savedMask = ::umask(0077);
  EXPECT_TRUE(RestoreEmptyFile(path, empty));
  ::umask(savedMask);
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
