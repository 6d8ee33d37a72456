// Batches: the same changes one save at a time and in one batch give the same base, results and
// log; what a batch leaves behind when it begins, ends, fails or is cancelled; and a batch
// between processes (busy for others, killed anywhere).
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <random>
#include <variant>

#include "writer_support.h"

namespace {

using Lines = std::vector<std::string>;

const std::string StartBase =
    BaseText({"CATEGORIES=3",
              "NAME=A", "LASTID=2", "COLS=2", "ROWS=4", "ID", "a1", "a2",
              "1", "x", "y", "007", "p", "q", "1", "x2", "y2", "5", "m", "n",
              "NAME=B", "LASTID=0", "COLS=1", "ROWS=0", "ID", "b1",
              "NAME=E", "LASTID=0", "COLS=0", "ROWS=0", "ID"});

// One engine call of a sequence; Run gives its result as text, so that two runs compare.
struct Op {
  std::string Name;
  std::function<std::string(TBaseRec&)> Run;
};

// A random sequence of changes and queries over StartBase: repeated and "007"-style IDs,
// changes that fail their tests, UseRowDataID on and off.
std::vector<Op> RandomOps(unsigned seed, int count) {
  std::mt19937 random(seed);
  const auto pick = [&](const auto& options) {
    return options[std::uniform_int_distribution<std::size_t>(0, std::size(options) - 1)(random)];
  };
  const std::vector<std::string> cats = {"A", "A", "A", "B", "E", "C", "X"};
  const std::vector<std::string> values = {"", "v", "Київ", "x", "a b", "y2", "\xFF"};
  const std::vector<std::string> ids = {"1", "007", "7", "5", "-2", "", "3", "4", "6", "8", "9", "10", "11"};
  const std::vector<std::int32_t> rowIDs = {1, 5, 7, 3, 6, -2, 99};
  std::vector<Op> ops;
  for (int i = 0; i < count; ++i) {
    const int kind = std::uniform_int_distribution<int>(0, 9)(random);
    const std::string cat = pick(cats);
    // Mostly the right length for A (2 columns); sometimes not.
    const std::size_t length = std::uniform_int_distribution<int>(0, 5)(random) == 0 ? 2 : 3;
    TStringArray row(length);
    for (auto& v : row) v = pick(values);
    if (kind <= 3) {
      const bool withID = kind == 3;
      row[0] = withID ? pick(ids) : row[0];
      ops.push_back({"AddRow", [=](TBaseRec& base) {
                       UseRowDataID = withID;
                       const std::int32_t id = AddRow(base, cat, row);
                       UseRowDataID = false;
                       return std::to_string(id);
                     }});
    } else if (kind <= 5) {
      const std::int32_t id = pick(rowIDs);
      ops.push_back({"RewriteRow", [=](TBaseRec& base) {
                       return std::to_string(RewriteRow(base, cat, id, row));
                     }});
    } else if (kind == 6) {
      ops.push_back({"SetColNames", [=](TBaseRec& base) {
                       return std::to_string(SetColNames(base, cat, row));
                     }});
    } else if (kind == 7) {
      const std::int32_t cols = std::uniform_int_distribution<int>(-1, 2)(random);
      const std::int32_t rows = std::uniform_int_distribution<int>(0, 2)(random);
      ops.push_back({"AddCat", [=](TBaseRec& base) {
                       return std::to_string(AddCatChecked(base, cat, cols, rows));
                     }});
    } else {
      const std::int32_t id = pick(rowIDs);
      ops.push_back({"queries", [=](TBaseRec& base) {
                       TStringArray got;
                       std::string result = GetValue(base, cat, 1, id) + "|" +
                                            std::to_string(GetRowCount(base, cat)) + "|" +
                                            std::to_string(GetRowIndex(base, cat, id)) + "|";
                       if (GetRow(base, cat, id, got))
                         for (const auto& cell : got) result += cell + ",";
                       return result;
                     }});
    }
  }
  return ops;
}

// The log without the batch's own lines, the base's name replaced.
Lines WithoutBatchLines(Lines lines, const std::string& name, const std::string& replacement) {
  std::erase_if(lines, [](const std::string& line) {
    return line.starts_with("BeginBatch: ") || line.starts_with("EndBatch: ");
  });
  for (std::string& line : lines)
    for (auto at = line.find(name); at != std::string::npos; at = line.find(name, at))
      line.replace(at, name.size(), replacement);
  return lines;
}

class BatchTest : public WriterTest {
 protected:
  // A second base in its own folder, for comparisons.
  std::string Other() const { return dir_ / "other/b"; }
};

TEST_F(BatchTest, SameChangesOneSaveAtATimeAndInOneBatchGiveTheSameBaseResultsAndLog) {
  ::mkdir((dir_ / "other").c_str(), 0777);
  for (unsigned seed = 1; seed <= 10; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<Op> ops = RandomOps(seed, 150);
    WriteFileBytes(B, StartBase);
    WriteFileBytes(Other(), StartBase);
    ::unlink(Log().c_str());
    ::unlink((Other() + "_base.log").c_str());

    std::vector<std::string> single, batched;
    ASSERT_TRUE(ReadBase(Base));
    for (const Op& op : ops) single.push_back(op.Run(Base));

    TBaseRec other;
    InitBase(other, Other());
    ASSERT_TRUE(BeginBatch(other)) << LastErrorText;
    for (const Op& op : ops) batched.push_back(op.Run(other));
    ASSERT_TRUE(EndBatch(other)) << LastErrorText;

    EXPECT_EQ(batched, single);
    EXPECT_EQ(ReadFileBytes(Other()), ReadFileBytes(B));
    EXPECT_EQ(ReadFileBytes(Other() + "_BACKUP"), StartBase);
    EXPECT_EQ(WithoutBatchLines(LogLines(Other() + "_base.log"), Other(), B), LogLines(Log()));

    // The handle after the batch is what a load of the new file gives.
    TBaseRec loaded;
    InitBase(loaded, Other());
    ASSERT_TRUE(ReadBase(loaded));
    ASSERT_EQ(other.Categories, loaded.Categories);
    for (std::int32_t i = 1; i <= loaded.Categories; ++i) {
      EXPECT_EQ(other.CatData[i].CatName, loaded.CatData[i].CatName);
      EXPECT_EQ(other.CatData[i].LastID, loaded.CatData[i].LastID);
      EXPECT_EQ(other.CatData[i].Rows, loaded.CatData[i].Rows);
      EXPECT_TRUE(Grid(other.CatData[i]) == Grid(loaded.CatData[i]));
    }
  }
}

// What each way into and out of a batch leaves: base, backup, temporary file, marker, log.
TEST_F(BatchTest, BeginEndAndCancel) {
  const std::string created =
      BaseText({"CATEGORIES=1", "NAME=F", "LASTID=1", "COLS=1", "ROWS=1", "ID", "N", "1", "v"});
  const auto createF = [&] {
    EXPECT_TRUE(CreateBase(Base));
    EXPECT_TRUE(AddCatChecked(Base, "F", 1, 0));
    EXPECT_TRUE(SetColNames(Base, "F", {"", "N"}));
    EXPECT_EQ(AddRow(Base, "F", {"", "v"}), 1);
  };

  // Creating over a file that is no base at all: nothing is read, the file is backed up whole.
  WriteFileBytes(B, "not a base\x1a\r\n");
  ASSERT_TRUE(BeginBatch(Base, BatchStart::CreateBase)) << LastErrorText;
  EXPECT_TRUE(Exists(B + "_BUSY"));
  createF();
  EXPECT_EQ(ReadFileBytes(B), "not a base\x1a\r\n");  // nothing reaches the disk before the end
  EXPECT_FALSE(ReadBase(Base));                      // a load would drop the batch's changes
  EXPECT_EQ(LastError(), "ReadBase: Batch already begun! (" + B + ")");
  EXPECT_FALSE(BeginBatch(Base));
  EXPECT_EQ(LastError(), "BeginBatch: Batch already begun! (" + B + ")");
  ASSERT_TRUE(EndBatch(Base)) << LastErrorText;
  EXPECT_EQ(ReadFileBytes(B), created);
  EXPECT_EQ(ReadFileBytes(Temp()), created);
  EXPECT_EQ(ReadFileBytes(Backup()), "not a base\x1a\r\n");
  EXPECT_FALSE(Exists(B + "_BUSY"));
  EXPECT_FALSE(Exists(B + "_NEW"));
  Lines log = LogLines(Log());
  EXPECT_EQ(log.front(), "BeginBatch: BEGIN: BASE=[" + B + "] CREATE");
  EXPECT_EQ(log.back(), "EndBatch: OK: BASE=[" + B + "] CHANGES=[4]");
  EXPECT_FALSE(EndBatch(Base));
  EXPECT_EQ(LastError(), "EndBatch: No batch begun! (" + B + ")");

  // Creating where there was no file: no backup.
  ::unlink(B.c_str());
  ::unlink(Backup().c_str());
  ASSERT_TRUE(BeginBatch(Base, BatchStart::CreateBase));
  createF();
  ASSERT_TRUE(EndBatch(Base));
  EXPECT_EQ(ReadFileBytes(B), created);
  EXPECT_FALSE(Exists(Backup()));

  // A batch without a successful change writes nothing.
  ::unlink(Temp().c_str());
  ASSERT_TRUE(BeginBatch(Base));
  EXPECT_EQ(AddRow(Base, "nope", {"", "v"}), -1);
  ASSERT_TRUE(EndBatch(Base));
  EXPECT_FALSE(Exists(Temp()));
  EXPECT_FALSE(Exists(Backup()));
  EXPECT_EQ(LogLines(Log()).back(), "EndBatch: OK: BASE=[" + B + "] CHANGES=[0]");

  // Cancelled: the file stays, the log says so, the handle is the file again.
  ASSERT_TRUE(BeginBatch(Base));
  EXPECT_EQ(AddRow(Base, "F", {"", "w"}), 2);
  EXPECT_EQ(GetValue(Base, "F", 1, 2), "w");  // queries see the batch's changes
  CancelBatch(Base);
  EXPECT_FALSE(InBatch(Base));
  EXPECT_EQ(ReadFileBytes(B), created);
  EXPECT_EQ(GetRowCount(Base, "F"), 1);
  EXPECT_FALSE(Exists(B + "_BUSY"));
  EXPECT_EQ(LogLines(Log()).back(), "CancelBatch: OK: BASE=[" + B +
                                        "] CHANGES=[1] NOT SAVED: the changes logged since BeginBatch");

  // A base that does not load: no batch, the marker released.
  WriteFileBytes(B, "CATEGORIES=x\r\n");
  EXPECT_FALSE(BeginBatch(Base));
  EXPECT_EQ(LastError(), "BeginBatch: Base opening error! (" + B + ")");
  EXPECT_FALSE(InBatch(Base));
  EXPECT_FALSE(Exists(B + "_BUSY"));

  // A failed end saved nothing and ends the batch; the handle keeps the changes.
  WriteFileBytes(B, created);
  ASSERT_TRUE(BeginBatch(Base));
  EXPECT_EQ(AddRow(Base, "F", {"", "w"}), 2);
  const std::string appFile = dir_ / "appfile";
  WriteFileBytes(appFile, "x");
  appData_.Set(appFile);
  EXPECT_FALSE(EndBatch(Base));
  EXPECT_EQ(LastError(), "EndBatch: TempFN rewrite error! (" + appFile + "/Ubrel/SBASE/b_TEMP): Not a directory");
  EXPECT_FALSE(InBatch(Base));
  EXPECT_FALSE(Exists(B + "_BUSY"));
  EXPECT_EQ(ReadFileBytes(B), created);
  EXPECT_EQ(GetValue(Base, "F", 1, 2), "w");
}

// The log of a batch is written in blocks, yet every line is there when the batch ends.
TEST_F(BatchTest, LogLinesOfABatchAreAllThereWhenItEnds) {
  WriteFileBytes(B, BaseText({"CATEGORIES=1", "NAME=F", "LASTID=0", "COLS=2", "ROWS=0", "ID",
                              "N", "M"}));
  constexpr int Rows = 20000;  // more than one block of lines
  ASSERT_TRUE(BeginBatch(Base));
  for (int i = 1; i <= Rows; ++i) ASSERT_EQ(AddRow(Base, "F", {"", std::to_string(i), "Ж"}), i);
  ASSERT_TRUE(EndBatch(Base));
  const Lines log = LogLines(Log());
  ASSERT_EQ(log.size(), 2u + 4u * Rows);
  EXPECT_EQ(log[log.size() - 2], "AddRow: OK: CAT=[F] RowID=[20000]");
  EXPECT_EQ(log[log.size() - 4], "Col1: 20000");
  EXPECT_EQ(log[log.size() - 3], "Col2: \xC6");
}

// A handle that goes while in a batch (its process ending without an end): nothing is saved, the
// lines logged are in the log, and the marker left behind is stale.
TEST_F(BatchTest, AHandleGoneInABatchSavesNothingButKeepsItsLog) {
  WriteFileBytes(B, BaseText({"CATEGORIES=1", "NAME=F", "LASTID=0", "COLS=1", "ROWS=0", "ID", "N"}));
  const std::string before = ReadFileBytes(B);
  {
    TBaseRec gone;
    InitBase(gone, B);
    ASSERT_TRUE(BeginBatch(gone));
    ASSERT_EQ(AddRow(gone, "F", {"", "v"}), 1);
  }
  EXPECT_EQ(ReadFileBytes(B), before);
  EXPECT_EQ(LogLines(Log()), (Lines{"BeginBatch: BEGIN: BASE=[" + B + "]", "AddRow: BEGIN: CAT=[F]",
                                    "Col1: v", "AddRow: OK: CAT=[F] RowID=[1]"}));
  CountedPauses pauses;
  EXPECT_EQ(AddRow(Base, "F", {"", "w"}), 1) << LastErrorText;
  EXPECT_EQ(pauses.Count(), 1);  // the stale marker, removed after one pause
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

}  // namespace
