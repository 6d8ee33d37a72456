// Saves on POSIX: forked writers that hold, stop, race or are killed, full disks (a file size
// limit), and symbolic links at the base and its side files.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "fileutil/io_error.h"
#include "save_sequence_support.h"
#include "writer_posix_support.h"

namespace {

using Lines = std::vector<std::string>;



namespace fs = std::filesystem;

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

  // The same error at a batch's end ends the batch and releases the marker it held.
  ASSERT_TRUE(BeginBatch(Base));
  ASSERT_EQ(AddRow(Base, "C", {"", "new"}), 2);
  {
    const FileSizeLimit full(Start.size() + 2);
    EXPECT_THROW(EndBatch(Base), IoError);
  }
  EXPECT_FALSE(InBatch(Base));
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

  ExpectBusyAndNothingTouched();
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
    const platform::File temp = HeldFile(Temp(), platform::LockKind::Exclusive);
    if (!temp.Valid()) return 1;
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

// Two processes append 100 rows each to a base large enough that their saves overlap: every
// reported success is in the base once under its own ID, every failure says why.
TEST_F(ConcurrencyTest, TwoWritersAppendingAtOnceLoseNothing) {
  constexpr int BaseRows = 30000;
  constexpr int RowsEach = 100;
  WriteFileBytes(B, GeneratedBase("C", 3, BaseRows));
  SignalPipe ready, go;
  std::vector<std::unique_ptr<ChildProcess>> writers;
  for (int w = 0; w < 2; ++w) {
    writers.push_back(std::make_unique<ChildProcess>([&, w] {
      std::ofstream report(dir_ / Join("report", std::to_string(w)));
      TBaseRec base;
      InitBase(base, B);
      ready.Send();
      go.Receive();
      for (int n = 0; n < RowsEach; ++n) {
        const std::string value = Join("w", std::to_string(w), "-", std::to_string(n));
        LastErrorText.clear();
        const std::int32_t id = AddRow(base, "C", {"", value, "", ""});
        report << value << '\t' << id << '\t' << LastError() << std::endl;
      }
      return 0;
    }));
  }
  ASSERT_EQ(ready.Receive(), 'x');
  ASSERT_EQ(ready.Receive(), 'x');
  go.Send();
  go.Send();
  for (auto& writer : writers) {
    const int status = writer->Wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  TBaseRec base;
  InitBase(base, B);
  ASSERT_TRUE(ReadBase(base)) << LastErrorText;
  const CatDataRec& cat = base.CatData[1];
  std::map<std::string, std::vector<std::string>> idsOfValue;
  for (std::int32_t r = BaseRows + 1; r <= cat.Rows; ++r)
    idsOfValue[cat.Cells[1][r].Str()].push_back(cat.Cells[0][r].Str());

  std::set<std::string> successIds;
  int successes[2] = {0, 0}, failures = 0;
  for (int w = 0; w < 2; ++w) {
    std::istringstream report(ReadFileBytes(dir_ / Join("report", std::to_string(w))));
    int lines = 0;
    for (std::string line; std::getline(report, line); ++lines) {
      std::istringstream fields(line);
      std::string value, id, why;
      std::getline(fields, value, '\t');
      std::getline(fields, id, '\t');
      std::getline(fields, why);
      SCOPED_TRACE(line);
      if (id == "-1") {
        ++failures;
        EXPECT_TRUE(why == "AddRow: BASE IS BUSY! (" + B + ")" ||
                    why == "AddRow: SetBaseBusy error! (" + B + ")");
        EXPECT_EQ(idsOfValue.count(value), 0u);
        continue;
      }
      ++successes[w];
      ASSERT_EQ(idsOfValue[value].size(), 1u);
      EXPECT_EQ(idsOfValue[value][0], id);
      EXPECT_TRUE(successIds.insert(id).second) << "ID handed out twice";
    }
    EXPECT_EQ(lines, RowsEach);
  }
  // Nothing in the base that no writer reported.
  EXPECT_EQ(cat.Rows - BaseRows, successes[0] + successes[1]);
  EXPECT_GT(successes[0], 0);
  EXPECT_GT(successes[1], 0);
  std::cout << "successes " << successes[0] << " + " << successes[1] << ", failures " << failures
            << "\n";
}

// The base as a writer that appends "x" rows leaves it after Rows of them.
std::string BaseAfter(int BaseRows, int Rows) {
  std::string text = GeneratedBase("C", 2, BaseRows);
  const std::string counts = "LASTID=" + std::to_string(BaseRows) + "\r\nCOLS=2\r\nROWS=" +
                             std::to_string(BaseRows) + "\r\n";
  const auto at = text.find(counts);
  text.replace(at, counts.size(),
               "LASTID=" + std::to_string(Rows) + "\r\nCOLS=2\r\nROWS=" + std::to_string(Rows) +
                   "\r\n");
  for (int r = BaseRows + 1; r <= Rows; ++r) text.append(std::to_string(r)).append("\r\nx\r\n\r\n");
  return text;
}

// A writer killed at random moments of back-to-back saves: the base is always the old or the
// new one, whole, and the next writer clears the dead one's marker.
TEST_F(ConcurrencyTest, WriterKilledAnywhereLeavesOldOrNewBase) {
  constexpr int BaseRows = 20000;
  constexpr int Kills = 100;
  WriteFileBytes(B, GeneratedBase("C", 2, BaseRows));
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delayMicros(0, 40000);
  int rows = BaseRows;
  for (int kill = 0; kill < Kills; ++kill) {
    SignalPipe started;
    ChildProcess writer([&] {
      TBaseRec base;
      InitBase(base, B);
      for (bool first = true;; first = false) {
        if (AddRow(base, "C", {"", "x", ""}) == -1) return 1;
        if (first) started.Send();
      }
    });
    ASSERT_EQ(started.Receive(), 'x') << "kill " << kill;
    std::this_thread::sleep_for(std::chrono::microseconds(delayMicros(random)));
    ::kill(writer.Pid(), SIGKILL);
    const int status = writer.Wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own, kill " << kill;

    TBaseRec base;
    InitBase(base, B);
    ASSERT_TRUE(ReadBase(base)) << "kill " << kill << ": " << LastErrorText;
    const int now = base.CatData[1].Rows;
    ASSERT_GT(now, rows) << "kill " << kill;  // at least the first save went through
    ASSERT_EQ(ReadFileBytes(B), BaseAfter(BaseRows, now)) << "kill " << kill;
    rows = now;
  }
}

// Saves waiting for the lock of a temporary file with a second name, while the first of them to
// get it replaces it: the others find, once they have the old file's lock, that the name has
// moved on, and wait for the new file's lock instead of writing the old file.
TEST_F(LinkTest, SavesWaitingForAReplacedTemporaryFileNeverWriteTheOldOne) {
  const std::string names[2] = {"ONE", "TWO"};
  std::string paths[2];
  for (int i = 0; i < 2; ++i) {
    fs::create_directories(dir_ / names[i]);
    paths[i] = dir_ / (names[i] + "/b");
    WriteFileBytes(paths[i], GeneratedBase(names[i], 1, 3));
  }
  fs::create_directories(dir_ / "app/Ubrel/SBASE");
  const std::string victim = dir_ / "victim";
  WriteFileBytes(victim, "precious");
  ASSERT_EQ(::link(victim.c_str(), Temp().c_str()), 0);

  // Another save's hold on the old file, until both saves wait for it.
  SignalPipe holding, release;
  ChildProcess holder([&] {
    const platform::File temp = HeldFile(Temp(), platform::LockKind::Exclusive);
    if (!temp.Valid()) return 1;
    holding.Send();
    release.Receive();
    return 0;
  });
  ASSERT_EQ(holding.Receive(), 'x');
  std::vector<std::unique_ptr<ChildProcess>> savers;
  for (int i = 0; i < 2; ++i) {
    savers.push_back(std::make_unique<ChildProcess>([&, i] {
      TBaseRec base;
      InitBase(base, paths[i]);
      return AddRow(base, names[i], {"", "saved"}) == 4 ? 0 : 1;
    }));
  }
  // Both hold their markers, and have had time to load their small bases and reach the lock.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while ((!Exists(paths[0] + "_BUSY") || !Exists(paths[1] + "_BUSY")) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  release.Send();
  EXPECT_EQ(holder.ExitCode(), 0);
  for (auto& saver : savers) EXPECT_EQ(saver->ExitCode(), 0);

  EXPECT_EQ(ReadFileBytes(victim), "precious");
  EXPECT_EQ(fs::hard_link_count(victim), 1u);
  EXPECT_EQ(fs::hard_link_count(Temp()), 1u);
  for (int i = 0; i < 2; ++i) {
    TBaseRec base;
    InitBase(base, paths[i]);
    ASSERT_TRUE(ReadBase(base)) << LastErrorText;
    EXPECT_EQ(GetValue(base, names[i], 1, 4), "saved");
    EXPECT_EQ(GetValue(base, names[i], 1, 3), "r3c1");
  }
}

// Saves and a batch through a link: the target takes every change and the link stays; the
// marker, backup and log are beside the target, nothing is left beside the link.
TEST_F(LinkTest, ChangesThroughALinkReachTheTarget) {
  fs::create_directories(dir_ / "data");
  fs::create_directories(dir_ / "view");
  const std::string target = dir_ / "data/b";
  const std::string link = dir_ / "view/b";
  Link("../data/b", link);
  InitBase(Base, link);
  ASSERT_TRUE(CreateBase(Base)) << LastErrorText;
  ASSERT_TRUE(AddCatChecked(Base, "C", 1, 0)) << LastErrorText;
  ASSERT_TRUE(BeginBatch(Base));
  ASSERT_EQ(AddRow(Base, "C", {"", "x"}), 1);
  ASSERT_TRUE(EndBatch(Base)) << LastErrorText;

  EXPECT_TRUE(IsLink(link));
  EXPECT_EQ(ReadFileBytes(target), BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1",
                                             "ROWS=1", "ID", "1", "1", "x"}));
  EXPECT_EQ(ReadFileBytes(target + "_BACKUP"),
            BaseText({"CATEGORIES=1", "NAME=C", "LASTID=0", "COLS=1", "ROWS=0", "ID", "1"}));
  EXPECT_NE(ReadFileBytes(target + "_base.log").find("AddRow: OK: "), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "view"), fs::directory_iterator()), 1);
  EXPECT_FALSE(fs::exists(target + "_BUSY"));
}

