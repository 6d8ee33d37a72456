#pragma once
// The engine calls of the run, all on TargetBase, each keeping its outcome in EngineCalls: the
// failures (the run reports them at its end instead of plain success) and the rows that went
// into each category (the check of the saved base compares them with the file).
#include <cstdint>
#include <map>
#include <string>

#include "sbase/SBase2.h"

struct EngineCallTally {
  int Failed = 0;
  // The engine's line for the first failure, without its stamp ("AddRow: BASE IS BUSY! (...)").
  std::string FirstFailure;
  // Rows per category: those a new category comes with, and those added.
  std::map<std::string, std::int64_t> RowsWritten;
  // Rewrites that succeeded, per category.
  std::map<std::string, std::int64_t> RowsRewritten;
};
extern EngineCallTally EngineCalls;

bool TrackedCreateBase();
void TrackedAddCat(const std::string& CatName, std::int32_t Cols, std::int32_t Rows);
bool TrackedSetColNames(const std::string& CatName, const TStringArray& Names);
std::int32_t TrackedAddRow(const std::string& CatName, const TStringArray& RowData);
bool TrackedRewriteRow(const std::string& CatName, std::int32_t RowID, const TStringArray& RowData);
std::int32_t TrackedGetRowCount(const std::string& CatName);
bool TrackedGetRow(const std::string& CatName, std::int32_t RowID, TStringArray& RowData);
