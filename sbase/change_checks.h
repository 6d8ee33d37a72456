#pragma once
// Inside the engine: the tests that the writers share on their arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sbase/SBase2.h"

// True when Text holds a byte that the format cannot hold in a name or value: CR, LF or 0x1A.
bool HasInvalidChar(std::string_view Text);
// Refuses (code 46, detail the category name) such a byte in Values[First..Last]; true when it
// refused.
bool RefuseInvalidValues(const TBaseRec& Base, const std::string& FuncName,
                         const std::string& CatName, const TStringArray& Values,
                         std::size_t First, std::size_t Last);
// The detail of the array length error: CatName + ">Length(RowData)=" + length + ... .
std::string ArrayLengthDetail(const std::string& CatName, std::size_t Length, std::int32_t Cols);
// AddCat makes every cell of a new category at once, so a grid beyond any base this engine holds
// is refused before a byte of it is allocated: more than this many cells.
inline constexpr std::int64_t MaxNewCategoryCells = 100'000'000;
// The cells of a new category of Cols columns and Rows rows (neither negative), its header row
// and ID column included: (Rows + 1) x (Cols + 1).
std::int64_t NewCategoryCells(std::int32_t Cols, std::int32_t Rows);
// The handle's category of that name; the caller has checked that it exists.
CatDataRec& CategoryNamed(TBaseRec& Base, const std::string& CatName);
