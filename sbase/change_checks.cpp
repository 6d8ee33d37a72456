#include "sbase/change_checks.h"

#include <cstring>

bool HasInvalidChar(std::string_view Text) {
  // Every value of a conversion passes here, eight bytes at a time: the three bytes are all
  // below 0x1B, and a word holds a byte below it exactly when the test below says so (a word
  // without one passes in a few steps). From a word that does, the bytes are looked at one by
  // one.
  constexpr std::uint64_t Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;
  const char* p = Text.data();
  const std::size_t n = Text.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (((word - Ones * 0x1B) & ~word & Highs) != 0) break;
  }
  for (; i < n; ++i)
    if (p[i] == '\r' || p[i] == '\n' || p[i] == '\x1a') return true;
  return false;
}

bool RefuseInvalidValues(const TBaseRec& Base, const std::string& FuncName,
                         const std::string& CatName, const TStringArray& Values,
                         std::size_t First, std::size_t Last) {
  for (std::size_t i = First; i <= Last && i < Values.size(); ++i) {
    if (HasInvalidChar(Values[i])) {
      ErrorLog(Base, FuncName, ecInvalidChar, CatName);
      return true;
    }
  }
  return false;
}

std::string ArrayLengthDetail(const std::string& CatName, std::size_t Length, std::int32_t Cols) {
  return CatName + ">Length(RowData)=" + std::to_string(Length) +
         "<>GetColCount+1=" + std::to_string(static_cast<std::int64_t>(Cols) + 1);
}

std::int64_t NewCategoryCells(std::int32_t Cols, std::int32_t Rows) {
  return (static_cast<std::int64_t>(Rows) + 1) * (static_cast<std::int64_t>(Cols) + 1);
}

CatDataRec& CategoryNamed(TBaseRec& Base, const std::string& CatName) {
  return Base.CatData[static_cast<std::size_t>(GetCatIndex(Base, CatName))];
}
