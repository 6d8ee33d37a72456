// The log on Windows: a log that another program holds without letting others write it.
#include "error_log_support.h"
#include "sbase/error_log.h"
#include "writer_windows_support.h"

namespace {

// Its lines go to this computer's fallback log beside it; the held log keeps what it had, and
// no line is lost.
TEST_F(LogTest, ALogHeldByAnotherProgramSendsItsLinesToTheFallback) {
  WriteFileBytes(base_.LogFN, "earlier\r\n");
  OtherProgramHolding holder(base_.LogFN, dir_ / "holder");
  ASSERT_TRUE(holder.Holds());
  std::string console;
  {
    StdoutCapture out;
    LogFileWrite(base_, "first");
    LogFileWrite(base_, "second");
    console = out.Take();
  }
  EXPECT_EQ(console, dir_.Path() + "/\n" + dir_.Path() + "/\n");
  EXPECT_EQ(ReadFileBytes(dir_ / "PC7_X_base.log"), "first\r\nsecond\r\n");
  EXPECT_EQ(ReadFileBytes(base_.LogFN), "earlier\r\n");
  EXPECT_EQ(base_.LogLinesLost, 0);

  // Given back, the log takes the lines again.
  holder.Kill();
  LogFileWrite(base_, "third");
  EXPECT_EQ(ReadFileBytes(base_.LogFN), "earlier\r\nthird\r\n");
}

}  // namespace
