// Status lines on a terminal (POSIX: a pseudo-terminal).
#include "fileutil_posix_test_support.h"

namespace {

TEST(ReportStatus, RedOnlyOnATerminalAndNeverForOk) {
  Pty pty;
  SKIP_WITHOUT_PTY(pty);
  {
    const Redirect toTerminal(STDOUT_FILENO, pty.Slave());
    ReportStatus("X", 3, "p");
    ReportStatus("X", 0, "p");
  }
  EXPECT_EQ(pty.Screen(),
            "\x1b[31mSFPSU: X: 003 File or folder doesn't exist (p).\x1b[39m\r\n"
            "SFPSU: X: OK (p).\r\n");
}

}  // namespace
