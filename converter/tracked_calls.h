#pragma once
// The engine calls of the run, all on TargetBase, each counting its failure in
// FailedEngineCalls: the run reports that count at its end instead of plain success.
#include <cstdint>
#include <string>

#include "sbase/SBase2.h"

// Engine calls of this run that failed; the run's exit code is 2 when it is not 0.
extern int FailedEngineCalls;

bool TrackedCreateBase();
// AddCat has no result: a failure shows as an error reported under its own name.
void TrackedAddCat(const std::string& CatName, std::int32_t Cols, std::int32_t Rows);
bool TrackedSetColNames(const std::string& CatName, const TStringArray& Names);
std::int32_t TrackedAddRow(const std::string& CatName, const TStringArray& RowData);
bool TrackedRewriteRow(const std::string& CatName, std::int32_t RowID, const TStringArray& RowData);
std::int32_t TrackedGetRowCount(const std::string& CatName);
bool TrackedGetRow(const std::string& CatName, std::int32_t RowID, TStringArray& RowData);
