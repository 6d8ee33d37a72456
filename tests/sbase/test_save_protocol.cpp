// The save sequence's failures made real, the busy marker between processes, and the
// temporary file shared by bases of one file name.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "fileutil/io_error.h"
#include "writer_support.h"

namespace {

using Lines = std::vector<std::string>;

class SaveProtocolTest : public WriterTest {
 protected:
  const std::string Start = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1", "ROWS=1",
                                      "ID", "name", "1", "old"});
  const std::string WithRow2 = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=2", "COLS=1",
                                         "ROWS=2", "ID", "name", "1", "old", "2", "new"});
};

// Another process that holds a base's busy marker until it is told to let go.
class MarkerHolder {
 public:
  explicit MarkerHolder(const std::string& base)
      : child_([this, base] {
          TBaseRec other;
          InitBase(other, base);
          if (!SetBaseBusy(other, "Holder")) return 1;
          ready_.Send();
          done_.Receive();
          return UnSetBaseBusy(other, "Holder") ? 0 : 2;
        }) {}
  // Waits until the marker is held; false when the child could not take it.
  bool Holds() { return ready_.Receive() == 'x'; }
  // Tells the child to let go; its exit code, 0 when it released the marker.
  int Release() {
    done_.Send();
    return child_.ExitCode();
  }

 private:
  SignalPipe ready_, done_;  // before child_: the child uses them from its first moment
  ChildProcess child_;
};

// Steps 6, 8 and 9 failing for real: what each leaves behind, and the attempts of each writer.
TEST_F(SaveProtocolTest, FailuresOfTempBackupAndReplaceSteps) {
  const std::string appFile = dir_ / "appfile";
  const auto appDataIsAFile = [&] {
    WriteFileBytes(appFile, "x");
    appData_.Set(appFile);
  };
  const auto backupIsAFolder = [&] {
    ::unlink(Backup().c_str());
    ::mkdir(Backup().c_str(), 0777);
  };
  const auto newIsAFolder = [&] { ::mkdir((B + "_NEW").c_str(), 0777); };
  const std::string rewritten = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1",
                                          "ROWS=1", "ID", "name", "1", "new"});
  const std::string named = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1", "ROWS=1",
                                      "ID", "Name", "1", "old"});
  const std::string tempOf6 = "{appfile}/Ubrel/SBASE/b_TEMP";
  struct Case {
    std::string Name;
    std::function<void()> Break;
    std::function<bool()> Run;
    std::string Error;     // {B} the base, {appfile} the file named by APPDATA; the reason last
    std::string Backup;    // "" : the backup stays as it was
    std::string Temp;      // "" : no temporary file
    int Pauses;            // five attempts with a pause after each
  };
  const std::string oldBackup = "old backup";
  const std::vector<Case> cases = {
      {"6 AddRow", appDataIsAFile, [&] { return AddRow(Base, "C", {"", "new"}) != -1; },
       "AddRow: TempFN rewrite error! (" + tempOf6 + "): Not a directory", "", "", 0},
      {"6 RewriteRow", appDataIsAFile, [&] { return RewriteRow(Base, "C", 1, {"", "new"}); },
       "RewriteRow: TempFN rewrite error! (" + tempOf6 + " IORes=20): Not a directory", "", "", 0},
      {"8 AddCat", backupIsAFolder,
       [&] {
         AddCat(Base, "D", 0, 0);
         return LastError().rfind("AddCat: ", 0) != 0;
       },
       "AddCat: BaseBackUp rewrite error! ({B}): {B}_BACKUP: Is a directory", "",
       BaseText({"CATEGORIES=2", "NAME=C", "LASTID=1", "COLS=1", "ROWS=1",
                                      "ID", "name", "1", "old", "NAME=D", "LASTID=0", "COLS=0",
                                      "ROWS=0", "ID"}),
       0},
      {"8 AddRow", backupIsAFolder, [&] { return AddRow(Base, "C", {"", "new"}) != -1; },
       "AddRow: BaseBackUp rewrite error! ({B}): {B}_BACKUP: Is a directory", "", WithRow2, 5},
      {"9 SetColNames", newIsAFolder, [&] { return SetColNames(Base, "C", {"", "Name"}); },
       "SetColNames: Base rewrite error! ({B}): {B}_NEW: Is a directory", Start, named, 0},
      {"9 RewriteRow", newIsAFolder, [&] { return RewriteRow(Base, "C", 1, {"", "new"}); },
       "RewriteRow: Base rewrite error! ({B}): {B}_NEW: Is a directory", Start, rewritten, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir fresh;
    appData_.Set(fresh / "app");
    WriteFileBytes(B, Start);
    ::rmdir(Backup().c_str());
    ::rmdir((B + "_NEW").c_str());
    WriteFileBytes(Backup(), oldBackup);
    ::unlink(Log().c_str());
    c.Break();

    CountedPauses pauses;
    EXPECT_FALSE(c.Run());
    EXPECT_EQ(pauses.Count(), c.Pauses);
    std::string error = c.Error;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{B}", B},
                                     {"{appfile}", appFile}})
      for (auto at = error.find(key); at != std::string::npos; at = error.find(key, at + value.size()))
        error.replace(at, key.size(), value);
    EXPECT_EQ(LastError(), error);
    EXPECT_EQ(ReadFileBytes(B), Start);
    if (!c.Name.starts_with("8")) {  // there the backup is a folder
      EXPECT_EQ(ReadFileBytes(Backup()), c.Backup.empty() ? oldBackup : c.Backup);
    }
    const std::string temp = fresh / "app/Ubrel/SBASE/b_TEMP";
    if (c.Temp.empty()) EXPECT_FALSE(Exists(temp));
    else EXPECT_EQ(ReadFileBytes(temp), c.Temp);
    EXPECT_FALSE(Exists(B + "_BUSY"));
    // The handle shows the base as it stayed.
    EXPECT_FALSE(CatExists(Base, "D"));
    EXPECT_EQ(GetRowCount(Base, "C"), 1);
    EXPECT_EQ(GetValue(Base, "C", 1, 1), "old");
    EXPECT_EQ(GetValueByPos(Base, "C", 1, 0), "name");
    const Lines log = LogLines(Log());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), error);
    for (const auto& line : log) EXPECT_EQ(line.find(": OK: "), std::string::npos) << line;
  }
}

