// One AddRow on the large converted base, beside the floor of the same work: the save reads the
// base twice (its two loads) and copies it three times (temporary file, backup, replace).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/fresh_folder.h"
#include "fileutil/file_utils.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/process_memory.h"
#include "sbase/SBase2.h"

namespace {

using Clock = std::chrono::steady_clock;
// Odd, so the median is one measured sample: 21 / 2 gives index 10, with ten samples on either
// side.
constexpr int Rounds = 21;
constexpr std::size_t BlockSize = 1 << 20;

double Millis(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes its vector by value, so sorting leaves the caller's samples in round order. The vector
// must not be empty, as v[0] would then be read past its end.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Reads the whole file and looks at every byte, as a load must.
std::size_t RawScan(const std::string& path, std::vector<char>& buffer) {
  platform::File in = platform::File::Open(path, platform::File::Mode::Read, platform::File::Share::All);
  std::size_t lines = 0;
  for (std::int64_t n; (n = in.Read(buffer.data(), buffer.size())) > 0;)
    lines += static_cast<std::size_t>(std::count(buffer.data(), buffer.data() + n, '\n'));
  return lines;
}

void PlainCopy(const std::string& from, const std::string& to, std::vector<char>& buffer) {
  using platform::File;
  File in = File::Open(from, File::Mode::Read, File::Share::All);
  // The copies of one round are still there in the next, so the old one goes first and CreateNew
  // starts a new file each time.
  platform::RemoveFile(to);
  File out = File::Open(to, File::Mode::CreateNew, File::Share::All);
  for (std::int64_t n; (n = in.Read(buffer.data(), buffer.size())) > 0;)
    if (out.Write(buffer.data(), static_cast<std::size_t>(n)) != n) std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const std::string dir = FreshFolder("bench_save");
  if (dir.empty()) return 1;
  // The large fixture's base, or the one named.
  const std::string source = argc > 1 ? argv[1] : std::string(LARGE_FIXTURE_DIR) + "/KXBase.sdb.expected";
  const std::string base = dir + "/KXBase.sdb";
  // AddRow changes the base it works on, so the rounds run on a copy and the source stays as it
  // was.
  fs::copy_file(platform::PathFromUtf8(source), platform::PathFromUtf8(base));
  platform::SetEnv("APPDATA", dir + "/app");
  ConsoleEcho = false;
  SFPSUMessages = false;

  TBaseRec handle;
  InitBase(handle, base);
  if (!ReadBase(handle)) return 1;
  // The category with the most rows, as the converter's biggest table.
  std::int32_t target = 1;
  // Categories count from 1. The strict comparison keeps the lowest index when two have equally
  // many rows.
  for (std::int32_t i = 1; i <= handle.Categories; ++i)
    if (handle.CatData[i].Rows > handle.CatData[target].Rows) target = i;
  const std::string cat = handle.CatData[target].CatName;
  // One string more than the columns, so that index Cols is valid: 4 columns give 5 strings,
  // indexes 0 to 4.
  const TStringArray row(static_cast<std::size_t>(handle.CatData[target].Cols) + 1, "bench");

  // Taken before any row is added, so the size printed at the end is the starting one.
  const auto size = fs::file_size(platform::PathFromUtf8(base));
  std::vector<double> saves, floors;
  std::vector<char> buffer(BlockSize);
  AddRow(handle, cat, row);  // the first save makes the temporary folder
  for (int round = 0; round < Rounds; ++round) {
    auto start = Clock::now();
    if (AddRow(handle, cat, row) == -1) {
      std::fprintf(stderr, "%s\n", LastErrorText.c_str());
      return 1;
    }
    saves.push_back(Millis(start));

    // The floor is timed right after the save, on the file that save has just grown, so both
    // figures of a round cover nearly the same bytes.
    start = Clock::now();
    std::size_t lines = RawScan(base, buffer) + RawScan(base, buffer);
    PlainCopy(base, dir + "/copy1", buffer);
    PlainCopy(dir + "/copy1", dir + "/copy2", buffer);
    PlainCopy(dir + "/copy2", dir + "/copy3", buffer);
    floors.push_back(Millis(start));
    // Using the count also keeps the compiler from dropping the scans' work.
    if (lines == 0) return 1;
  }
  const double save = Median(saves), floor = Median(floors);
  std::printf("base: %s, %ju bytes, category %s (%d columns)\n", base.c_str(),
              static_cast<std::uintmax_t>(size), cat.c_str(), handle.CatData[target].Cols);
  std::printf("AddRow:              %8.2f ms (median of %d)\n", save, Rounds);
  std::printf("floor (2 scans + 3 copies): %8.2f ms (median of %d)\n", floor, Rounds);
  // A ratio of the two medians, not a median of per-round ratios: 30 ms over 12 ms prints 2.50,
  // within the goal.
  std::printf("ratio: %.2f (goal: 3 or less)\n", save / floor);
  std::printf("peak memory of the process: %.1f MB\n",
              static_cast<double>(platform::PeakResidentBytes()) / (1024.0 * 1024.0));
  fs::remove_all(platform::PathFromUtf8(dir));
  return 0;
}
