// Programs started as children: their streams, folder, environment and arguments, the end of a
// running one, and one that cannot start.
#include "tests/common/child_process.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/path_text.h"
#include "tests/common/output_capture.h"
#include "tests/common/test_files.h"

namespace {

TEST(ChildProcessTest, AProgramGetsItsStreamsFolderAndEnvironment) {
  TempDir dir;
  std::filesystem::create_directory(platform::PathFromUtf8(dir / "run"));
  WriteFileBytes(dir / "in", "typed\n");
  // The probe is told to exit with 3 and to report on ONLY; an environment of that one entry shows
  // that the list given replaces the parent's.
  ChildProcess probe = ChildProcess::Program(
      {CHILD_PROBE, "report", "3", "ONLY"},
      {.In = ChildStream::File(dir / "in"), .Out = ChildStream::File(dir / "out"),
       .Err = ChildStream::File(dir / "err"), .Folder = dir / "run"},
      std::vector<std::string>{"ONLY=this"});
  // ExitCode waits for the end, so both output files are complete before they are read.
  EXPECT_EQ(probe.ExitCode(), 3);
  // canonical resolves symbolic links, so that a temporary folder reached through one still
  // compares equal to the folder the child reports.
  std::string expected =
      platform::PathToUtf8(std::filesystem::canonical(platform::PathFromUtf8(dir / "run")));
  expected.append("\ntyped\n");
  EXPECT_EQ(RedirectedText(ReadFileBytes(dir / "out")), expected);
  EXPECT_EQ(RedirectedText(ReadFileBytes(dir / "err")), "this\n");
}

TEST(ChildProcessTest, WithoutAnEnvironmentTheChildInheritsTheTests) {
  TempDir dir;
  ChildProcess probe = ChildProcess::Program({CHILD_PROBE, "report", "0", "PATH"},
                                             {.Err = ChildStream::File(dir / "err")});
  EXPECT_EQ(probe.ExitCode(), 0);
  // A lone "-" is taken as the answer for a variable that is not set; the value of PATH differs
  // between machines, so it is not compared.
  EXPECT_NE(RedirectedText(ReadFileBytes(dir / "err")), "-\n");
}

// Each argument arrives whole: blanks, quotes, backslashes before a quote and at the end, an
// empty one, and text beyond any one code page.
TEST(ChildProcessTest, ArgumentsArriveAsGiven) {
  TempDir dir;
  const std::vector<std::string> args = {"plain", "two words", "", "say \"hi\"", "a\\b\\",
                                         "back\\\"slash", "\t", "Мастерская 日本"};
  std::vector<std::string> argv = {CHILD_PROBE, "args"};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess probe = ChildProcess::Program(argv, {.Out = ChildStream::File(dir / "out")});
  EXPECT_EQ(probe.ExitCode(), 0);
  std::string expected;
  // No argument holds a line feed, so one line per argument is unambiguous and the empty one shows
  // as an empty line.
  for (const std::string& arg : args) expected += arg + "\n";
  EXPECT_EQ(RedirectedText(ReadFileBytes(dir / "out")), expected);
}

TEST(ChildProcessTest, ARunningProgramIsEndedByKill) {
  ChildProcess probe = ChildProcess::Program({CHILD_PROBE, "wait"});
  EXPECT_TRUE(probe.Running());
  probe.Kill();
  EXPECT_EQ(probe.ExitCode(), 137);  // 128 + SIGKILL, as a shell shows it
  // ExitCode has already waited for the end, so this cannot race with the kill.
  EXPECT_FALSE(probe.Running());
}

TEST(ChildProcessTest, AChildThatCannotStartSaysWhy) {
  TempDir dir;
  // The two codes tell the stages apart: a missing program is ExecFailed, while a missing folder
  // or input file for a program that exists is SetupFailed.
  EXPECT_EQ(ChildProcess::Program({dir / "missing"}).ExitCode(), ChildProcess::ExecFailed);
  EXPECT_EQ(ChildProcess::Program({CHILD_PROBE, "args"}, {.Folder = dir / "missing"}).ExitCode(),
            ChildProcess::SetupFailed);
  EXPECT_EQ(ChildProcess::Program({CHILD_PROBE, "args"}, {.In = ChildStream::File(dir / "missing")})
                .ExitCode(),
            ChildProcess::SetupFailed);
}

}  // namespace
