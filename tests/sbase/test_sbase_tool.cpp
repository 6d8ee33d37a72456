// The sbase tool, run as a real process with no standard input.
#include <fcntl.h>

#include <algorithm>

#include "writer_support.h"

namespace {

// Runs the sbase tool as a child process and checks its exit code, both output streams and the
// base file it leaves. Runs within one test share base B, so a command can depend on what earlier
// ones wrote. A command that succeeds exits with 0, one that is refused or fails exits with 1 and
// a single error line, and wrong usage exits with 2 before the base is touched.
struct ToolRun {
  int Exit = -1;  // -1 when the tool did not end by itself
  std::string Out;
  std::string Err;
};

class SbaseToolTest : public WriterTest {
 protected:
  // sbase FILE args... (no FILE when WithFile is false)
  ToolRun Run(const std::vector<std::string>& args, bool WithFile = true) {
    std::vector<std::string> argv{SBASE_TOOL};
    if (WithFile) argv.push_back(B);
    argv.insert(argv.end(), args.begin(), args.end());
    // Output goes to files, not pipes: the parent reads only after Wait, and a full pipe would
    // block the tool forever. O_TRUNC keeps an earlier run's text out of this one.
    const std::string out = dir_ / "stdout", err = dir_ / "stderr";
    Child tool([&] {
      const int in = ::open("/dev/null", O_RDONLY);
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ::dup2(in, 0);
      ::dup2(o, 1);
      ::dup2(e, 2);
      // execv needs a null-terminated array of mutable pointers. These point into argv's strings,
      // so argv must not change from here on.
      std::vector<char*> raw;
      for (auto& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      // Reached only when execv fails; 127 differs from the 0, 1 and 2 that the tests expect.
      return 127;
    });
    const int status = tool.Wait();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes(out), ReadFileBytes(err)};
  }
};

TEST_F(SbaseToolTest, CommandsAndTheirAnswers) {
  struct Case {
    std::vector<std::string> Args;
    std::string Out;
  };
  // The order matters, as each command works on the base the previous ones left. addrow prints the
  // counter stored as LASTID, not the given ID: Beta is stored under 42 but answers 2, and get
  // then finds it by 42.
  const std::vector<Case> cases = {
      {{"create"}, ""},
      {{"addcat", "FIRMS", "2", "0"}, ""},
      {{"colnames", "FIRMS", "Name", "-City"}, ""},
      {{"addrow", "FIRMS", "Acme", "--id"}, "1\n"},  // --id after the category is a value
      {{"addrow", "--id", "42", "FIRMS", "Beta", ""}, "2\n"},
      {{"rewrite", "FIRMS", "1", "Acme Ltd", "--help"}, ""},
      {{"get", "FIRMS", "42"}, "42\tBeta\t\n"},
      {{"list"}, "FIRMS\t2\t2\t2\n"},
      {{"dump", "FIRMS"}, "ID\tName\t-City\n1\tAcme Ltd\t--help\n42\tBeta\t\n"},
      {{"check"}, "OK\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0]);
    const ToolRun run = Run(c.Args);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out, c.Out);
    EXPECT_EQ(run.Err, "");
  }
  EXPECT_EQ(ReadFileBytes(B),
            BaseText({"CATEGORIES=1", "NAME=FIRMS", "LASTID=2", "COLS=2", "ROWS=2", "ID", "Name",
                      "-City", "1", "Acme Ltd", "--help", "42", "Beta", ""}));
}

TEST_F(SbaseToolTest, FailuresPrintTheLastErrorAlone) {
  ASSERT_EQ(Run({"create"}).Exit, 0);
  ASSERT_EQ(Run({"addcat", "FIRMS", "2", "0"}).Exit, 0);
  const std::string before = ReadFileBytes(B);
  // Lengths in the errors count the ID slot: one value for FIRMS gives 1+1=2, against 2
  // columns+1=3. A count of -1 parses as a number, so the engine refuses it with exit code 1
  // instead of the tool reporting usage.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"addcat", "N", "1", "-1"}, "AddCat: Array length error! (N)"},
      {{"addcat", "FIRMS", "1", "1"}, "AddCat: Category name exists! (" + B + ")"},
      {{"addrow", "FIRMS", "x"},
       "AddRow: Array length error! (FIRMS>Length(RowData)=2<>GetColCount+1=3)"},
      {{"colnames", "FIRMS"},
       "SetColNames: Array length error! (FIRMS>Length(RowData)=1<>GetColCount+1=3)"},
      {{"rewrite", "FIRMS", "9", "a", "b"}, "RewriteRow: Row ID not found! (9)"},
      {{"get", "FIRMS", "7"}, "GetRow: Row ID not found! (7)"},
      {{"dump", "NONE"}, "GetColCount: Category not found! (NONE)"},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const ToolRun run = Run(args);
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Out, "");
    ASSERT_FALSE(run.Err.empty());
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1);
    // Only the ending is compared because a time stamp comes first. PC7 is the fixture's
    // COMPUTERNAME, which execv passes on with the environment.
    EXPECT_TRUE(run.Err.ends_with(" PC7 - " + error + "\n")) << run.Err;
  }
  EXPECT_EQ(ReadFileBytes(B), before);
}

