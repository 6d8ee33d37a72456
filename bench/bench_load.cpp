// Load speed and memory of ReadBase against its floor, a raw scan of the same bytes (open, read
// the whole file, count its line ends), on the large fixture base and on generated bases of
// about 100 MB: whole processes side by side (`sbase FILE check` against `wc -l FILE`, with the
// peak memory of each), then the load inside this process; then shapes that must cost no more
// than ordinary data of their size (`bench_load shapes` runs these alone).
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include <vector>

#include "bench/process_run.h"
#include "fileutil/huge_pages.h"
#include "sbase/SBase2.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::size_t CountLineEnds(const char* p, const char* end) {
  std::size_t lineEnds = 0;
  while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
    ++lineEnds;
    ++p;
  }
  return lineEnds;
}

// A floor: read the file in 128 KB chunks into one buffer and count its line ends.
std::size_t ChunkedScan(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  static char buffer[128 * 1024];
  std::size_t lineEnds = 0;
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    lineEnds += CountLineEnds(buffer, buffer + n);
  ::close(fd);
  return lineEnds;
}

// The other floor: read the file whole into a fresh buffer and count its line ends.
std::size_t RawScan(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  struct stat st {};
  ::fstat(fd, &st);
  const auto size = static_cast<std::size_t>(st.st_size);
  auto buffer = std::make_unique_for_overwrite<char[]>(size + 1);
  std::size_t got = 0;
  for (ssize_t n; got < size && (n = ::read(fd, buffer.get() + got, size - got)) > 0;)
    got += static_cast<std::size_t>(n);
  ::close(fd);
  return CountLineEnds(buffer.get(), buffer.get() + got);
}

// kB from a line of /proc/self/status.
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

// Lets VmHWM restart from the current resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct BestRun {
  double Millis = 0;
  long PeakKb = 0;
};

// A command run rounds times with its output to /dev/null; the best time, and its peak memory.
BestRun RunBest(const std::vector<std::string>& argv, int rounds) {
  BestRun best{1e300, 0};
  for (int i = 0; i < rounds; ++i) {
    const ProcessRun run = RunProcess(argv);
    if (run.Exit != 0) {
      std::printf("%s failed\n", argv[0].c_str());
      std::exit(1);
    }
    best.Millis = std::min(best.Millis, run.Seconds * 1000.0);
    best.PeakKb = std::max(best.PeakKb, run.PeakKb);
  }
  return best;
}

// The floor of any load that keeps the file's bytes: read them into fresh memory advised for
// huge pages, as the loader's block is, and count the line ends. In a child process, so that
// the memory is as fresh as a new process's.
double FreshReadMillis(const std::string& path) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(path));
    char* buffer = static_cast<char*>(AllocateLarge(size + 64));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t got = 0;
    for (ssize_t n; (n = ::read(fd, buffer + got, std::min<std::size_t>(256 << 10, size - got))) > 0;)
      got += static_cast<std::size_t>(n);
    ::_exit(CountLineEnds(buffer, buffer + got) > 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return Millis(Clock::now() - start);
}

void MeasureProcesses(const std::string& label, const std::string& path, long emptyPeakKb) {
  const double fileMb = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  RawScan(path);
  const BestRun wc = RunBest({"wc", "-l", path}, 7);
  double fresh = 1e300;
  for (int i = 0; i < 7; ++i) fresh = std::min(fresh, FreshReadMillis(path));
  const BestRun check = RunBest({SBASE_TOOL, path, "check"}, 7);
  const double aboveEmpty = static_cast<double>(check.PeakKb - emptyPeakKb) / 1024.0;
  std::printf("%s: %.1f MB; whole processes, best of 7\n", label.c_str(), fileMb);
  std::printf("  wc -l          %9.2f ms, peak %7.1f MB\n", wc.Millis, wc.PeakKb / 1024.0);
  std::printf("  fresh read     %9.2f ms (%.2f x wc -l): the bytes read into new huge-page memory "
              "and their lines counted, the floor of a load that keeps them\n",
              fresh, fresh / wc.Millis);
  std::printf("  sbase check    %9.2f ms, peak %7.1f MB (%.2f x the file; %.1f MB above an "
              "empty base's, %.2f x the file)\n  ratio %.2f x wc -l (goal 3 or less), %.2f x the "
              "fresh read\n",
              check.Millis, check.PeakKb / 1024.0, check.PeakKb / 1024.0 / fileMb, aboveEmpty,
              aboveEmpty / fileMb, check.Millis / wc.Millis, check.Millis / fresh);
}

void Measure(const std::string& label, const std::string& path, int rounds) {
  const double fileMb = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  RawScan(path);  // page cache warm for all
  // Memory: peak and resident growth of one fresh load, against the file size.
  ::malloc_trim(0);  // what earlier rounds freed goes back, so growth is this load's own
  const long rssBefore = StatusKb("VmRSS:");
  ResetPeak();
  long rssLoaded = 0;
  {
    TBaseRec base;
    InitBase(base, path);
    ReadBase(base);
    rssLoaded = StatusKb("VmRSS:");
  }
  const long peak = StatusKb("VmHWM:");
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
  std::printf("  memory: peak +%.1f MB (%.2f x file), held after load +%.1f MB (%.2f x file)\n",
              peakMb, peakMb / fileMb, heldMb, heldMb / fileMb);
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
    ::malloc_trim(0);
    const long before = StatusKb("VmRSS:");
    ResetPeak();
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
    best.PeakKb = std::max(best.PeakKb, StatusKb("VmHWM:") - before);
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
  std::string folder = (std::filesystem::temp_directory_path() / "bench_load_XXXXXX").string();
  if (!::mkdtemp(folder.data())) return 1;
  // "shapes" measures the long line and the shared ID alone.
  if (argc > 1 && std::string(argv[1]) == "shapes") {
    MeasureShapes(folder);
    std::filesystem::remove_all(folder);
    return 0;
  }
  const std::string empty = folder + "/empty.sdb", simple = folder + "/simple.sdb",
                    mixed = folder + "/mixed.sdb";
  std::ofstream(empty, std::ios::binary) << "CATEGORIES=0\r\n";
  GenerateSimpleBase(simple, 100u << 20);
  GenerateBase(mixed, 100u << 20);
  const long emptyPeak = RunBest({SBASE_TOOL, empty, "check"}, 3).PeakKb;
  std::printf("empty base: sbase check peak %.1f MB\n", emptyPeak / 1024.0);
  const std::string large = std::string(LARGE_FIXTURE_DIR) + "/KXBase.sdb.expected";
  MeasureProcesses("large fixture", large, emptyPeak);
  MeasureProcesses("generated base, 20 categories of 5 columns", simple, emptyPeak);
  MeasureProcesses("generated base, 300 categories, memos", mixed, emptyPeak);
  std::printf("\nInside this process:\n");
  Measure("large fixture", large, 30);
  Measure("generated base, 20 categories of 5 columns", simple, 5);
  Measure("generated base, 300 categories, memos", mixed, 5);
  std::filesystem::remove(simple);
  std::filesystem::remove(mixed);
  MeasureShapes(folder);
  std::filesystem::remove_all(folder);
  return 0;
}
