// The log on a full disk (POSIX: a file size limit), and the host's name as the kernel has it.
#include <sys/utsname.h>

#include "sbase/base_files.h"
#include "sbase/error_log.h"
#include "error_log_support.h"
#include "platform/environment.h"
#include "writer_posix_support.h"
#include "tests/common/scoped_env.h"
#include "tests/common/scoped_working_folder.h"

namespace {

// A line that a full disk cuts is counted on the handle with a notice; the next line starts on
// a line of its own, after the line end the cut one lacks (only its LF when the cut fell
// between CR and LF).
TEST_F(LogTest, ALineCutByAFullDiskIsCountedAndTheNextStartsOnItsOwnLine) {
  const std::string earlier = std::string(50, '.') + "\r\n";
  WriteFileBytes(base_.LogFN, earlier);
  {
    StdoutCapture out;  // its file, too, may grow to the limit only: the notice fits
    {
      const FileSizeLimit full(earlier.size() + 11);
      LogFileWrite(base_, "a line that does not fit");
    }
    EXPECT_EQ(out.Take(), "LogFileWrite: APPEND error!\n");
  }
  EXPECT_EQ(base_.LogLinesLost, 1);
  EXPECT_EQ(Log(), earlier + "a line that");
  LogFileWrite(base_, "next");
  EXPECT_EQ(Log(), earlier + "a line that\r\nnext\r\n");
  EXPECT_EQ(base_.LogLinesLost, 1);

  struct Case {
    std::string Before, After;
  };
  const Case cases[] = {
      {"cut", "cut\r\nL\r\n"},        {"cut\r", "cut\r\nL\r\n"}, {"whole\r\n", "whole\r\nL\r\n"},
      {"unix\n", "unix\nL\r\n"},      {"", "L\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Before);
    WriteFileBytes(base_.LogFN, c.Before);
    LogFileWrite(base_, "L");
    EXPECT_EQ(Log(), c.After);
  }
  EXPECT_EQ(base_.LogLinesLost, 1);
  InitBase(base_, base_.BaseFN);
  EXPECT_EQ(base_.LogLinesLost, 0);
}

// The host's name, which names the computer where COMPUTERNAME is not set, is the kernel's.
TEST(HostNameTest, IsTheKernelsNodeName) {
  utsname host{};
  ASSERT_EQ(::uname(&host), 0);
  EXPECT_EQ(platform::HostName(), host.nodename);
}

}  // namespace