// Links planted at the side files of a save: none is written through, to a file that exists or
// to one that does not. A link where the backup or a new file is made is replaced by the file
// itself; one at the marker or the temporary file makes the save fail with a line naming it; one
// at the log sends its lines to the fallback log.
TEST_F(LinkTest, PlantedLinksAtTheSideFilesAreNeverWrittenThrough) {
  const std::string start = BaseText({"CATEGORIES=1", "NAME=C", "LASTID=1", "COLS=1", "ROWS=1",
                                      "ID", "name", "1", "old"});
  const std::string fallback = dir_ / (std::string(TestComputer) + "_b_base.log");
  struct Case {
    std::string Name;
    std::function<std::string()> At;  // where the link is planted
    bool Saved;
    std::string Error;  // {B}, {T}: the base, the temporary file
  };
  const std::vector<Case> cases = {
      {"backup", [&] { return Backup(); }, true, ""},
      {"new backup", [&] { return Backup() + "_NEW"; }, true, ""},
      {"new base", [&] { return B + "_NEW"; }, true, ""},
      {"log", [&] { return Log(); }, true, ""},
      {"fallback log", [&] { return fallback; }, true, ""},
      {"temporary file", [&] { return Temp(); }, false,
       "AddRow: TempFN rewrite error! ({T}): a symbolic link, not followed"},
      {"marker", [&] { return B + "_BUSY"; }, false,
       "AddRow: SetBaseBusy error! ({B}): {B}_BUSY: a symbolic link, not followed"},
  };
  for (const bool victimExists : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Name + (victimExists ? " -> victim" : " -> missing"));
      TempDir fresh;
      appData_.Set(fresh / "app");
      fs::create_directories(fresh / "app/Ubrel/SBASE");
      const std::string temp = fresh / "app/Ubrel/SBASE/b_TEMP";
      for (const std::string& side : {Backup(), Backup() + "_NEW", B + "_NEW", Log(), fallback})
        ::unlink(side.c_str());
      WriteFileBytes(B, start);
      const std::string victim = fresh / "victim";
      if (victimExists) {
        WriteFileBytes(victim, "precious");
        ::chmod(victim.c_str(), 0444);
      }
      const std::string at = c.Name == "temporary file" ? temp : c.At();
      if (c.Name == "fallback log") Link(victim, Log());  // the log falls back, and that too is a link
      Link(victim, at);

      const bool saved = AddRow(Base, "C", {"", "new"}) != -1;
      EXPECT_EQ(saved, c.Saved) << LastErrorText;
      if (victimExists) {
        EXPECT_EQ(ReadFileBytes(victim), "precious");
        EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      } else {
        EXPECT_FALSE(fs::exists(victim));
      }
      if (saved) {
        EXPECT_EQ(ReadFileBytes(B), BaseText({"CATEGORIES=1", "NAME=C", "LASTID=2", "COLS=1",
                                              "ROWS=2", "ID", "name", "1", "old", "2", "new"}));
        EXPECT_FALSE(IsLink(B));
        EXPECT_EQ(ReadFileBytes(Backup()), start);
        EXPECT_FALSE(IsLink(Backup()));
        EXPECT_FALSE(fs::exists(fs::symlink_status(B + "_NEW")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(Backup() + "_NEW")));
      } else {
        std::string error = c.Error;
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{B}", B}, {"{T}", temp}})
          for (auto i = error.find(key); i != std::string::npos; i = error.find(key, i + value.size()))
            error.replace(i, key.size(), value);
        EXPECT_EQ(LastError(), error);
        EXPECT_EQ(ReadFileBytes(B), start);
        EXPECT_TRUE(IsLink(at));
      }
      if (c.Name == "log") {
        EXPECT_TRUE(IsLink(Log()));
        EXPECT_NE(ReadFileBytes(fallback).find("AddRow: OK: "), std::string::npos);
      }
      EXPECT_FALSE(fs::exists(fs::symlink_status(B + "_BUSY")) && c.Name != "marker");
      ::unlink(at.c_str());
      ::unlink(Log().c_str());
      if (victimExists) ::chmod(victim.c_str(), 0644);
    }
  }
}

