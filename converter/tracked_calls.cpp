#include "converter/tracked_calls.h"

#include "converter/Unit1.h"

EngineCallTally EngineCalls;

namespace {
template <typename T>
T Count(T result, bool failed) {
  if (failed && EngineCalls.Failed++ == 0) EngineCalls.FirstFailure = EngineErrorText();
  return result;
}
}  // namespace

bool TrackedCreateBase() {
  const bool ok = CreateBase(TargetBase);
  if (ok) EngineCalls.RowsWritten.clear();
  return Count(ok, !ok);
}

void TrackedAddCat(const std::string& CatName, std::int32_t Cols, std::int32_t Rows) {
  const bool ok = AddCatChecked(TargetBase, CatName, Cols, Rows);
  if (ok) EngineCalls.RowsWritten[CatName] = Rows;
  Count(ok, !ok);
}

bool TrackedSetColNames(const std::string& CatName, const TStringArray& Names) {
  const bool ok = SetColNames(TargetBase, CatName, Names);
  return Count(ok, !ok);
}

std::int32_t TrackedAddRow(const std::string& CatName, const TStringArray& RowData) {
  const std::int32_t id = AddRow(TargetBase, CatName, RowData);
  if (id != -1) ++EngineCalls.RowsWritten[CatName];
  return Count(id, id == -1);
}

bool TrackedRewriteRow(const std::string& CatName, std::int32_t RowID, const TStringArray& RowData) {
  const bool ok = RewriteRow(TargetBase, CatName, RowID, RowData);
  if (ok) ++EngineCalls.RowsRewritten[CatName];
  return Count(ok, !ok);
}

std::int32_t TrackedGetRowCount(const std::string& CatName) {
  const std::int32_t rows = GetRowCount(TargetBase, CatName);
  return Count(rows, rows == -1);
}

bool TrackedGetRow(const std::string& CatName, std::int32_t RowID, TStringArray& RowData) {
  const bool ok = GetRow(TargetBase, CatName, RowID, RowData);
  return Count(ok, !ok);
}
