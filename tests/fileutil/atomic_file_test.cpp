// The atomic writer's failures, one at each step: before the rename the old file stays and no
// side file is left; after it the new file is in place and the failure says exactly that.
#include "fileutil/atomic_file.h"

#include "fileutil/fd_io.h"
#include "fileutil/io_error.h"
#include "fileutil/path_names.h"
#include "fileutil_test_support.h"
#include "platform/path_text.h"
#include "tests/common/injected_faults.h"

namespace {

namespace fs = std::filesystem;
using platform::FaultPoint;

ReplaceOutcome WriteNew(const std::string& target) {
  return WriteFileAtomically(target, [](platform::File& file, const std::string& side) {
    WriteAll(file, "new", 3, "Test", side);
  });
}

TEST(WriteFileAtomically, EachStepThatFailsLeavesTheTruthAndSaysIt) {
  TempDir dir;
  const std::string target = dir / "t", side = target + "_NEW";
  const std::string folder = ParentFolder(target);
  struct Case {
    const char* Step;
    FaultPoint Point;
    std::string PathEnd;
    ReplaceState State;
    std::string FailedPath;
  };
  const Case cases[] = {
      {"cannot create", FaultPoint::Open, side, ReplaceState::NotReplaced, side},
      {"write fails", FaultPoint::Write, side, ReplaceState::NotReplaced, side},
      {"flush fails", FaultPoint::FlushFile, side, ReplaceState::NotReplaced, side},
      {"close fails", FaultPoint::Close, side, ReplaceState::NotReplaced, side},
      {"rename fails", FaultPoint::Rename, target, ReplaceState::NotReplaced, target},
      {"folder's flush fails", FaultPoint::FlushFolder, folder, ReplaceState::ReplacedNotFlushed,
       folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Step);
    WriteFileBytes(target, "old contents");
    InjectedFaults faults;
    faults.Add(c.Point, c.PathEnd, platform::DeviceError());
    const ReplaceOutcome outcome = WriteNew(target);
    EXPECT_TRUE(faults.AllFired());
    EXPECT_EQ(outcome.State, c.State);
    EXPECT_EQ(outcome.Error, platform::DeviceError());
    EXPECT_EQ(outcome.Path, c.FailedPath);
    EXPECT_EQ(outcome.Reason(), c.FailedPath + ": " + platform::ErrorText(platform::DeviceError()));
    EXPECT_EQ(ReadFileBytes(target), c.State == ReplaceState::NotReplaced ? "old contents" : "new");
    EXPECT_FALSE(fs::exists(platform::PathFromUtf8(side)));
  }
}

TEST(WriteFileAtomically, AWholeWriteReplacesTheFileAndALeftoverSideFile) {
  TempDir dir;
  const std::string target = dir / "t";
  WriteFileBytes(target + "_NEW", "a leftover of a writer that was killed");
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed);
    if (existed) WriteFileBytes(target, "old contents");
    const ReplaceOutcome outcome = WriteNew(target);
    EXPECT_EQ(outcome.State, ReplaceState::Replaced);
    EXPECT_EQ(outcome.Reason(), "");
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_FALSE(fs::exists(platform::PathFromUtf8(target + "_NEW")));
  }
}

// A commit that must never replace: a taken name is refused and both files stay as they were.
TEST(CommitSideFileAsNew, ATakenNameIsRefusedAndAFreeOneTaken) {
  TempDir dir;
  const std::string target = dir / "t", side = dir / "side";
  WriteFileBytes(target, "theirs");
  WriteFileBytes(side, "mine");
  const ReplaceOutcome refused = CommitSideFileAsNew(side, target);
  EXPECT_EQ(refused.State, ReplaceState::NotReplaced);
  EXPECT_TRUE(platform::IsAlreadyExists(refused.Error)) << refused.Reason();
  EXPECT_EQ(ReadFileBytes(target), "theirs");
  EXPECT_EQ(ReadFileBytes(side), "mine");

  const std::string second = dir / "t_2";
  EXPECT_EQ(CommitSideFileAsNew(side, second).State, ReplaceState::Replaced);
  EXPECT_EQ(ReadFileBytes(second), "mine");
  EXPECT_FALSE(fs::exists(platform::PathFromUtf8(side)));

  // The folder's flush failing after the move: in place, and said.
  WriteFileBytes(side, "more");
  InjectedFaults faults;
  faults.Add(FaultPoint::FlushFolder, ParentFolder(second), platform::DeviceError());
  const ReplaceOutcome late = CommitSideFileAsNew(side, dir / "t_3");
  EXPECT_EQ(late.State, ReplaceState::ReplacedNotFlushed);
  EXPECT_EQ(ReadFileBytes(dir / "t_3"), "more");
}

}  // namespace
