#pragma once
// The engine calls that write the target base, each keeping its outcome in the run's tally: the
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

// What the steps of the run are handed to write the target: the base handle and the tally of
// the calls made on it, both owned by the run.
struct TargetWriter {
  TBaseRec& Base;
  EngineCallTally& Calls;
};

bool TrackedCreateBase(TargetWriter& target);
void TrackedAddCat(TargetWriter& target, const std::string& catName, std::int32_t cols,
                   std::int32_t rows);
bool TrackedSetColNames(TargetWriter& target, const std::string& catName, const TStringArray& names);
std::int32_t TrackedAddRow(TargetWriter& target, const std::string& catName,
                           const TStringArray& rowData);
bool TrackedRewriteRow(TargetWriter& target, const std::string& catName, std::int32_t rowId,
                       const TStringArray& rowData);
std::int32_t TrackedGetRowCount(TargetWriter& target, const std::string& catName);
bool TrackedGetRow(TargetWriter& target, const std::string& catName, std::int32_t rowId,
                   TStringArray& rowData);
