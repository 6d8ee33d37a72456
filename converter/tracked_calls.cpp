#include "converter/tracked_calls.h"

#include "converter/Unit1.h"

int FailedEngineCalls = 0;

namespace {
template <typename T>
T Count(T result, bool failed) {
  if (failed) ++FailedEngineCalls;
  return result;
}
}  // namespace

bool TrackedCreateBase() {
  const bool ok = CreateBase(TargetBase);
  return Count(ok, !ok);
}

void TrackedAddCat(const std::string& CatName, std::int32_t Cols, std::int32_t Rows) {
  LastErrorText.clear();
  AddCat(TargetBase, CatName, Cols, Rows);
  // Lines read: stamp, computer name, " - ", operation name, ": ", message.
  if (LastErrorText.find(" - AddCat: ") != std::string::npos) ++FailedEngineCalls;
}

bool TrackedSetColNames(const std::string& CatName, const TStringArray& Names) {
  const bool ok = SetColNames(TargetBase, CatName, Names);
  return Count(ok, !ok);
}

std::int32_t TrackedAddRow(const std::string& CatName, const TStringArray& RowData) {
  const std::int32_t id = AddRow(TargetBase, CatName, RowData);
  return Count(id, id == -1);
}

bool TrackedRewriteRow(const std::string& CatName, std::int32_t RowID, const TStringArray& RowData) {
  const bool ok = RewriteRow(TargetBase, CatName, RowID, RowData);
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