// A batch's log that a full disk cuts: the batch is saved, the lines that did not reach the log
// are counted on the handle when it ends, and the next line starts on a line of its own.
TEST_F(BatchTest, LinesOfABatchThatAFullDiskCutsAreCounted) {
  WriteFileBytes(B, BaseText({"CATEGORIES=1", "NAME=F", "LASTID=0", "COLS=1", "ROWS=0", "ID", "N"}));
  const auto batch = [](TBaseRec& base) {
    if (!BeginBatch(base)) return false;
    for (int i = 1; i <= 3; ++i) AddRow(base, "F", {"", "value " + std::to_string(i)});
    return EndBatch(base);
  };
  // The same batch on another base, with room: the lines it logs.
  fs::create_directories(dir_ / "other");
  WriteFileBytes(Other(), ReadFileBytes(B));
  TBaseRec other;
  InitBase(other, Other());
  ASSERT_TRUE(batch(other)) << LastErrorText;
  const std::size_t lines = LogLines(Other() + "_base.log").size();
  ASSERT_EQ(lines, 1u + 3u * 3u + 1u);

  const std::string earlier = std::string(1000, '.') + "\r\n";
  WriteFileBytes(Log(), earlier);
  std::string console;
  {
    StdoutCapture out;  // made before the limit: it captures into a file of its own
    bool saved = false;
    {
      // Room for the base and the first line of the log, not for more.
      const FileSizeLimit full(earlier.size() + 100);
      saved = batch(Base);
    }
    console = out.Take();
    ASSERT_TRUE(saved) << LastErrorText;
  }
  EXPECT_EQ(ReadFileBytes(B), ReadFileBytes(Other()));
  EXPECT_NE(console.find("LogFileWrite: APPEND error!"), std::string::npos) << console;
  const std::string log = ReadFileBytes(Log());
  ASSERT_EQ(log.size(), earlier.size() + 100);
  const auto whole = static_cast<std::int64_t>(std::count(log.begin(), log.end(), '\n')) - 1;
  EXPECT_GE(whole, 1);
  EXPECT_EQ(Base.LogLinesLost, static_cast<std::int64_t>(lines) - whole);

  ASSERT_EQ(AddRow(Base, "F", {"", "after"}), 4);
  const Lines after = LogLines(Log());
  ASSERT_EQ(after.size(), 1u + static_cast<std::size_t>(whole) + 1u + 3u);
  EXPECT_EQ(after[after.size() - 3], "AddRow: BEGIN: CAT=[F]");
  EXPECT_EQ(after.back(), "AddRow: OK: CAT=[F] RowID=[4]");
}

