// A file's stamp tells whether its name was written, replaced or removed since; an empty file
// set aside by its stamp is removed and put back only while nothing else stands there.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "fileutil/file_stamp.h"
#include "platform/path_text.h"
#include "tests/common/test_files.h"

namespace {

namespace fs = std::filesystem;

// The time of path's last write moved by seconds.
void ShiftWriteTime(const std::string& path, int seconds) {
  const fs::path name = platform::PathFromUtf8(path);
  fs::last_write_time(name, fs::last_write_time(name) + std::chrono::seconds(seconds));
}

TEST(FileStampTest, TellsAWriteAReplaceAndARemoval) {
  TempDir dir;
  const std::string path = dir / "KXBase.sdb";
  EXPECT_TRUE(platform::IsNotFound(StampOf(path).Error));
  EXPECT_TRUE(StampOf(path).SameAs(StampOf(path)));
  WriteFileBytes(path, "CATEGORIES=0\r\n");
  const FileStamp first = StampOf(path);
  EXPECT_TRUE(first.Exists());
  EXPECT_EQ(first.Size, 14);
  EXPECT_TRUE(StampOf(path).SameAs(first));
  EXPECT_FALSE(first.SameAs(StampOf(dir / "missing")));
  // The same size written again, a moment later: the time of the write tells.
  ShiftWriteTime(path, 1);
  EXPECT_FALSE(StampOf(path).SameAs(first));
  const FileStamp written = StampOf(path);
  // Replaced by another file of the same size and time: which file it is tells.
  WriteFileBytes(dir / "new", "CATEGORIES=0\r\n");
  fs::last_write_time(platform::PathFromUtf8(dir / "new"), fs::last_write_time(platform::PathFromUtf8(path)));
  ASSERT_EQ(platform::RenameOver(dir / "new", path), 0);
  const FileStamp replaced = StampOf(path);
  EXPECT_EQ(replaced.Size, written.Size);
  EXPECT_EQ(replaced.WrittenSeconds, written.WrittenSeconds);
  EXPECT_FALSE(replaced.SameAs(written));
  ASSERT_EQ(platform::RemoveFile(path), 0);
  EXPECT_FALSE(StampOf(path).Exists());
}

TEST(FileStampTest, AnEmptyFileIsRemovedAndPutBackOnlyWhileNothingElseStandsThere) {
  TempDir dir;
  const std::string path = dir / "KXBase.sdb";
  WriteFileBytes(path, "");
  const FileStamp empty = StampOf(path);
  // Not a file of the stamp's: written meanwhile, or not empty.
  WriteFileBytes(path, "x");
  EXPECT_FALSE(RemoveEmptyFile(path, empty));
  EXPECT_EQ(ReadFileBytes(path), "x");
  WriteFileBytes(path, "");
  const FileStamp again = StampOf(path);
  EXPECT_TRUE(RemoveEmptyFile(path, again));
  EXPECT_FALSE(StampOf(path).Exists());
  EXPECT_TRUE(RestoreEmptyFile(path, again));
  EXPECT_TRUE(StampOf(path).Exists());
  EXPECT_EQ(ReadFileBytes(path), "");
  // A base saved there meanwhile is never replaced.
  WriteFileBytes(path, "CATEGORIES=0\r\n");
  EXPECT_FALSE(RestoreEmptyFile(path, again));
  EXPECT_EQ(ReadFileBytes(path), "CATEGORIES=0\r\n");
  EXPECT_FALSE(RemoveEmptyFile(path, StampOf(path)));
}

}  // namespace