TEST_F(SbaseToolTest, FailedCheckWritesNoLog) {
  const ToolRun run = Run({"check"});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_TRUE(run.Err.ends_with(" PC7 - ReadBase: Base file not found! (" + B + ")\n")) << run.Err;
  EXPECT_FALSE(Exists(Log()));
}

// The backup's writes fail (it leads to a full device): the save ends with the error's text.
TEST_F(SbaseToolTest, InputOutputErrorEndsWithItsTextAndExitOne) {
  // The base must exist before the link is planted, so that addcat has something to back up.
  ASSERT_EQ(Run({"create"}).Exit, 0);
  ASSERT_EQ(::symlink("/dev/full", Backup().c_str()), 0);
  const ToolRun run = Run({"addcat", "C", "1", "0"});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_TRUE(run.Err.starts_with("SCopyFile: " + Backup() + ": ")) << run.Err;
  EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1);
  EXPECT_EQ(ReadFileBytes(B), "CATEGORIES=0\r\n");
  EXPECT_FALSE(Exists(B + "_BUSY"));
}

TEST_F(SbaseToolTest, UsageErrorsAndHelp) {
  // The base is never created here, so a command that got as far as opening it would exit with 1,
  // not 2.
  const std::vector<std::vector<std::string>> wrong = {
      {"bogus"},
      {"create", "extra"},
      {"addcat", "N", "1"},
      {"addcat", "N", "x", "1"},
      {"addcat", "N", "1", "+1"},
      {"addrow"},
      {"addrow", "--id"},
      {"addrow", "--id", "4x", "FIRMS"},
      {"addrow", "--id", "4"},
      {"colnames"},
      {"rewrite", "FIRMS"},
      {"rewrite", "FIRMS", "x"},
      {"get", "FIRMS"},
      {"get", "FIRMS", "1", "2"},
      {"list", "extra"},
      {"dump"},
  };
  for (const auto& args : wrong) {
    // The label is the command and its argument count, such as "addcat +3" for addcat N x 1.
    SCOPED_TRACE(args[0] + " +" + std::to_string(args.size() - 1));
    const ToolRun run = Run(args);
    EXPECT_EQ(run.Exit, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_TRUE(run.Err.starts_with("usage: sbase")) << run.Err;
  }
  EXPECT_EQ(Run({}, false).Exit, 2);
  EXPECT_EQ(Run({B}, false).Exit, 2);
  // In FILE's place --help is an option, while after a category it is stored as a value.
  const ToolRun help = Run({"--help"}, false);
  EXPECT_EQ(help.Exit, 0);
  EXPECT_TRUE(help.Out.starts_with("usage: sbase"));
  EXPECT_EQ(help.Err, "");
  EXPECT_FALSE(Exists(B)) << "a usage error touched the base";
}

}  // namespace