// A batch holds the base busy for every other writer; killed anywhere, it leaves the old or the
// new base, whole, and a stale marker that the next save clears.
TEST_F(BatchTest, BetweenProcesses) {
  const std::string before = GeneratedBase("C", 3, 20000);
  WriteFileBytes(B, before);

  SignalPipe begun, finish;
  ChildProcess batch([&] {
    if (!BeginBatch(Base)) return 1;
    AddRow(Base, "C", {"", "a", "b", "c"});
    begun.Send();
    finish.Receive();
    return EndBatch(Base) ? 0 : 2;
  });
  ASSERT_EQ(begun.Receive(), 'x');
  TBaseRec other;
  InitBase(other, B);
  EXPECT_EQ(AddRow(other, "C", {"", "1", "2", "3"}), -1);
  EXPECT_EQ(LastError(), "AddRow: BASE IS BUSY! (" + B + ")");
  finish.Send();
  const int status = batch.Wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(ReadFileBytes(B), before);
  ASSERT_TRUE(ReadBase(other));

  // Killed at random moments of a batch of many rows: before, during and after its replace.
  const auto runBatch = [&](SignalPipe& started) {
    started.Send();
    if (!BeginBatch(Base)) return 1;
    for (int i = 0; i < 20000; ++i) AddRow(Base, "C", {"", "k", "l", "m"});
    return EndBatch(Base) ? 0 : 2;
  };
  const auto start = std::chrono::steady_clock::now();
  {
    SignalPipe started;
    ChildProcess whole([&] { return runBatch(started); });
    ASSERT_EQ(whole.Wait(), 0);
  }
  const auto wholeMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(ReadBase(other));
  std::mt19937 random(7);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string old = ReadFileBytes(B);
    SignalPipe started;
    ChildProcess victim([&] { return runBatch(started); });
    ASSERT_EQ(started.Receive(), 'x');
    ::usleep(static_cast<useconds_t>(
        std::uniform_int_distribution<std::int64_t>(0, wholeMicros * 6 / 5)(random)));
    ::kill(victim.Pid(), SIGKILL);
    victim.Wait();
    const std::string now = ReadFileBytes(B);
    TBaseRec check;
    InitBase(check, B);
    ASSERT_TRUE(ReadBase(check)) << LastErrorText;
    if (now != old) {
      EXPECT_EQ(GetRowCount(check, "C"), GetRowCount(other, "C") + 20000);
    }
    ASSERT_NE(AddRow(other, "C", {"", "n", "o", "p"}), -1) << LastErrorText;
    ASSERT_TRUE(ReadBase(other));
  }
}

// A temporary file with a second name (a hard link planted there) is replaced by a new file
// under the old one's lock, never written through.
TEST_F(SideLinkTest, ATemporaryFileWithASecondNameIsReplacedByANewFile) {
  const LinkCase cases[] = {
      {"temporary file", {Temp()}, false, 1},
      {"new temporary file", {Temp(), Temp() + "_NEW"}, false, 1},
  };
  for (const LinkCase& c : cases) SaveWithLinks(c);
}

}  // namespace
