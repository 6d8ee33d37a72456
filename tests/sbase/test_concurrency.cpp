// Writers in several processes at once, and writers killed in the middle of their saves.
#include <signal.h>

#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "writer_support.h"

namespace {

class ConcurrencyTest : public WriterTest {};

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

}  // namespace
