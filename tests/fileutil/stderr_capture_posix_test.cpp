// Standard error captured on POSIX: descriptor 2 points elsewhere only while the capture lasts,
// and however much is written, the capture's memory stays flat and nothing piles up behind
// descriptor 2.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fileutil/stderr_capture.h"
#include "tests/common/output_capture.h"
#include "tests/common/test_files.h"

namespace {

// Descriptor 2 goes to a file of the test for the object's life: the "console".
class ConsoleFile {
 public:
  std::string Text() const { return ReadFileBytes(path_); }

 private:
  TempDir dir_;
  std::string path_ = dir_ / "stderr";
  Redirect redirect_{STDERR_FILENO, path_};
};

void WriteToDescriptor2(const std::string& text) {
  ASSERT_EQ(::write(STDERR_FILENO, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

ino_t Descriptor2Inode() {
  struct stat info {};
  ::fstat(STDERR_FILENO, &info);
  return info.st_ino;
}

TEST(StderrCaptureTest, Descriptor2PointsElsewhereOnlyWhileCaptured) {
  ConsoleFile console;
  const ino_t before = Descriptor2Inode();
  {
    StderrCapture capture;
    EXPECT_NE(Descriptor2Inode(), before);
    WriteToDescriptor2("captured\n");
    EXPECT_EQ(capture.Finish(), "captured");
    EXPECT_EQ(Descriptor2Inode(), before);
  }
  EXPECT_EQ(Descriptor2Inode(), before);
  { StderrCapture capture; }
  EXPECT_EQ(Descriptor2Inode(), before);
  EXPECT_EQ(console.Text(), "");
}

// The process's resident memory, in bytes.
std::size_t ResidentBytes() {
  const std::string status = ReadFileBytes("/proc/self/status");
  const std::size_t at = status.find("VmRSS:");
  return at == std::string::npos ? 0 : std::stoul(status.substr(at + 6)) * 1024;
}

// A library that writes without end (the Access driver looping on a damaged file) costs no
// memory beyond the digest: here 256 MB of one repeated complaint, kept neither in the process
// nor in a file behind descriptor 2.
TEST(StderrCaptureTest, MemoryStaysFlatWhateverIsWritten) {
  ConsoleFile console;
  std::string block;
  while (block.size() < (1u << 16)) block += "Warning: mdb_col_to_string called on unsupported data type 0.\n";
  StderrCapture capture;
  WriteToDescriptor2(block);
  const std::size_t before = ResidentBytes();
  std::size_t written = 0;
  for (; written < (256u << 20); written += block.size()) WriteToDescriptor2(block);
  const std::size_t grown = ResidentBytes() - before;
  EXPECT_LT(grown, 16u << 20) << grown << " bytes more after " << written << " bytes written";
  struct stat target {};
  ASSERT_EQ(::fstat(STDERR_FILENO, &target), 0);
  EXPECT_LT(target.st_size, 1 << 20) << "descriptor 2 holds what was written";
  const std::string text = capture.Finish();
  EXPECT_NE(text.find(" lines left out); Warning: mdb_col_to_string"), std::string::npos) << text;
}

}  // namespace
