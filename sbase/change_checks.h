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
// The handle's category of that name; the caller has checked that it exists.
CatDataRec& CategoryNamed(TBaseRec& Base, const std::string& CatName);
