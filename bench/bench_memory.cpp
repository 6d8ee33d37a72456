// What a base costs the program that holds it, by its own accounting, and how much of its address
// space is left: the measure of a 32-bit build's limits (docs/memory.md). Under an emulator the
// process's resident figures are the emulator's, so this counts what the program itself holds.
//
//   bench_memory scale SOURCE FACTOR OUT   writes OUT: SOURCE's categories with every category of
//                                          more than 1,000 rows grown to FACTOR times its rows
//                                          (its rows again, with IDs after the last one)
//   bench_memory hold BASE                 loads BASE in this process and prints the file's size,
//                                          the cells, their spare room, the values' blocks, the ID
//                                          indexes, and the largest allocation the address space
//                                          still grants, before and after the load
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/path_text.h"
#include "sbase/SBase2.h"

namespace {

constexpr double Mb = 1024.0 * 1024.0;

// The largest single block malloc still grants (to 1 MB), then how much it grants in all, block by
// block from the largest down to blocks of 1 MB: a 32-bit process's free addresses, in the pieces
// that a base's arrays and value blocks could use. On a 64-bit build that is not what bounds a
// base: both are reported up to the limit given.
struct FreeAddresses {
  double LargestMb = 0, TotalMb = 0;
};

std::size_t LargestGrant(std::size_t limit) {
  std::size_t low = 0, high = limit;  // low is granted, high + 1 MB is not (or is the limit)
  constexpr std::size_t Step = 1u << 20;
  while (high - low > Step) {
    const std::size_t mid = low + (high - low) / 2 / Step * Step;
    if (void* block = std::malloc(mid)) {
      std::free(block);
      low = mid;
    } else {
      high = mid;
    }
  }
  return low;
}

FreeAddresses MeasureFreeAddresses() {
  const std::size_t limit = sizeof(void*) == 4 ? SIZE_MAX - (SIZE_MAX >> 8) : std::size_t{16} << 30;
  FreeAddresses free;
  free.LargestMb = static_cast<double>(LargestGrant(limit)) / Mb;
  std::vector<void*> held;
  std::size_t total = 0;
  for (std::size_t size = LargestGrant(limit); size >= (1u << 20) && total < limit;
       size = LargestGrant(limit - total)) {
    void* block = std::malloc(size);
    if (!block) break;
    held.push_back(block);
    total += size;
  }
  for (void* block : held) std::free(block);
  free.TotalMb = static_cast<double>(total) / Mb;
  return free;
}

int Hold(const std::string& path) {
  ConsoleEcho = false;
  LogToFile = false;
  const double fileMb = static_cast<double>(std::filesystem::file_size(platform::PathFromUtf8(path))) / Mb;
  const FreeAddresses before = MeasureFreeAddresses();
  std::printf("%zu-bit build; base %.1f MB\n", sizeof(void*) * 8, fileMb);
  std::printf("  before the load: largest allocation granted %.0f MB, %.0f MB in all\n", before.LargestMb,
              before.TotalMb);
  std::fflush(stdout);
  TBaseRec base;
  InitBase(base, path);
  try {
    if (!ReadBase(base)) {
      std::printf("  load refused: %s\n", LastErrorText.c_str());
      return 1;
    }
  } catch (const std::exception& error) {
    std::printf("  load failed: %s\n", error.what());
    return 1;
  }
  double cells = 0, spare = 0, indexes = 0;
  std::size_t rows = 0;
  for (const CatDataRec& cat : base.CatData) {
    for (const CellColumn& column : cat.Cells) {
      cells += static_cast<double>(column.size() * sizeof(Cell)) / Mb;
      spare += static_cast<double>((column.capacity() - column.size()) * sizeof(Cell)) / Mb;
    }
    if (!cat.Cells.empty()) rows += cat.Cells.front().size();
    indexes += static_cast<double>(cat.IdIndex.HeldBytes()) / Mb;
  }
  const double values = static_cast<double>(base.Store.HeldBytes()) / Mb;
  const FreeAddresses after = MeasureFreeAddresses();
  std::printf("  held: cells %.1f MB (%zu bytes a cell), spare room %.1f MB, value blocks %.1f MB, "
              "ID indexes %.1f MB; %.1f MB in all (%.2f x the file); %zu rows\n",
              cells, sizeof(Cell), spare, values, indexes, cells + spare + values + indexes,
              (cells + spare + values + indexes) / fileMb, rows);
  std::printf("  after the load: largest allocation granted %.0f MB, %.0f MB in all\n", after.LargestMb,
              after.TotalMb);
  return 0;
}

// The value of a line "NAME=value", or "" when the line is not one.
std::string ValueOf(const std::string& line, const std::string& name) {
  return line.starts_with(name + "=") ? line.substr(name.size() + 1) : std::string();
}

// Copies SOURCE to OUT with the larger categories' rows FACTOR times over. Reads the format's
// header lines by name; a category's rows are its ID line then one line a column.
int Scale(const std::string& source, double factor, const std::string& target) {
  std::ifstream in(platform::PathFromUtf8(source), std::ios::binary);
  std::ofstream out(platform::PathFromUtf8(target), std::ios::binary);
  if (!in || !out) {
    std::fprintf(stderr, "cannot open %s or %s\n", source.c_str(), target.c_str());
    return 1;
  }
  std::string line;
  auto next = [&] {
    if (!std::getline(in, line)) throw std::runtime_error("the base ends early");
    if (line.ends_with('\r')) line.pop_back();
    return line;
  };
  auto put = [&](const std::string& text) { out << text << "\r\n"; };
  const int categories = std::stoi(ValueOf(next(), "CATEGORIES"));
  put(line);
  for (int k = 0; k < categories; ++k) {
    put(next());  // NAME=
    const long long lastId = std::stoll(ValueOf(next(), "LASTID"));
    const int cols = std::stoi(ValueOf(next(), "COLS"));
    const long long rows = std::stoll(ValueOf(next(), "ROWS"));
    std::vector<std::string> header;
    for (int c = 0; c <= cols; ++c) header.push_back(next());
    std::vector<std::string> cells;  // row after row: the ID, then the columns
    for (long long r = 0; r < rows * (cols + 1); ++r) cells.push_back(next());
    const long long newRows = rows > 1000 ? std::llround(static_cast<double>(rows) * factor) : rows;
    const long long copies = rows > 0 ? (newRows + rows - 1) / rows : 1;
    put("LASTID=" + std::to_string(rows > 1000 ? lastId * copies : lastId));
    put("COLS=" + std::to_string(cols));
    put("ROWS=" + std::to_string(newRows));
    for (const std::string& name : header) put(name);
    for (long long r = 0; r < newRows; ++r) {
      const long long copy = r / rows, row = r % rows;
      const std::size_t first = static_cast<std::size_t>(row * (cols + 1));
      put(std::to_string(std::stoll(cells[first]) + copy * lastId));
      for (int c = 1; c <= cols; ++c) out << cells[first + static_cast<std::size_t>(c)] << "\r\n";
    }
  }
  while (std::getline(in, line)) out << line << "\n";  // whatever follows the categories
  return out.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 4 && args[0] == "scale") return Scale(args[1], std::stod(args[2]), args[3]);
    if (args.size() == 2 && args[0] == "hold") return Hold(args[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "bench_memory: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "usage: bench_memory scale SOURCE FACTOR OUT | bench_memory hold BASE\n");
  return 64;
}
