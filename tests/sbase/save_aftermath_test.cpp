// Trouble after a save's point of no return (the base renamed into place): the folder's flush
// failing, the busy marker that cannot be removed or closed. The change is saved, logged as done
// and reported as success, and the handle says what went wrong; faults injected through the
// seam's test hooks, on both platforms.
#include "fileutil/io_error.h"
#include "fileutil/path_names.h"
#include "save_sequence_support.h"
#include "tests/common/injected_faults.h"

namespace {

using Lines = std::vector<std::string>;
using platform::FaultPoint;

std::string DeviceErrorText() { return platform::ErrorText(platform::DeviceError()); }

// A single change and a batch's end: the same save, the same truth after it.
struct SaveKind {
  const char* Name;
  const char* Operation;
  std::function<bool(TBaseRec&)> AddOneRow;
};

const SaveKind SaveKinds[] = {
    {"single change", "AddRow", [](TBaseRec& Base) { return AddRow(Base, "C", {"", "new"}) == 2; }},
    {"batch", "EndBatch",
     [](TBaseRec& Base) {
       return BeginBatch(Base) && AddRow(Base, "C", {"", "new"}) == 2 && EndBatch(Base);
     }},
};

TEST_F(SaveProtocolTest, AFolderFlushFailingAfterTheReplaceIsSavedLoggedAndSaid) {
  const std::string folder = ParentFolder(B);
  for (const SaveKind& kind : SaveKinds) {
    SCOPED_TRACE(kind.Name);
    WriteFileBytes(B, Start);
    InitBase(Base, B);
    {
      InjectedFaults faults;
      // The backup's flush of the folder first, then the base's.
      faults.Add(FaultPoint::FlushFolder, folder, platform::DeviceError(), 1);
      EXPECT_TRUE(kind.AddOneRow(Base));
      EXPECT_TRUE(faults.AllFired());
    }
    EXPECT_EQ(ReadFileBytes(B), WithRow2);
    EXPECT_EQ(ReadFileBytes(Backup()), Start);
    EXPECT_FALSE(Exists(B + "_NEW"));
    EXPECT_FALSE(Exists(B + "_BUSY"));
    const std::string reason = folder + ": " + DeviceErrorText();
    EXPECT_EQ(Base.Aftermath.NotFlushed, reason);
    EXPECT_TRUE(Base.Aftermath.BackupMade);
    EXPECT_EQ(SaveAftermathText(Base),
              (Lines{B + " holds the new base and " + Backup() +
                     " the one it replaced, but the change may not have reached the disk: "
                     "flushing the folder failed (" + reason + "); the change is saved and logged"}));
    // Logged as done, then what went wrong.
    const Lines log = LogLines(Log());
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].rfind(std::string(kind.Operation) + ": OK: ", 0), 0u)
        << log[log.size() - 2];
    EXPECT_EQ(log.back(), std::string(kind.Operation) + ": Base saved, not flushed to disk! (" + B +
                              "): " + reason);
    // A later save that reaches the disk takes the earlier one with it.
    EXPECT_EQ(AddRow(Base, "C", {"", "third"}), 3);
    EXPECT_FALSE(Base.Aftermath.Any());
  }
}

// Before the point of no return the backup's own flush failing is a failure like any other: the
// base as it was.
TEST_F(SaveProtocolTest, TheBackupsFolderFlushFailingSavesNothing) {
  WriteFileBytes(B, Start);
  InjectedFaults faults;
  faults.Add(FaultPoint::FlushFolder, ParentFolder(B), platform::DeviceError());
  EXPECT_THROW(AddRow(Base, "C", {"", "new"}), IoError);
  EXPECT_TRUE(faults.AllFired());
  EXPECT_EQ(ReadFileBytes(B), Start);
  EXPECT_FALSE(Exists(B + "_BUSY"));
  EXPECT_FALSE(Base.Aftermath.Any());
}

TEST_F(SaveProtocolTest, AMarkerThatCannotBeRemovedAtTheEndIsSaid) {
  for (const SaveKind& kind : SaveKinds) {
    SCOPED_TRACE(kind.Name);
    WriteFileBytes(B, Start);
    InitBase(Base, B);
    {
      InjectedFaults faults;
      faults.Add(FaultPoint::RemoveName, B + "_BUSY", platform::DeviceError());
      EXPECT_TRUE(kind.AddOneRow(Base));
      EXPECT_TRUE(faults.AllFired());
    }
    EXPECT_EQ(ReadFileBytes(B), WithRow2);
    EXPECT_TRUE(Exists(B + "_BUSY"));
    EXPECT_EQ(Base.Aftermath.MarkerLeft, DeviceErrorText());
    EXPECT_EQ(SaveAftermathText(Base),
              (Lines{"the busy marker " + B + "_BUSY could not be removed (" + DeviceErrorText() +
                     "): every program that changes the base finds it busy until it is gone; it "
                     "may be removed once no program works on the base"}));
    EXPECT_EQ(LastError(), std::string(kind.Operation) + ": UnSetBaseBusy error! (" + B + "): " +
                               DeviceErrorText());
    // Its owner let it go: the next save removes it as stale, after one pause.
    CountedPauses pauses;
    EXPECT_EQ(AddRow(Base, "C", {"", "third"}), 3);
    EXPECT_EQ(pauses.Count(), 1);
    EXPECT_FALSE(Exists(B + "_BUSY"));
    EXPECT_FALSE(Base.Aftermath.Any());
  }
}

// The marker's close failing once it is removed leaves nothing behind: the save is whole and
// nothing is wrong to say.
TEST_F(SaveProtocolTest, AMarkerWhoseCloseFailsAfterItsRemovalIsNoTrouble) {
  WriteFileBytes(B, Start);
  InjectedFaults faults;
  faults.Add(FaultPoint::Close, B + "_BUSY", platform::DeviceError());
  EXPECT_EQ(AddRow(Base, "C", {"", "new"}), 2);
  EXPECT_TRUE(faults.AllFired());
  EXPECT_EQ(ReadFileBytes(B), WithRow2);
  EXPECT_FALSE(Exists(B + "_BUSY"));
  EXPECT_FALSE(Base.Aftermath.Any());
  EXPECT_EQ(LogLines(Log()).back(), "AddRow: OK: CAT=[C] RowID=[2]");
}

// The marker's lock failing after its file was made: the file made goes; one that cannot be
// removed is said to stand, and when it may be removed.
TEST_F(SaveProtocolTest, AMarkerWhoseLockFailsIsNotLeftUnsaid) {
  for (const bool removable : {true, false}) {
    SCOPED_TRACE(removable ? "removable" : "not removable");
    WriteFileBytes(B, Start);
    InjectedFaults faults;
    faults.Add(FaultPoint::Lock, B + "_BUSY", platform::DeviceError());
    if (!removable) faults.Add(FaultPoint::RemoveName, B + "_BUSY", platform::DeviceError());
    EXPECT_EQ(AddRow(Base, "C", {"", "new"}), -1);
    EXPECT_TRUE(faults.AllFired());
    std::string error = "AddRow: SetBaseBusy error! (" + B + "): " + B + "_BUSY: " + DeviceErrorText();
    if (!removable)
      error += "; it was left (" + DeviceErrorText() +
               ") and may be removed once no program works on the base";
    EXPECT_EQ(LastError(), error);
    EXPECT_EQ(Exists(B + "_BUSY"), !removable);
    EXPECT_EQ(ReadFileBytes(B), Start);
    platform::RemoveFile(B + "_BUSY");
  }
}

}  // namespace
