// Load speed and memory of ReadBase against its floor, a raw scan of the same bytes (open, read
// the whole file, count its line ends), on the large fixture base and on generated bases of
// about 100 MB: whole processes side by side (`sbase FILE check` against `wc -l FILE`, with the
// peak memory of each), then the load inside this process; then shapes that must cost no more
// than ordinary data of their size (`bench_load shapes` runs these alone).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/fresh_folder.h"
#include "bench/line_ends.h"
#include "bench/whole_process.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "platform/process_memory.h"
#include "sbase/SBase2.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

platform::File OpenForScan(const std::string& path) {
  platform::File file = platform::File::Open(path, platform::File::Mode::Read, platform::File::Share::All);
  if (!file.Valid()) std::abort();
  return file;
}

// A floor: read the file in 128 KB chunks into one buffer and count its line ends.
std::size_t ChunkedScan(const std::string& path) {
  platform::File file = OpenForScan(path);
  static char buffer[128 * 1024];
  std::size_t lineEnds = 0;
  for (std::int64_t n; (n = file.Read(buffer, sizeof buffer)) > 0;)
    lineEnds += CountLineEnds(buffer, buffer + n);
  return lineEnds;
}

// The other floor: read the file whole into a fresh buffer and count its line ends.
std::size_t RawScan(const std::string& path) {
  platform::File file = OpenForScan(path);
  const auto size = static_cast<std::size_t>(file.Size().value_or(0));
  auto buffer = std::make_unique_for_overwrite<char[]>(size + 1);
  std::size_t got = 0;
  for (std::int64_t n; got < size && (n = file.Read(buffer.get() + got, size - got)) > 0;)
    got += static_cast<std::size_t>(n);
  return CountLineEnds(buffer.get(), buffer.get() + got);
}

struct BestRun {
  double Millis = 0;
  long PeakKb = 0;
};

long ResidentKb() { return static_cast<long>(platform::ResidentBytes() / 1024); }
long PeakKb() { return static_cast<long>(platform::PeakResidentBytes() / 1024); }

// Whether this process's peak can be measured from here on: where the system cannot start it
// again (Windows), only in a process that has done nothing else yet.
bool freshProcess = true;
bool PeakFromNow() {
  const bool fresh = std::exchange(freshProcess, false);
  return platform::ResetPeakResident() || fresh;
}

void Measure(const std::string& label, const std::string& path, int rounds) {
  const double fileMb = static_cast<double>(std::filesystem::file_size(platform::PathFromUtf8(path))) / (1024.0 * 1024.0);
  ChunkedScan(path);  // page cache warm for all, in chunks: no memory that the peak would count
  // Memory: peak and resident growth of one fresh load, against the file size.
  platform::GiveBackFreedMemory();  // what earlier rounds freed goes back: growth is this load's
  const long rssBefore = ResidentKb();
  const bool peakKnown = PeakFromNow();
  long rssLoaded = 0;
  {
    TBaseRec base;
    InitBase(base, path);
    ReadBase(base);
    rssLoaded = ResidentKb();
  }
  const long peak = PeakKb();
  const double peakMb = static_cast<double>(peak - rssBefore) / 1024.0;
  const double heldMb = static_cast<double>(rssLoaded - rssBefore) / 1024.0;

  double scanBest = 1e300, chunkedBest = 1e300, loadBest = 1e300, reloadBest = 1e300;
  std::size_t lineEnds = 0;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    lineEnds = RawScan(path);
    scanBest = std::min(scanBest, Millis(Clock::now() - t0));
    t0 = Clock::now();
    if (ChunkedScan(path) != lineEnds) std::abort();
    chunkedBest = std::min(chunkedBest, Millis(Clock::now() - t0));

    auto base = std::make_unique<TBaseRec>();
    InitBase(*base, path);
    t0 = Clock::now();
    if (!ReadBase(*base)) {
      std::printf("load failed: %s\n", LastErrorText.c_str());
      std::exit(1);
    }
    loadBest = std::min(loadBest, Millis(Clock::now() - t0));
    // A reload into the same handle (what every single-change save does).
    t0 = Clock::now();
    ReadBase(*base);
    reloadBest = std::min(reloadBest, Millis(Clock::now() - t0));
  }

  std::printf("%s: %.1f MB, %zu line ends, best of %d\n", label.c_str(), fileMb, lineEnds, rounds);
  std::printf("  raw scan, whole-file buffer %9.2f ms\n", scanBest);
  std::printf("  raw scan, 128 KB chunks     %9.2f ms\n", chunkedBest);
  std::printf("  load into a fresh handle    %9.2f ms   %.2f x whole-file scan, %.2f x chunked scan\n",
              loadBest, loadBest / scanBest, loadBest / chunkedBest);
  std::printf("  reload into the same handle %9.2f ms   %.2f x whole-file scan, %.2f x chunked scan\n",
              reloadBest, reloadBest / scanBest, reloadBest / chunkedBest);
  if (peakKnown)
    std::printf("  memory: peak +%.1f MB (%.2f x file), held after load +%.1f MB (%.2f x file)\n",
                peakMb, peakMb / fileMb, heldMb, heldMb / fileMb);
  else
    std::printf("  memory: held after load +%.1f MB (%.2f x file); the peak: bench_load base PATH\n",
                heldMb, heldMb / fileMb);
}

