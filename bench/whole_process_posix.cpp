// Whole processes on POSIX: forked children, timed and measured by wait4.
#include "bench/whole_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "bench/line_ends.h"
#include "bench/process_run.h"
#include "fileutil/huge_pages.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Reads the file once, so that the page cache holds it for every measure.
void WarmCache(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  static char buffer[1 << 17];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
  }
}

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

void MeasureProcesses(const std::string& sbaseTool, const std::string& label, const std::string& path, long emptyPeakKb) {
  const double fileMb = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  WarmCache(path);
  const BestRun wc = RunBest({"wc", "-l", path}, 7);
  double fresh = 1e300;
  for (int i = 0; i < 7; ++i) fresh = std::min(fresh, FreshReadMillis(path));
  const BestRun check = RunBest({sbaseTool, path, "check"}, 7);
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

}  // namespace

void MeasureWholeProcesses(const std::string& sbaseTool, const std::string& emptyBase,
                           const std::vector<std::pair<std::string, std::string>>& labelledBases) {
  const long emptyPeak = RunBest({sbaseTool, emptyBase, "check"}, 3).PeakKb;
  std::printf("empty base: sbase check peak %.1f MB\n", emptyPeak / 1024.0);
  for (const auto& [label, path] : labelledBases) MeasureProcesses(sbaseTool, label, path, emptyPeak);
}
