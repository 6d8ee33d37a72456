// scripts/run.sh as a user starts it, with its set-up and build skipped (KXCONVERT_RUN_PROGRAM
// names the kxconvert built here): what it hands kxconvert, its exit code, and whether it says
// where the base went.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_support.h"

namespace {

namespace fs = std::filesystem;

class RunScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    run_ = root_.Path() + "/run";
    elsewhere_ = root_.Path() + "/elsewhere";
    fs::create_directory(run_);
    fs::create_directory(elsewhere_);
  }

  // The script started in the folder elsewhere, standard input from /dev/null.
  RunResult Script(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/bin/bash", RUN_SCRIPT};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env{"KXCONVERT_RUN_PROGRAM=" + std::string(KXCONVERT),
                                 "APPDATA=" + root_.Path() + "/appdata", "HOME=" + root_.Path(),
                                 "PATH=/usr/bin:/bin", "COMPUTERNAME=TESTPC"};
    const std::string out = root_.Path() + "/out", err = root_.Path() + "/err";
    ChildProcess script = ChildProcess::Program(
        argv,
        {.In = ChildStream::File("/dev/null"), .Out = ChildStream::File(out),
         .Err = ChildStream::File(err), .Folder = elsewhere_},
        env);
    RunResult result;
    result.ExitCode = script.ExitCode();
    result.Stdout = ReadFileBytes(out);
    result.Stderr = ReadFileBytes(err);
    return result;
  }

  void CopySource() {
    fs::copy_file(std::string(FIXTURES_DIR) + "/edge/Tarnvik2.dat", run_ + "/Tarnvik2.dat",
                  fs::copy_options::overwrite_existing);
  }

  TestFolder root_;
  std::string run_, elsewhere_;
};

const char* const BaseWentTo = "The base went to ";

// A path to Tarnvik2.dat names its folder, as for kxconvert; relative to where the script was
// started.
TEST_F(RunScriptTest, APathToTheSourceConvertsInItsFolder) {
  const std::string edgeBase = ReadFileBytes(std::string(FIXTURES_DIR) + "/edge/KXBase.sdb.expected");
  for (const std::string& arg : {run_ + "/Tarnvik2.dat", std::string("../run/Tarnvik2.dat"), run_}) {
    SCOPED_TRACE(arg);
    fs::remove_all(run_);
    fs::create_directory(run_);
    CopySource();
    const RunResult result = Script({arg});
    EXPECT_EQ(result.ExitCode, 0) << result.Stdout << result.Stderr;
    EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") == edgeBase);
    EXPECT_NE(result.Stdout.find(std::string(BaseWentTo) + fs::canonical(run_).string() + "/KXBase.sdb\n"),
              std::string::npos)
        << result.Stdout;
    EXPECT_TRUE(fs::is_empty(elsewhere_));
  }
}

// A wrong command line, an error, and a check end with kxconvert's exit code and say nothing of
// a base, even where an older one lies in the folder.
TEST_F(RunScriptTest, NoBaseIsNamedWhereNoneWasWritten) {
  CopySource();
  WriteFileBytes(run_ + "/KXBase.sdb", "an older base\r\n");
  const struct {
    std::vector<std::string> Args;
    int ExitCode;
    std::string Says;  // on standard output, after kxconvert's own lines
  } cases[] = {
      {{"--bogus", run_}, 64, "kxconvert did not run: a wrong command line (exit code 64)"},
      {{"--check", "--force", run_}, 64, "kxconvert did not run: a wrong command line (exit code 64)"},
      {{run_}, 1, "kxconvert ended with an error or converted nothing (exit code 1)"},
      {{"--check", run_ + "/Tarnvik2.dat"}, 0, "Check done: nothing was written."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.front());
    const RunResult result = Script(c.Args);
    EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Stderr;
    EXPECT_NE(result.Stdout.find(c.Says), std::string::npos) << result.Stdout;
    EXPECT_EQ(result.Stdout.find(BaseWentTo), std::string::npos) << result.Stdout;
    if (c.ExitCode == 64) {
      EXPECT_TRUE(result.Stderr.ends_with("Try --help.\n")) << result.Stderr;
    }
    EXPECT_EQ(ReadFileBytes(run_ + "/KXBase.sdb"), "an older base\r\n");
  }
}

}  // namespace
