// sbase after a save's point of no return: the base replaced, then the folder's flush or the
// marker's removal failing (system calls failed by a preloaded library). The change is saved
// once, its ID printed, the trouble said, exit 2; a batch the same.
#include <unistd.h>

#include <cstring>

#include "fileutil/path_names.h"
#include "tests/common/child_process.h"
#include "tests/sbase/writer_support.h"

extern char** environ;

namespace {

struct ToolRun {
  int Exit = -1;
  std::string Out;
  std::string Err;
};

class SbaseAftermathTest : public WriterTest {
 protected:
  // sbase B args... with Input on standard input, the fault library preloaded with Faults set.
  ToolRun Run(const std::vector<std::string>& args, const std::vector<std::string>& faults,
              const std::string& input = "") {
    std::vector<std::string> argv{SBASE_TOOL, B};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string("LD_PRELOAD=") + FAULT_PRELOAD);
    env.insert(env.end(), faults.begin(), faults.end());
    const std::string in = dir_ / "stdin", out = dir_ / "stdout", err = dir_ / "stderr";
    WriteFileBytes(in, input);
    ChildProcess tool = ChildProcess::Program(
        argv, {.In = ChildStream::File(in), .Out = ChildStream::File(out), .Err = ChildStream::File(err)},
        env);
    const int status = tool.Wait();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes(out), ReadFileBytes(err)};
  }

  const std::string Start = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1", "ROWS=1",
                                      "ID", "name", "1", "old"});
  const std::string WithRow2 = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=2", "COLS=1",
                                         "ROWS=2", "ID", "name", "1", "old", "2", "new"});
};

TEST_F(SbaseAftermathTest, AChangeSavedBeforeTheFolderFlushFailedIsSaidOnceAndNotAsAFailure) {
  const std::string folder = ParentFolder(B), eio = std::strerror(EIO);
  const std::string said =
      "sbase: " + B + " holds the new base and " + Backup() +
      " the one it replaced, but the change may not have reached the disk: flushing the folder "
      "failed (" + folder + ": " + eio + "); the change is saved and logged. Do not make the "
      "change again; copy the base to another disk to keep it safe.\n";
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    std::string Input;
    std::string Out;
  };
  const Case cases[] = {
      {"addrow", {"addrow", "C", "new"}, "", "2\n"},
      {"batch", {"batch"}, "addrow\tC\tnew\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFileBytes(B, Start);
    // The backup's flush of the folder, then the base's.
    const ToolRun run = Run(c.Args, {"KX_FAIL_FOLDER_FSYNC=2"}, c.Input);
    EXPECT_EQ(run.Exit, 2);
    EXPECT_EQ(run.Out, c.Out);
    EXPECT_EQ(run.Err, said);
    EXPECT_EQ(ReadFileBytes(B), WithRow2);
    EXPECT_EQ(ReadFileBytes(Backup()), Start);
    EXPECT_FALSE(Exists(B + "_BUSY"));
  }
}

TEST_F(SbaseAftermathTest, AMarkerThatCannotBeRemovedIsSaid) {
  const std::string eio = std::strerror(EIO);
  WriteFileBytes(B, Start);
  const ToolRun run = Run({"batch"}, {"KX_FAIL_UNLINK=_BUSY"}, "addrow\tC\tnew\n");
  EXPECT_EQ(run.Exit, 2);
  EXPECT_EQ(run.Err, "sbase: the busy marker " + B + "_BUSY could not be removed (" + eio +
                         "): every program that changes the base finds it busy until it is "
                         "gone; it may be removed once no program works on the base.\n");
  EXPECT_EQ(ReadFileBytes(B), WithRow2);
  EXPECT_TRUE(Exists(B + "_BUSY"));
}

}  // namespace