TEST_F(SaveProtocolTest, IoErrorLeavingASaveReleasesTheMarker) {
  WriteFileBytes(B, Start);
  {
    // The temporary file, the first file the save writes, cannot hold the new base.
    const FileSizeLimit full(Start.size() + 2);
    EXPECT_THROW(AddRow(Base, "C", {"", "new"}), IoError);
  }
  EXPECT_FALSE(Exists(B + "_BUSY"));
  EXPECT_FALSE(Base.BusyFile.Valid());
  EXPECT_EQ(ReadFileBytes(B), Start);
}

// A marker that a live process holds survives all five attempts; nothing is touched or logged.
TEST_F(SaveProtocolTest, LiveMarkerOfAnotherProcessMakesTheSaveFailBusy) {
  WriteFileBytes(B, Start);
  ASSERT_EQ(AddRow(Base, "C", {"", "new"}), 2);  // a backup, a temporary file and a log exist
  MarkerHolder holder(B);
  ASSERT_TRUE(holder.Holds());
  EXPECT_EQ(ReadFileBytes(B + "_BUSY"), std::string(TestComputer) + "\r\n");

  const std::string base = ReadFileBytes(B), backup = ReadFileBytes(Backup()),
                    temp = ReadFileBytes(Temp()), log = ReadFileBytes(Log());
  CountedPauses pauses;
  EXPECT_EQ(AddRow(Base, "C", {"", "other"}), -1);
  EXPECT_EQ(pauses.Count(), 5);
  EXPECT_EQ(LastError(), "AddRow: BASE IS BUSY! (" + B + ")");
  EXPECT_EQ(ReadFileBytes(B), base);
  EXPECT_EQ(ReadFileBytes(Backup()), backup);
  EXPECT_EQ(ReadFileBytes(Temp()), temp);
  EXPECT_EQ(ReadFileBytes(Log()), log);
  EXPECT_TRUE(Exists(B + "_BUSY"));

  EXPECT_EQ(holder.Release(), 0);
  EXPECT_FALSE(Exists(B + "_BUSY"));
  EXPECT_EQ(AddRow(Base, "C", {"", "other"}), 3);
}

// The marker of a process killed while saving is cleared after one pause.
TEST_F(SaveProtocolTest, StaleMarkerOfAKilledProcessIsClearedAfterOnePause) {
  WriteFileBytes(B, Start);
  ChildProcess victim([&] {
    TBaseRec other;
    InitBase(other, B);
    SetBaseBusy(other, "Victim");
    ::raise(SIGKILL);
    return 0;
  });
  const int status = victim.Wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(Exists(B + "_BUSY"));

  CountedPauses pauses;
  EXPECT_EQ(AddRow(Base, "C", {"", "new"}), 2) << LastErrorText;
  EXPECT_EQ(pauses.Count(), 1);
  EXPECT_EQ(ReadFileBytes(B), WithRow2);
  EXPECT_FALSE(Exists(B + "_BUSY"));
}

TEST_F(SaveProtocolTest, NoBusyMarkerNeverCreatesOrDeletesTheMarker) {
  WriteFileBytes(B, Start);
  Base.NoBusyMarker = true;
  ASSERT_EQ(AddRow(Base, "C", {"", "new"}), 2);
  EXPECT_FALSE(Exists(B + "_BUSY"));
  WriteFileBytes(B + "_BUSY", "someone\r\n");
  CountedPauses pauses;
  ASSERT_EQ(AddRow(Base, "C", {"", "more"}), 3);
  EXPECT_EQ(pauses.Count(), 0) << "waited for a marker it should ignore";
  EXPECT_EQ(ReadFileBytes(B + "_BUSY"), "someone\r\n");
}

