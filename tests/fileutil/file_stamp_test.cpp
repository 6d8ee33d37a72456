// A file's stamp tells whether its name was written, replaced or removed since; an empty file
// set aside by its stamp is removed and put back only while nothing else stands there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "fileutil/file_stamp.h"
#include "tests/common/test_files.h"

namespace {

namespace fs = std::filesystem;

TEST(FileStampTest, TellsAWriteAReplaceAndARemoval) {
  TempDir dir;
  const std::string path = dir / "KXBase.sdb";
  EXPECT_TRUE(platform::IsNotFound(StampOf(path).Error));
  EXPECT_TRUE(StampOf(path).SameAs(StampOf(path)));
  WriteFileBytes(path, "CATEGORIES=0\r\n");
  const FileStamp first = StampOf(path);
  EXPECT_TRUE(first.Exists());
  EXPECT_EQ(first.Size, 14);
  EXPECT_FALSE(first.SameAs(StampOf(dir / "missing")));
  // Permissions are no write.
  ::chmod(path.c_str(), 0600);
  EXPECT_TRUE(StampOf(path).SameAs(first));
  // The same size written again, a moment later: the time of the write tells.
  struct timespec times[2] = {{0, UTIME_OMIT}, {first.WrittenSeconds + 1, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_FALSE(StampOf(path).SameAs(first));
  const FileStamp written = StampOf(path);
  // Replaced by a rename: another file, whatever its size and time.
  WriteFileBytes(dir / "new", "CATEGORIES=0\r\n");
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "new").c_str(), times, 0), 0);
  fs::rename(dir / "new", path);
  EXPECT_FALSE(StampOf(path).SameAs(written));
  fs::remove(path);
  EXPECT_FALSE(StampOf(path).Exists());
}

TEST(FileStampTest, AnEmptyFileIsRemovedAndPutBackOnlyWhileNothingElseStandsThere) {
  TempDir dir;
  const std::string path = dir / "KXBase.sdb";
  WriteFileBytes(path, "");
  ::chmod(path.c_str(), 0640);
  const FileStamp empty = StampOf(path);
  // Not a file of the stamp's: written meanwhile, or not empty.
  WriteFileBytes(path, "x");
  EXPECT_FALSE(RemoveEmptyFile(path, empty));
  EXPECT_EQ(ReadFileBytes(path), "x");
  WriteFileBytes(path, "");
  const FileStamp again = StampOf(path);
  EXPECT_TRUE(RemoveEmptyFile(path, again));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(RestoreEmptyFile(path, again));
  EXPECT_EQ(ReadFileBytes(path), "");
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A base saved there meanwhile is never replaced.
  WriteFileBytes(path, "CATEGORIES=0\r\n");
  EXPECT_FALSE(RestoreEmptyFile(path, again));
  EXPECT_EQ(ReadFileBytes(path), "CATEGORIES=0\r\n");
  EXPECT_FALSE(RemoveEmptyFile(path, StampOf(path)));
}

}  // namespace
