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

TEST(StderrCaptureTest, ManyLinesAreCutToTheFirstAndCounted) {
  ConsoleFile console;
  StderrCapture capture;
  for (int i = 1; i <= 1000; ++i) WriteToDescriptor2("line " + std::to_string(i) + "\n");
  WriteToDescriptor2("last line without a line end");
  const std::string text = capture.Finish();
  EXPECT_EQ(text.rfind("line 1; line 2; ", 0), 0u) << text;
  EXPECT_NE(text.find("; line 20; and 981 more lines"), std::string::npos) << text;
  EXPECT_EQ(text.find("line 21"), std::string::npos);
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
