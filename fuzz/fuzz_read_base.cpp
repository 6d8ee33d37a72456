// Feeds arbitrary bytes to ReadBase as a base file, loads them twice into one handle (the second
// load reuses the cells of the first) and queries the result. Traps when a loaded handle's grid
// does not match its counts, the two loads disagree, a lookup by ID differs from a scan, or the
// check's row count disagrees with what loaded. The seeds (fuzz/corpus) include long lines
// across many reads and IDs that repeat.
#include <cstdint>
#include <string>
#include <vector>

#include "fileutil/file_utils.h"
#include "fuzz/fuzz_input_file.h"
#include "sbase/SBase2.h"

namespace {

const FuzzInputFile& InputFile() {
  static const FuzzInputFile file("fuzz_read_base", ".sdb");
  return file;
}

void CheckGrid(const TBaseRec& base) {
  if (base.Categories < 0) __builtin_trap();
  // With no categories the array is left as it was and never looked at.
  if (base.Categories > 0 && static_cast<std::size_t>(base.Categories) + 1 > base.CatData.size())
    __builtin_trap();
  for (std::int32_t i = 1; i <= base.Categories; ++i) {
    const CatDataRec& cat = base.CatData[static_cast<std::size_t>(i)];
    if (cat.Cols < 0 || cat.Rows < 0) __builtin_trap();
    if (cat.Cells.size() != static_cast<std::size_t>(cat.Cols) + 1) __builtin_trap();
    for (const auto& column : cat.Cells)
      if (column.size() != static_cast<std::size_t>(cat.Rows) + 1) __builtin_trap();
  }
}

void Query(const TBaseRec& base) {
  TStringArray row;
  // A failed load may leave fewer categories in the array than its count says.
  for (std::int32_t i = 1; i <= base.Categories && i <= 4 &&
                           static_cast<std::size_t>(i) < base.CatData.size();
       ++i) {
    const std::string& name = base.CatData[static_cast<std::size_t>(i)].CatName;
    const std::int32_t rows = GetRowCount(base, name);
    const std::int32_t cols = GetColCount(base, name);
    for (std::int32_t r = -1; r <= rows + 1 && r <= 4; ++r)
      for (std::int32_t c = -1; c <= cols + 1 && c <= 4; ++c) {
        (void)GetValueByPos(base, name, c, r);
        (void)GetValue(base, name, c, r);
      }
    (void)GetRow(base, name, 1, row);
    // The index finds the first row of an ID as a scan of the ID column does, however often
    // the ID repeats (asked by name: a category whose name an earlier one holds is not asked).
    const CatDataRec& cat = base.CatData[static_cast<std::size_t>(i)];
    if (GetCatIndex(base, name) != i) continue;
    for (const std::int32_t id : {1, 2, 5, 7}) {
      std::int32_t scanned = -1;
      if (!cat.Cells.empty())
        for (std::int32_t r = 1; r <= cat.Rows && static_cast<std::size_t>(r) < cat.Cells[0].size(); ++r)
          if (cat.Cells[0][static_cast<std::size_t>(r)] == std::to_string(id)) {
            scanned = r;
            break;
          }
      if (GetRowIndex(base, name, id) != scanned) __builtin_trap();
    }
  }
  (void)GetValue(base, "no such category", 0, 1);
}

// The check's row count walks the same lines: whatever loads, it counts as loaded (a saved
// base never holds a negative last ID, which the count refuses).
void CompareCount(const TBaseRec& base) {
  for (std::int32_t i = 1; i <= base.Categories; ++i)
    if (base.CatData[static_cast<std::size_t>(i)].LastID < 0) return;
  std::vector<CatRowCount> counts;
  std::string problem;
  if (!CountBaseRows(InputFile().Path(), counts, problem)) __builtin_trap();
  if (counts.size() != static_cast<std::size_t>(base.Categories)) __builtin_trap();
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const CatDataRec& cat = base.CatData[i + 1];
    if (counts[i].CatName != cat.CatName || counts[i].Rows != cat.Rows) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ConsoleEcho = false;
  LogToFile = false;
  LogReadBase = false;
  TraceGetValue = false;
  SFPSUMessages = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputFile().Write(data, size);
  TBaseRec base;
  InitBase(base, InputFile().Path());
  const bool first = ReadBase(base);
  if (first) {
    CheckGrid(base);
    CompareCount(base);
  }
  Query(base);

  // A reload into the same handle must give the same answer.
  const std::int64_t linesAfter = base.LinesAfterLastCategory;
  const bool second = ReadBase(base);
  if (second != first) __builtin_trap();
  if (second && base.LinesAfterLastCategory != linesAfter) __builtin_trap();
  if (second) CheckGrid(base);
  Query(base);
  return 0;
}
