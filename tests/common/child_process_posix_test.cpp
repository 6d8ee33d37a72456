// A function run in a forked child (POSIX).
#include "tests/common/child_process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "tests/common/signal_pipe.h"
#include "tests/common/test_files.h"

namespace {

TEST(ChildProcessTest, ExitCodeOfTheFunctionOrOfWhatEndedIt) {
  EXPECT_EQ(ChildProcess([] { return 7; }).ExitCode(), 7);
  // SIGKILL cannot be caught, so the return after it is not reached; an end by signal is told as
  // 128 plus its number, here 128 + 9 = 137.
  EXPECT_EQ(ChildProcess([] {
              ::raise(SIGKILL);
              return 0;
            }).ExitCode(),
            128 + SIGKILL);
  EXPECT_EQ(ChildProcess([]() -> int { throw 1; }).ExitCode(), ChildProcess::BodyThrew);
  ChildProcess child([] { return 5; });
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5);
  EXPECT_EQ(child.Wait(), status);  // reaped once, told as often as asked
  EXPECT_FALSE(child.Running());
}

TEST(ChildProcessTest, ARunningChildIsKilledAndReapedWithTheObject) {
  pid_t pid = -1;
  {
    SignalPipe started;
    ChildProcess child([&] {
      // Sent from inside the function, so that once the parent has received it the child is known
      // to be in its body and not still starting.
      started.Send();
      for (;;) ::pause();
      return 0;
    });
    ASSERT_EQ(started.Receive(), 'x');
    EXPECT_TRUE(child.Running());
    // Copied out because the object, and the child with it, is gone by the time waitpid asks.
    pid = static_cast<pid_t>(child.Pid());
  }
  // No longer a child of this process: it ended and was reaped.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(ChildProcessTest, AFunctionWhoseStreamCannotBeSetUpDoesNotRun) {
  TempDir dir;
  // The function would return 0, so SetupFailed shows that it did not run.
  EXPECT_EQ(ChildProcess([] { return 0; }, {.In = ChildStream::File(dir / "missing")}).ExitCode(),
            ChildProcess::SetupFailed);
}

}  // namespace
