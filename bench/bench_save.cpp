// One AddRow on the large converted base, beside the floor of the same work: the save reads the
// base twice (its two loads) and copies it three times (temporary file, backup, replace).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fileutil/file_utils.h"
#include "sbase/SBase2.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Rounds = 21;
constexpr std::size_t BlockSize = 1 << 20;

double Millis(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Reads the whole file and looks at every byte, as a load must.
std::size_t RawScan(const std::string& path, std::vector<char>& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::size_t lines = 0;
  for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
    lines += static_cast<std::size_t>(std::count(buffer.data(), buffer.data() + n, '\n'));
  ::close(fd);
  return lines;
}

void PlainCopy(const std::string& from, const std::string& to, std::vector<char>& buffer) {
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
    if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) std::abort();
  ::close(in);
  ::close(out);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/bench_save_XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const fs::path dir = pattern;
  const std::string base = dir / "KXBase.sdb";
  fs::copy_file(fs::path(LARGE_FIXTURE_DIR) / "KXBase.sdb.expected", base);
  ::setenv("APPDATA", (dir / "app").c_str(), 1);
  ConsoleEcho = false;
  SFPSUMessages = false;

  TBaseRec handle;
  InitBase(handle, base);
  if (!ReadBase(handle)) return 1;
  // The category with the most rows, as the converter's biggest table.
  std::int32_t target = 1;
  for (std::int32_t i = 1; i <= handle.Categories; ++i)
    if (handle.CatData[i].Rows > handle.CatData[target].Rows) target = i;
  const std::string cat = handle.CatData[target].CatName;
  const TStringArray row(static_cast<std::size_t>(handle.CatData[target].Cols) + 1, "bench");

  const auto size = fs::file_size(base);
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

    start = Clock::now();
    std::size_t lines = RawScan(base, buffer) + RawScan(base, buffer);
    PlainCopy(base, dir / "copy1", buffer);
    PlainCopy(dir / "copy1", dir / "copy2", buffer);
    PlainCopy(dir / "copy2", dir / "copy3", buffer);
    floors.push_back(Millis(start));
    if (lines == 0) return 1;
  }
  const double save = Median(saves), floor = Median(floors);
  std::printf("base: %s, %ju bytes, category %s (%d columns)\n", base.c_str(),
              static_cast<std::uintmax_t>(size), cat.c_str(), handle.CatData[target].Cols);
  std::printf("AddRow:              %8.2f ms (median of %d)\n", save, Rounds);
  std::printf("floor (2 scans + 3 copies): %8.2f ms (median of %d)\n", floor, Rounds);
  std::printf("ratio: %.2f (goal: 3 or less)\n", save / floor);
  fs::remove_all(dir);
  return 0;
}