// About targetBytes of base: many categories, short cells (IDs, numbers, dates, names) and long
// ones (memos of a few hundred bytes up to 4 KB).
void GenerateBase(const std::string& path, std::size_t targetBytes) {
  std::mt19937 rng(20240611);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const std::string letters = "abcdefghijklmnopqrstuvwxyz \xD0\x90\xD0\x91\xD0\x92";
  auto text = [&](int length) {
    std::string s;
    s.reserve(static_cast<std::size_t>(length));
    while (static_cast<int>(s.size()) < length)
      s += letters[static_cast<std::size_t>(pick(0, static_cast<int>(letters.size()) - 1))];
    return s;
  };
  const int categories = 300;
  const std::size_t perCategory = targetBytes / categories;
  std::string out = "CATEGORIES=" + std::to_string(categories) + "\r\n";
  for (int k = 1; k <= categories; ++k) {
    const int cols = pick(1, 24);
    const bool memos = k % 5 == 0;  // every fifth category holds long cells
    std::string rowsText;
    int rows = 0;
    while (rowsText.size() < perCategory) {
      ++rows;
      rowsText += std::to_string(rows) + "\r\n";
      for (int c = 1; c <= cols; ++c) {
        int length = pick(0, 14);
        if (memos && c % 3 == 0) length = pick(100, 4096);
        else if (c % 4 == 0) length = pick(16, 80);
        rowsText += text(length) + "\r\n";
      }
    }
    out += "NAME=CAT" + std::to_string(k) + "\r\nLASTID=" + std::to_string(rows) +
           "\r\nCOLS=" + std::to_string(cols) + "\r\nROWS=" + std::to_string(rows) + "\r\nID\r\n";
    for (int c = 1; c <= cols; ++c) out += "Column " + std::to_string(c) + "\r\n";
    out += rowsText;
  }
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

// About targetBytes of base in 20 categories of 5 columns of short cells.
void GenerateSimpleBase(const std::string& path, std::size_t targetBytes) {
  std::mt19937 rng(7);
  const std::size_t perCategory = targetBytes / 20;
  std::string out = "CATEGORIES=20\r\n";
  for (int k = 1; k <= 20; ++k) {
    std::string rowsText;
    int rows = 0;
    while (rowsText.size() < perCategory) {
      ++rows;
      rowsText += std::to_string(rows) + "\r\n";
      for (int c = 1; c <= 5; ++c)
        rowsText += "value " + std::to_string(rng() % 100000000) + " of row " + std::to_string(rows) +
                    "\r\n";
    }
    out += "NAME=CAT" + std::to_string(k) + "\r\nLASTID=" + std::to_string(rows) +
           "\r\nCOLS=5\r\nROWS=" + std::to_string(rows) + "\r\nID\r\n1\r\n2\r\n3\r\n4\r\n5\r\n";
    out += rowsText;
  }
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

// One category of one column whose single row holds a value of valueBytes bytes; or, with
// shortLines, the same number of bytes as rows of 62-byte values: the one long line against the
// same bytes in short lines.
void GenerateLineShape(const std::string& path, std::size_t valueBytes, bool shortLines) {
  std::string out;
  if (!shortLines) {
    out = "CATEGORIES=1\r\nNAME=L\r\nLASTID=1\r\nCOLS=1\r\nROWS=1\r\nID\r\nc\r\n1\r\n";
    out.append(valueBytes, 'x').append("\r\n");
  } else {
    std::string rows;
    rows.reserve(valueBytes + 64);
    std::size_t count = 0;
    while (rows.size() < valueBytes) {
      ++count;
      rows.append(std::to_string(count)).append("\r\n").append(62, 'x').append("\r\n");
    }
    out = "CATEGORIES=1\r\nNAME=L\r\nLASTID=" + std::to_string(count) + "\r\nCOLS=1\r\nROWS=" +
          std::to_string(count) + "\r\nID\r\nc\r\n" + rows;
  }
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

// One category of rows rows and one column; every ID is sharedID, or (0) each row its own.
void GenerateIdShape(const std::string& path, int rows, int sharedID) {
  std::string out = "CATEGORIES=1\r\nNAME=R\r\nLASTID=" + std::to_string(rows) +
                    "\r\nCOLS=1\r\nROWS=" + std::to_string(rows) + "\r\nID\r\nc\r\n";
  for (int r = 1; r <= rows; ++r)
    out.append(std::to_string(sharedID != 0 ? sharedID : r)).append("\r\nv\r\n");
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

// The best load time of a file, and the peak memory of one load above what was resident before.
BestRun LoadBest(const std::string& path, int rounds) {
  RawScan(path);
  BestRun best{1e300, 0};
  for (int i = 0; i < rounds; ++i) {
    platform::GiveBackFreedMemory();
    const long before = ResidentKb();
    const bool peakKnown = PeakFromNow();
    {
      TBaseRec base;
      InitBase(base, path);
      const auto t0 = Clock::now();
      if (!ReadBase(base)) {
        std::printf("load failed: %s\n", LastErrorText.c_str());
        std::exit(1);
      }
      best.Millis = std::min(best.Millis, Millis(Clock::now() - t0));
    }
    best.PeakKb = peakKnown ? std::max(best.PeakKb, PeakKb() - before) : -1;
  }
  return best;
}

// The first GetRow of a loaded base (it builds the ID index), then the mean of many more.
struct LookupTimes {
  double FirstMillis = 1e300;
  double NextMicros = 1e300;
};
LookupTimes LookupBest(const std::string& path, int rows, int sharedID, int rounds) {
  LookupTimes best;
  std::mt19937 rng(5);
  constexpr int Lookups = 200000;
  for (int i = 0; i < rounds; ++i) {
    TBaseRec base;
    InitBase(base, path);
    if (!ReadBase(base)) std::exit(1);
    TStringArray row;
    const auto id = [&] { return sharedID != 0 ? sharedID : static_cast<int>(rng() % rows) + 1; };
    auto t0 = Clock::now();
    if (!GetRow(base, "R", id(), row)) std::exit(1);
    best.FirstMillis = std::min(best.FirstMillis, Millis(Clock::now() - t0));
    t0 = Clock::now();
    for (int k = 0; k < Lookups; ++k)
      if (!GetRow(base, "R", id(), row)) std::exit(1);
    best.NextMicros = std::min(best.NextMicros, Millis(Clock::now() - t0) * 1000.0 / Lookups);
  }
  return best;
}

// Shapes that once made a load or a lookup grow faster than its input: one very long line, and
// many rows sharing one ID, each against the same amount of ordinary data.
void MeasureShapes(const std::string& folder) {
  const std::string longLine = folder + "/long_line.sdb", shortLines = folder + "/short_lines.sdb";
  GenerateLineShape(longLine, std::size_t{256} << 20, false);
  GenerateLineShape(shortLines, std::size_t{256} << 20, true);
  const BestRun oneLine = LoadBest(longLine, 3);
  const BestRun manyLines = LoadBest(shortLines, 3);
  std::filesystem::remove(longLine);
  std::filesystem::remove(shortLines);
  const double fileMb = static_cast<double>(std::size_t{256} << 20) / (1024.0 * 1024.0);
  std::printf("\nShapes, inside this process, best of 3:\n");
  std::printf("  %-44s %10s %12s\n", "", "time", "peak memory");
  std::printf("  %-44s %7.1f ms %9.1f MB\n", "load, one 256 MB line", oneLine.Millis,
              oneLine.PeakKb / 1024.0);
  std::printf("  %-44s %7.1f ms %9.1f MB\n", "load, the same bytes in 64-byte lines", manyLines.Millis,
              manyLines.PeakKb / 1024.0);
  std::printf("  ratio %.2f (goal 3 or less); peaks %.2f and %.2f x the file\n",
              oneLine.Millis / manyLines.Millis, oneLine.PeakKb / 1024.0 / fileMb,
              manyLines.PeakKb / 1024.0 / fileMb);

  constexpr int Rows = 2000000;
  const std::string shared = folder + "/shared_id.sdb", distinct = folder + "/distinct_ids.sdb";
  GenerateIdShape(shared, Rows, 7);
  GenerateIdShape(distinct, Rows, 0);
  const LookupTimes one = LookupBest(shared, Rows, 7, 3);
  const LookupTimes many = LookupBest(distinct, Rows, 0, 3);
  std::filesystem::remove(shared);
  std::filesystem::remove(distinct);
  std::printf("  %-44s %10s %12s\n", "GetRow among 2 million rows", "first", "each next");
  std::printf("  %-44s %7.1f ms %9.3f us\n", "that share one ID", one.FirstMillis, one.NextMicros);
  std::printf("  %-44s %7.1f ms %9.3f us\n", "with distinct IDs", many.FirstMillis, many.NextMicros);
  std::printf("  ratio, first GetRow (its index built): %.2f (goal 3 or less); each next: %.2f\n",
              one.FirstMillis / many.FirstMillis, one.NextMicros / many.NextMicros);
}

}  // namespace

int main(int argc, char** argv) {
  ConsoleEcho = false;
  LogToFile = false;
  // "base PATH" measures the load of that base alone: its peak memory first, in a fresh process.
  if (argc == 3 && std::string(argv[1]) == "base") {
    Measure(argv[2], argv[2], 5);
    return 0;
  }
  const std::string folder = FreshFolder("bench_load");
  if (folder.empty()) return 1;
  freshProcess = false;
  // "shapes" measures the long line and the shared ID alone.
  if (argc > 1 && std::string(argv[1]) == "shapes") {
    MeasureShapes(folder);
    std::filesystem::remove_all(platform::PathFromUtf8(folder));
    return 0;
  }
  const std::string empty = folder + "/empty.sdb", simple = folder + "/simple.sdb",
                    mixed = folder + "/mixed.sdb";
  std::ofstream(platform::PathFromUtf8(empty), std::ios::binary) << "CATEGORIES=0\r\n";
  GenerateSimpleBase(simple, 100u << 20);
  GenerateBase(mixed, 100u << 20);
  const std::string large = std::string(LARGE_FIXTURE_DIR) + "/KXBase.sdb.expected";
  MeasureWholeProcesses(SBASE_TOOL, empty,
                        {{"large fixture", large},
                         {"generated base, 20 categories of 5 columns", simple},
                         {"generated base, 300 categories, memos", mixed}});
  std::printf("\nInside this process:\n");
  Measure("large fixture", large, 30);
  Measure("generated base, 20 categories of 5 columns", simple, 5);
  Measure("generated base, 300 categories, memos", mixed, 5);
  std::filesystem::remove(platform::PathFromUtf8(simple));
  std::filesystem::remove(platform::PathFromUtf8(mixed));
  MeasureShapes(folder);
  std::filesystem::remove_all(platform::PathFromUtf8(folder));
  return 0;
}
