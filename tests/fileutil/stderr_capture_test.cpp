// Standard error captured around a library's calls, and the program's own standard error that
// still reaches the console meanwhile.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fileutil/error_console.h"
#include "fileutil/stderr_capture.h"
#include "platform/console.h"
#include "tests/common/output_capture.h"
#include "tests/common/test_files.h"

namespace {

// Standard error goes to a file of the test for the object's life: the "console".
class ConsoleFile {
 public:
  std::string Text() const { return RedirectedText(ReadFileBytes(path_)); }

 private:
  TempDir dir_;
  std::string path_ = dir_ / "stderr";
  Redirect redirect_{2, path_};
};

// As a library's stdio writes: through the C run-time's descriptor 2.
void WriteToDescriptor2(const std::string& text) {
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), stderr), text.size());
  ASSERT_EQ(std::fflush(stderr), 0);
}

// As a library that writes to the process's standard error itself (its handle on Windows).
void WriteToStandardError(const std::string& text) {
  ASSERT_EQ(platform::WriteStandard(platform::StandardStream::Error, text.data(), text.size()),
            static_cast<std::int64_t>(text.size()));
}

TEST(StderrCaptureTest, CollectsLinesAndGivesStandardErrorBack) {
  ConsoleFile console;
  std::string captured;
  {
    StderrCapture capture;
    WriteToDescriptor2("offset 2801664 is beyond EOF\n\n  \r\n");
    WriteToStandardError("error: reading page 684 failed. \r\n");
    captured = capture.Finish();
    EXPECT_EQ(capture.Finish(), "");
    WriteToDescriptor2("after\n");
    WriteToStandardError("and after\n");
  }
  EXPECT_EQ(captured, "offset 2801664 is beyond EOF; error: reading page 684 failed.");
  EXPECT_EQ(console.Text(), "after\nand after\n");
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

// More than the pipe holds, written before anything is read back: the writer never waits for
// Finish, and nothing written is lost.
TEST(StderrCaptureTest, AWriterIsNeverHeldUpByTheCapture) {
  ConsoleFile console;
  StderrCapture capture;
  const std::string block(1 << 20, 'y');
  for (int i = 0; i < 8; ++i) WriteToDescriptor2(block + "\n");
  WriteToDescriptor2("end\n");
  const std::string cut = std::string(StderrCapture::LineBytes, 'y') + "...; ";
  std::string expected;
  for (int i = 0; i < 8; ++i) expected += cut;
  EXPECT_EQ(capture.Finish(), expected + "end");
}

// Standard output too, when asked: a library's dump of what it cannot parse stays off the
// console.
TEST(StderrCaptureTest, StandardOutputToo) {
  ConsoleFile console;
  TempDir dir;
  const std::string outPath = dir / "stdout";
  Redirect out(1, outPath);
  {
    StderrCapture capture(AlsoStdout::Yes);
    std::printf("0000x  58 52 32 00\n");
    std::fflush(stdout);
    WriteToDescriptor2("Unrecognized format.\n");
    EXPECT_EQ(capture.Finish(), "0000x  58 52 32 00; Unrecognized format.");
  }
  std::printf("console line\n");
  std::fflush(stdout);
  EXPECT_EQ(RedirectedText(ReadFileBytes(outPath)), "console line\n");
  EXPECT_EQ(console.Text(), "");
}

TEST(StderrCaptureTest, ACaptureEndedByItsOwnerGivesStandardErrorBack) {
  ConsoleFile console;
  { StderrCapture capture; }
  WriteToDescriptor2("after\n");
  WriteToStandardError("and after\n");
  EXPECT_EQ(console.Text(), "after\nand after\n");
}

TEST(ErrorConsoleTest, ReachesTheConsoleWhileStandardErrorIsCaptured) {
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
