// The sbase tool as a process, in what only POSIX has: a file size limit (a full disk), a full
// device, symbolic links, another user's rights, a folder as standard input.
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/app/sbase_tool_support.h"
#include "tests/sbase/writer_posix_support.h"

namespace {

// A disk that fills during the save: it ends with the error's text, the base as it was.
TEST_F(SbaseToolTest, InputOutputErrorEndsWithItsTextAndExitOne) {
  ASSERT_EQ(Run({"create"}).Exit, 0);
  ToolRun run;
  {
    // Room for the tool's own lines and the log, not for the new base.
    const FileSizeLimit full(4000);
    run = Run({"addcat", "C", "1", "1000"});
  }
  EXPECT_EQ(run.Exit, 1);
  EXPECT_TRUE(run.Err.starts_with("AddCat: " + Temp() + ": File too large")) << run.Err;
  EXPECT_TRUE(OneLine(run.Err)) << run.Err;
  EXPECT_EQ(ReadFileBytes(B), "CATEGORIES=0\r\n");
  EXPECT_FALSE(Exists(B + "_BUSY"));
}


// A base the user may not read, or a folder the user may not write: the tool fails at once with
// the system's reason, never as busy. Root reads and writes anywhere, so then the tool runs as
// the unprivileged user 65534, from a copy beside the base: the build folder may lie in one that
// user cannot enter (a clone in a `mktemp -d` folder).
TEST_F(SbaseToolTest, UnreadableBaseOrUnwritableFolderFailsWithItsReason) {
  const bool root = ::geteuid() == 0;
  std::string tool = SBASE_TOOL;
  if (root) {
    tool = dir_ / "sbase";
    fs::copy_file(SBASE_TOOL, tool);
    fs::permissions(tool, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  ::chmod(dir_.Path().c_str(), root ? 0755 : 0555);
  const std::string err = dir_ / "stderr";
  const auto runUnprivileged = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv{tool, B};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto body = [&] {
      if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                   ::setresuid(65534, 65534, 65534) != 0))
        return 77;
      std::vector<char*> pointers;
      for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
      pointers.push_back(nullptr);
      ::execv(pointers[0], pointers.data());
      return 127;
    };
    return ChildProcess(body, {.Err = ChildStream::File(err)}).ExitCode();
  };
  WriteFileBytes(B, "CATEGORIES=0\r\n");
  ::chmod(B.c_str(), 0000);
  const int unreadable = runUnprivileged({"check"});
  if (unreadable == 77) GTEST_SKIP() << "cannot run as an unprivileged user";
  EXPECT_EQ(unreadable, 1);
  EXPECT_EQ(ReadFileBytes(err), "sbase: " + B + " cannot be opened: Permission denied\n");

  ::chmod(B.c_str(), 0644);
  EXPECT_EQ(runUnprivileged({"addcat", "C", "1", "0"}), 1);
  EXPECT_EQ(ReadFileBytes(err),
            "sbase: AddCat: SetBaseBusy error! (" + B + "): " + B + "_BUSY: Permission denied\n");
  ::chmod(dir_.Path().c_str(), 0755);
  EXPECT_EQ(ReadFileBytes(B), "CATEGORIES=0\r\n");
}


// Edits through a symbolic link change the file it points at, in its own folder: the link stays
// a link, and the marker, backup and log are beside the target, where every name of the base
// finds the one marker.
TEST_F(SbaseToolTest, EditsThroughALinkChangeItsTarget) {
  fs::create_directory(dir_ / "data");
  fs::create_directory(dir_ / "view");
  const std::string target = dir_ / "data/real.sdb";
  const std::string before = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=0", "COLS=1", "ROWS=0",
                                       "ID", "1"});
  WriteFileBytes(target, before);
  B = dir_ / "view/link.sdb";
  ASSERT_EQ(::symlink("../data/real.sdb", B.c_str()), 0);

  const ToolRun run = Run({"addrow", "C", "x"});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(B)));
  EXPECT_EQ(ReadFileBytes(target), BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1",
                                             "ROWS=1", "ID", "1", "1", "x"}));
  EXPECT_EQ(ReadFileBytes(target + "_BACKUP"), before);
  EXPECT_NE(ReadFileBytes(target + "_base.log").find("AddRow: OK: "), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "view"), fs::directory_iterator()), 1);

  TBaseRec owner;
  InitBase(owner, target);
  ASSERT_TRUE(SetBaseBusy(owner, "Test"));
  const ToolRun info = Run({"info"});
  EXPECT_TRUE(info.Out.starts_with("file\t" + dir_ / "view/../data/real.sdb" + "\n")) << info.Out;
  EXPECT_TRUE(info.Out.ends_with("busy\tyes\tPC7\n")) << info.Out;
  ASSERT_TRUE(UnSetBaseBusy(owner, "Test"));
}

