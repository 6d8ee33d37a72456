/*
 * Forwards each call to the engine on the run's base handle, enters the outcome in the tally that
 * travels with that handle, and returns the engine's own result. Row counts change only after a
 * call that succeeded, so they can be compared with the saved file. TrackedAddCat returns nothing,
 * so its failure shows only in the tally.
 */
#include "converter/tracked_calls.h"

#include "sbase/SBase2.h"

namespace {
template <typename T>
T Count(EngineCallTally& calls, T result, bool failed) {
  // The old value of Failed is tested, so only the first failure stores its text; a success stops
  // at the first operand and leaves Failed alone.
  if (failed && calls.Failed++ == 0) calls.FirstFailure = FailureLine(LastFailure);
  return result;
}
}  // namespace

bool TrackedCreateBase(TargetWriter& target) {
  const bool ok = CreateBase(target.Base);
  // A new base starts without rows, so counts from before are dropped; the failures stay.
  if (ok) target.Calls.RowsWritten.clear();
  return Count(target.Calls, ok, !ok);
}

void TrackedAddCat(TargetWriter& target, const std::string& catName, std::int32_t cols,
                   std::int32_t rows) {
  const bool ok = AddCatChecked(target.Base, catName, cols, rows);
  // Set, not added to: ORDERNUM, created with one row, starts at 1.
  if (ok) target.Calls.RowsWritten[catName] = rows;
  Count(target.Calls, ok, !ok);
}

bool TrackedSetColNames(TargetWriter& target, const std::string& catName, const TStringArray& names) {
  const bool ok = SetColNames(target.Base, catName, names);
  return Count(target.Calls, ok, !ok);
}

std::int32_t TrackedAddRow(TargetWriter& target, const std::string& catName,
                           const TStringArray& rowData) {
  const std::int32_t id = AddRow(target.Base, catName, rowData);
  if (id != -1) ++target.Calls.RowsWritten[catName];
  return Count(target.Calls, id, id == -1);
}

bool TrackedRewriteRow(TargetWriter& target, const std::string& catName, std::int32_t rowId,
                       const TStringArray& rowData) {
  const bool ok = RewriteRow(target.Base, catName, rowId, rowData);
  // The row already exists, so RowsWritten stays as it is.
  if (ok) ++target.Calls.RowsRewritten[catName];
  return Count(target.Calls, ok, !ok);
}

std::int32_t TrackedGetRowCount(TargetWriter& target, const std::string& catName) {
  const std::int32_t rows = GetRowCount(target.Base, catName);
  return Count(target.Calls, rows, rows == -1);
}

bool TrackedGetRow(TargetWriter& target, const std::string& catName, std::int32_t rowId,
                   TStringArray& rowData) {
  const bool ok = GetRow(target.Base, catName, rowId, rowData);
  return Count(target.Calls, ok, !ok);
}
