#include "tests/common/child_process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/common/test_files.h"

namespace {

TEST(ChildProcessTest, ExitCodeOfTheFunctionOrOfWhatEndedIt) {
  EXPECT_EQ(ChildProcess([] { return 7; }).ExitCode(), 7);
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
      started.Send();
      for (;;) ::pause();
      return 0;
    });
    ASSERT_EQ(started.Receive(), 'x');
    EXPECT_TRUE(child.Running());
    pid = child.Pid();
  }
  // No longer a child of this process: it ended and was reaped.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(ChildProcessTest, AProgramGetsItsStreamsFolderAndEnvironment) {
  TempDir dir;
  std::filesystem::create_directory(dir / "run");
  WriteFileBytes(dir / "in", "typed\n");
  ChildProcess shell = ChildProcess::Program(
      {"/bin/sh", "-c", "pwd; cat; echo \"$ONLY\" >&2; exit 3"},
      {.In = ChildStream::File(dir / "in"), .Out = ChildStream::File(dir / "out"),
       .Err = ChildStream::File(dir / "err"), .Folder = dir / "run"},
      std::vector<std::string>{"ONLY=this"});
  EXPECT_EQ(shell.ExitCode(), 3);
  std::string expected = std::filesystem::canonical(dir / "run").string();
  expected.append("\ntyped\n");
  EXPECT_EQ(ReadFileBytes(dir / "out"), expected);
  EXPECT_EQ(ReadFileBytes(dir / "err"), "this\n");
}

TEST(ChildProcessTest, AChildThatCannotStartSaysWhy) {
  TempDir dir;
  EXPECT_EQ(ChildProcess::Program({dir / "missing"}).ExitCode(), ChildProcess::ExecFailed);
  EXPECT_EQ(ChildProcess::Program({"/bin/true"}, {.Folder = dir / "missing"}).ExitCode(),
            ChildProcess::SetupFailed);
  EXPECT_EQ(ChildProcess([] { return 0; }, {.In = ChildStream::File(dir / "missing")}).ExitCode(),
            ChildProcess::SetupFailed);
}

}  // namespace