// Output that cannot be written whole, at the end or in the middle of a long answer (a full
// device), ends with exit 1 and one line on standard error.
TEST_F(SbaseToolTest, OutputToAFullDeviceFailsTheRun) {
  WriteFileBytes(B, GeneratedBase("C", 3, 20000));  // its dump is far beyond one block
  const std::vector<std::vector<std::string>> cases = {
      {"check"}, {"dump", "C"}, {"get", "C", "7"}, {"--help"}};
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args[0] + " > /dev/full");
    const ToolRun run = RunWith(args, {!args[0].starts_with("-"), "", OutputTo::DevFull});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, "sbase: standard output: No space left on device\n");
  }
}

// An export file that cannot be written whole (a full disk) leaves no cut file: neither under
// its name nor beside it.
TEST_F(SbaseToolTest, ExportOntoAFullDiskLeavesNoCutFile) {
  WriteFileBytes(B, GeneratedBase("BIG", 3, 20000));
  const std::string out = dir_ / "out";
  ToolRun run;
  {
    const FileSizeLimit full(100000);  // far less than the dump of BIG
    run = Run({"export", out});
  }
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Err, "sbase: " + out + "/BIG.csv: File too large\n");
  EXPECT_TRUE(FilesIn(out).empty()) << testing::PrintToString(FilesIn(out));
  EXPECT_FALSE(fs::exists(out + ".sbase-export"));
}

// Batch input that cannot be read (standard input a folder) ends the batch: nothing saved.
TEST_F(SbaseToolTest, BatchInputThatCannotBeReadSavesNothing) {
  const std::string start = BaseText({"CATEGORIES=1", "NAME=F", "LASTID=0", "COLS=2", "ROWS=0",
                                      "ID", "1", "2"});
  WriteFileBytes(B, start);
  const ToolRun run = RunWith({"batch"}, {true, "", OutputTo::File, true});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Err, "sbase: standard input: Is a directory; the batch is cancelled\n");
  EXPECT_EQ(ReadFileBytes(B), start);
  EXPECT_FALSE(Exists(Backup()));
  EXPECT_FALSE(Exists(B + "_BUSY"));
}

// DIR a symbolic link that leads nowhere: said so, nothing made.
TEST_F(SbaseToolTest, ExportIntoADanglingLinkSaysWhatItIs) {
  WriteFileBytes(B, "CATEGORIES=0\r\n");
  fs::create_symlink(dir_ / "gone", dir_ / "link");
  const ToolRun run = Run({"export", dir_ / "link"});
  EXPECT_EQ(run.Exit, 1);
  EXPECT_EQ(run.Err, dir_ / "link" + " is a symbolic link to " + dir_ / "gone" +
                         ", which is not there; name a folder, or make the one it leads to\n");
  EXPECT_FALSE(fs::exists(dir_ / "gone"));
}

// On a terminal list and get begin with a header line for the person reading; into a file
// (CommandsAndTheirAnswers) or a pipe they print the rows alone, as scripts read them.
TEST_F(SbaseToolTest, ListAndGetShowAHeaderOnATerminal) {
  ASSERT_EQ(Run({"create"}).Exit, 0);
  ASSERT_EQ(Run({"addcat", "FIRMS", "2", "0"}).Exit, 0);
  ASSERT_EQ(Run({"colnames", "FIRMS", "Name", "City"}).Exit, 0);
  ASSERT_EQ(Run({"addrow", "FIRMS", "Acme", "Kyiv"}).Exit, 0);
  const auto onTerminal = [&](const std::vector<std::string>& args) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    std::vector<std::string> argv{SBASE_TOOL, B};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess tool = ChildProcess::Program(argv, {.Terminal = slave});
    ::close(slave);
    std::string screen;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) screen.append(buffer, static_cast<std::size_t>(n));
    ::close(master);
    const int status = tool.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
    return screen;
  };
  EXPECT_EQ(onTerminal({"list"}), "CATEGORY\tCOLS\tROWS\tLASTID\r\nFIRMS\t2\t1\t1\r\n");
  EXPECT_EQ(onTerminal({"get", "FIRMS", "1"}), "ID\tName\tCity\r\n1\tAcme\tKyiv\r\n");
}

}  // namespace
