// Batches against their floors, measured in the same run:
// - one batch of 1,000,000 AddRow (6 short cells) into an empty category, then EndBatch, against
//   writing the same bytes (the new base and the log's lines) with plain buffered writes;
// - one batch of 100,000 RewriteRow on a base of 300,000 rows, against one single-change save
//   of that base (a RewriteRow outside a batch) and against a plain write of the base's bytes.
// Prints times, ratios and the peak memory of the process.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench/fresh_folder.h"
#include "fileutil/file_utils.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/process_memory.h"
#include "sbase/SBase2.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long PeakKb() { return static_cast<long>(platform::PeakResidentBytes() / 1024); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The floor: bytes already in memory written to a new file through a 1 MiB buffer.
double PlainWrite(const std::string& path, const std::string& bytes) {
  const auto start = Clock::now();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  static char buffer[1 << 20];
  std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  // In line-sized pieces, as a program writing them one by one would.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find('\n', at);
    const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
    std::fwrite(bytes.data() + at, 1, next - at, out);
    at = next;
  }
  std::fclose(out);
  return Seconds(start);
}

void Fail() {
  std::fprintf(stderr, "%s\n", LastErrorText.c_str());
  std::exit(1);
}

// One batch of Rows AddRow into a new base in dir; its time.
double AddRowBatch(const std::string& base, int Rows) {
  {
    std::ofstream(base, std::ios::binary)
        << "CATEGORIES=1\r\nNAME=T\r\nLASTID=0\r\nCOLS=6\r\nROWS=0\r\nID\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n";
  }
  TBaseRec handle;
  InitBase(handle, base);
  TStringArray row{"", "", "bb", "", "c", "12.01.2020", "x"};
  const auto start = Clock::now();
  if (!BeginBatch(handle)) Fail();
  for (int i = 1; i <= Rows; ++i) {
    const std::string n = std::to_string(i);
    row[1].assign(1, 'a').append(n);
    row[3] = n;
    if (AddRow(handle, "T", row) == -1) Fail();
  }
  const auto end = Clock::now();
  if (!EndBatch(handle)) Fail();
  std::printf("  (changes %.2f s, EndBatch %.2f s)\n", std::chrono::duration<double>(end - start).count(), Seconds(end));
  return Seconds(start);
}

void AddRows(const std::string& dir) {
  constexpr int Rows = 1000000;
  // A first run makes the bytes of the floor; the writes of each part reach the disk before the
  // next part is timed, so that none pays for another's write-back.
  // Parts alternate, the best of three of each counts: the machine is shared.
  AddRowBatch(dir + "/first.sdb", Rows);
  const std::string baseBytes = ReadAll(dir + "/first.sdb");
  const std::string logBytes = ReadAll(dir + "/first.sdb_base.log");
  double floor = 1e9, batch = 1e9;
  for (int round = 0; round < 3; ++round) {
    platform::FlushEverything();
    floor = std::min(floor, PlainWrite(dir + "/plain.sdb", baseBytes) +
                                PlainWrite(dir + "/plain.log", logBytes));
    platform::FlushEverything();
    const std::string base = dir + "/add" + std::to_string(round) + ".sdb";
    batch = std::min(batch, AddRowBatch(base, Rows));
    fs::remove(base);
    fs::remove(base + "_base.log");
    fs::remove(base + "_BACKUP");
  }
  std::printf("1,000,000 AddRow in one batch: %.2f s; plain writes of the same %.1f MB (base %.1f MB, "
              "log %.1f MB): %.2f s; ratio %.2f (goal 3 or less)\n",
              batch, (baseBytes.size() + logBytes.size()) / 1e6, baseBytes.size() / 1e6,
              logBytes.size() / 1e6, floor, batch / floor);
}

void RewriteRows(const std::string& dir) {
  constexpr int Rows = 300000, Rewrites = 100000, Cols = 5;
  const std::string base = dir + "/rewrite.sdb";
  {
    std::ofstream out(base, std::ios::binary);
    out << "CATEGORIES=1\r\nNAME=T\r\nLASTID=" << Rows << "\r\nCOLS=" << Cols << "\r\nROWS=" << Rows
        << "\r\nID\r\n";
    for (int c = 1; c <= Cols; ++c) out << "col" << c << "\r\n";
    for (int r = 1; r <= Rows; ++r) {
      out << r << "\r\n";
      for (int c = 1; c <= Cols; ++c) out << "value " << r << "." << c << "\r\n";
    }
  }
  const std::string baseBytes = ReadAll(base);
  platform::FlushEverything();
  const double plain = PlainWrite(dir + "/plain.sdb", baseBytes);
  platform::FlushEverything();
  TBaseRec handle;
  InitBase(handle, base);
  TStringArray row(Cols + 1);

  // One single-change save first (it also makes the temporary folder).
  double single = 1e9;
  for (int round = 0; round < 3; ++round) {
    for (int c = 1; c <= Cols; ++c) row[c].assign("single ").append(std::to_string(round));
    const auto start = Clock::now();
    if (!RewriteRow(handle, "T", 7, row)) Fail();
    single = std::min(single, Seconds(start));
  }

  std::mt19937 random(5);
  std::uniform_int_distribution<int> pick(1, Rows);
  const auto start = Clock::now();
  if (!BeginBatch(handle)) Fail();
  for (int i = 0; i < Rewrites; ++i) {
    const std::int32_t id = pick(random);
    if (!GetRow(handle, "T", id, row)) Fail();
    row[2].assign("changed ").append(std::to_string(i));
    row[4].assign("also ").append(std::to_string(i));
    if (!RewriteRow(handle, "T", id, row)) Fail();
  }
  if (!EndBatch(handle)) Fail();
  const double batch = Seconds(start);
  std::printf("100,000 RewriteRow in one batch on %d rows (%.1f MB): %.2f s; one single-change save: "
              "%.3f s, ratio %.2f (goal 3 or less); a plain write of the base: %.3f s, ratio %.2f\n",
              Rows, baseBytes.size() / 1e6, batch, single, batch / single, plain, batch / plain);
}

}  // namespace

int main() {
  const std::string folder = FreshFolder("bench_batch");
  if (folder.empty()) return 1;
  platform::SetEnv("APPDATA", folder + "/app");
  platform::SetEnv("COMPUTERNAME", "BENCH");
  ConsoleEcho = false;
  SFPSUMessages = false;
  AddRows(folder);
  RewriteRows(folder);
  std::printf("peak memory of the process: %.1f MB\n", PeakKb() / 1024.0);
  fs::remove_all(platform::PathFromUtf8(folder));
  return 0;
}
