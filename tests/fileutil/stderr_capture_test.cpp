// Standard error captured around a library's calls, and the program's own standard error that
// still reaches the console meanwhile.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fileutil/error_console.h"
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

TEST(StderrCaptureTest, CollectsLinesAndGivesDescriptor2Back) {
  ConsoleFile console;
  const ino_t before = Descriptor2Inode();
  std::string captured;
  {
    StderrCapture capture;
    EXPECT_NE(Descriptor2Inode(), before);
    WriteToDescriptor2("offset 2801664 is beyond EOF\n\n  \r\n");
    std::fprintf(stderr, "error: reading page 684 failed. \r\n");
    captured = capture.Finish();
    EXPECT_EQ(Descriptor2Inode(), before);
    EXPECT_EQ(capture.Finish(), "");
  }
  EXPECT_EQ(captured, "offset 2801664 is beyond EOF; error: reading page 684 failed.");
  EXPECT_EQ(console.Text(), "");
}

TEST(StderrCaptureTest, ManyLinesKeepTheFirstAndTheLastAndCountTheRest) {
  ConsoleFile console;
  StderrCapture capture;
  for (int i = 1; i <= 1000; ++i) WriteToDescriptor2("line " + std::to_string(i) + "\n");
  WriteToDescriptor2("last line without a line end");
  const std::string text = capture.Finish();
  EXPECT_EQ(text.rfind("line 1; line 2; ", 0), 0u) << text;
  EXPECT_NE(text.find("; line 20; (976 lines left out); line 997; line 998; line 999; line 1000; "
                      "last line without a line end"),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with("; last line without a line end")) << text;
  EXPECT_EQ(text.find("line 21;"), std::string::npos);
  EXPECT_EQ(console.Text(), "");
}

TEST(StderrCaptureTest, ALongLineIsCutAndSaysSo) {
  ConsoleFile console;
  StderrCapture capture;
  WriteToDescriptor2(std::string(StderrCapture::LineBytes + 50, 'x') + "  \nshort\n");
  EXPECT_EQ(capture.Finish(), std::string(StderrCapture::LineBytes, 'x') + "...; short");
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

// Standard output too, when asked: a library's dump of what it cannot parse stays off the
// console.
TEST(StderrCaptureTest, StandardOutputToo) {
  ConsoleFile console;
  TempDir dir;
  const std::string outPath = dir / "stdout";
  Redirect out(STDOUT_FILENO, outPath);
  {
    StderrCapture capture(AlsoStdout::Yes);
    std::printf("0000x  58 52 32 00\n");
    std::fflush(stdout);
    WriteToDescriptor2("Unrecognized format.\n");
    EXPECT_EQ(capture.Finish(), "0000x  58 52 32 00; Unrecognized format.");
  }
  std::printf("console line\n");
  std::fflush(stdout);
  EXPECT_EQ(ReadFileBytes(outPath), "console line\n");
  EXPECT_EQ(console.Text(), "");
}

TEST(StderrCaptureTest, ACaptureEndedByItsOwnerGivesDescriptor2Back) {
  ConsoleFile console;
  const ino_t before = Descriptor2Inode();
  { StderrCapture capture; }
  EXPECT_EQ(Descriptor2Inode(), before);
  WriteToDescriptor2("after\n");
  EXPECT_EQ(console.Text(), "after\n");
}

TEST(ErrorConsoleTest, ReachesTheConsoleWhileDescriptor2IsCaptured) {
  ConsoleFile console;
  ErrorConsole errors;
  StderrCapture capture;
  WriteToDescriptor2("from the library\n");
  errors.WriteLine("Copying: 5000 of 11069 rows");
  EXPECT_EQ(capture.Finish(), "from the library");
  errors.WriteLine("done");
  EXPECT_EQ(console.Text(), "Copying: 5000 of 11069 rows\ndone\n");
}

}  // namespace