// Two bases of one file name in different folders share the temporary file; their saves take
// turns on it, so neither base ever receives the other's content.
TEST_F(SaveProtocolTest, SameFileNameInTwoFoldersTakeTurnsOnTheTemporaryFile) {
  constexpr int Saves = 25;
  const std::string names[2] = {"ONE", "TWO"};
  std::string paths[2];
  for (int i = 0; i < 2; ++i) {
    ::mkdir((dir_ / names[i]).c_str(), 0777);
    paths[i] = dir_ / (names[i] + "/b");
    WriteFileBytes(paths[i], GeneratedBase(names[i], 3, 5000));
  }
  std::vector<std::unique_ptr<ChildProcess>> writers;
  for (int i = 0; i < 2; ++i) {
    writers.push_back(std::make_unique<ChildProcess>([&, i] {
      TBaseRec base;
      InitBase(base, paths[i]);
      for (int n = 0; n < Saves; ++n)
        if (AddRow(base, names[i], {"", names[i], "", ""}) == -1) return 1;
      return 0;
    }));
  }
  for (auto& writer : writers) {
    const int status = writer->Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < 2; ++i) {
    TBaseRec base;
    InitBase(base, paths[i]);
    ASSERT_TRUE(ReadBase(base)) << LastErrorText;
    ASSERT_EQ(base.Categories, 1);
    EXPECT_EQ(base.CatData[1].CatName, names[i]);
    EXPECT_EQ(base.CatData[1].Rows, 5000 + Saves);
    for (int r = 5001; r <= 5000 + Saves; ++r) EXPECT_EQ(base.CatData[1].Cells[1][r], names[i]);
  }
}

// A save of another base of the same file name that stops (Ctrl-Z) while it holds the shared
// temporary file keeps every other save out only for a bounded time: then the other fails as
// with a temporary file it cannot open, and changes nothing.
TEST_F(SaveProtocolTest, AStoppedSaveHoldingTheTemporaryFileBlocksOthersOnlySoLong) {
  WriteFileBytes(B, Start);
  ASSERT_EQ(AddRow(Base, "C", {"", "new"}), 2);  // the temporary folder and file exist
  SignalPipe holding;
  ChildProcess stopped([&] {
    UniqueFd temp(::open(Temp().c_str(), O_RDWR | O_CLOEXEC));
    if (!temp.Valid() || !TryLockFile(temp.Get(), LockKind::Exclusive)) return 1;
    holding.Send();
    ::raise(SIGSTOP);
    return 0;
  });
  ASSERT_EQ(holding.Receive(), 'x');
  const RetryTiming saved = EngineTiming;
  EngineTiming.TempFileWait = std::chrono::milliseconds(300);
  const std::string before = ReadFileBytes(B);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(AddRow(Base, "C", {"", "blocked"}), -1);
  const auto waited = std::chrono::steady_clock::now() - start;
  EngineTiming = saved;
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_EQ(LastError(), "AddRow: TempFN rewrite error! (" + Temp() + "): held by another save");
  EXPECT_EQ(ReadFileBytes(B), before);
  EXPECT_FALSE(Exists(B + "_BUSY"));
}

// A backup that a full disk stops half-way: the backup before stays whole, no cut copy is left
// anywhere, the base stays as it was, and the next save goes through.
TEST_F(SaveProtocolTest, ABackupStoppedHalfWayLeavesThePreviousBackup) {
  const std::string longCell(4000, 'x');
  const std::string big = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1", "ROWS=1",
                                    "ID", "name", "1", longCell});
  WriteFileBytes(B, big);
  WriteFileBytes(Backup(), "the backup before");
  {
    // Room for the new, short base in the temporary file, not for a copy of the long one.
    const FileSizeLimit full(2000);
    EXPECT_THROW(RewriteRow(Base, "C", 1, {"", "short"}), IoError);
  }
  EXPECT_EQ(ReadFileBytes(Backup()), "the backup before");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Backup() + "_NEW")));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(B + "_NEW")));
  EXPECT_EQ(ReadFileBytes(B), big);
  EXPECT_FALSE(Exists(B + "_BUSY"));
  ASSERT_TRUE(RewriteRow(Base, "C", 1, {"", "short"})) << LastErrorText;
  EXPECT_EQ(ReadFileBytes(Backup()), big);
  EXPECT_EQ(GetValue(Base, "C", 1, 1), "short");
}

// CreateBase takes the marker like any writer: a base that another process is saving is not
// emptied under it.
TEST_F(SaveProtocolTest, CreateBaseWaitsForNoLiveMarker) {
  WriteFileBytes(B, Start);
  MarkerHolder holder(B);
  ASSERT_TRUE(holder.Holds());
  CountedPauses pauses;
  EXPECT_FALSE(CreateBase(Base));
  EXPECT_EQ(pauses.Count(), 5);
  EXPECT_EQ(LastError(), "CreateBase: BASE IS BUSY! (" + B + ")");
  EXPECT_EQ(ReadFileBytes(B), Start);
  EXPECT_EQ(holder.Release(), 0);
  EXPECT_TRUE(CreateBase(Base));
  EXPECT_EQ(ReadFileBytes(B), "CATEGORIES=0\r\n");
}

}  // namespace
