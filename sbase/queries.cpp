// Queries on the loaded handle. Rows are found by ID through the category's index; categories
// by name with a scan. None touches a file or reads outside the handle's data, whatever the
// arguments or the state a failed load left.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "SBase2.h"
#include "fileutil/code_page.h"

namespace {

// The category at a position, or nullptr.
const CatDataRec* CategoryAt(const TBaseRec& Base, std::int32_t Index) {
  if (Index < 1 || static_cast<std::size_t>(Index) >= Base.CatData.size()) return nullptr;
  return &Base.CatData[static_cast<std::size_t>(Index)];
}

const CatDataRec* FindCategory(const TBaseRec& Base, const std::string& CatName) {
  return CategoryAt(Base, GetCatIndex(Base, CatName));
}

// The category, or nullptr after reporting it missing under FuncName.
const CatDataRec* FindCategoryOrReport(const TBaseRec& Base, const char* FuncName,
                                       const std::string& CatName) {
  const CatDataRec* cat = FindCategory(Base, CatName);
  if (!cat) ErrorLog(Base, FuncName, ecCatNotFound, CatName);
  return cat;
}

// The cell, or nullptr when the column or row lies outside the grid.
const Cell* CellAt(const CatDataRec& Cat, std::int32_t Col, std::int32_t Row) {
  if (Col < 0 || Row < 0 || Col > Cat.Cols || Row > Cat.Rows) return nullptr;
  const auto c = static_cast<std::size_t>(Col);
  const auto r = static_cast<std::size_t>(Row);
  if (c >= Cat.Cells.size() || r >= Cat.Cells[c].size()) return nullptr;
  return &Cat.Cells[c][r];
}

// Row IDs are found by their decimal text: "07" is not row 7. The first row with the ID.
std::int32_t FindRow(const CatDataRec& Cat, std::int32_t RowID) {
  if (Cat.Cells.empty()) return -1;
  return Cat.IdIndex.First(Cat.Cells[0], Cat.Rows, std::to_string(RowID));
}

}  // namespace

bool CatExists(const TBaseRec& Base, const std::string& CatName) {
  return GetCatIndex(Base, CatName) != -1;
}

std::int32_t GetCatIndex(const TBaseRec& Base, const std::string& CatName) {
  // Every row written and read looks its category up: names of another length or first
  // letter are passed without a call to compare them.
  const std::size_t length = CatName.size();
  const std::size_t end =
      std::min(static_cast<std::size_t>(std::max(Base.Categories, 0)) + 1, Base.CatData.size());
  for (std::size_t i = 1; i < end; ++i) {
    const std::string& name = Base.CatData[i].CatName;
    if (name.size() == length &&
        (length == 0 || (name[0] == CatName[0] && std::memcmp(name.data(), CatName.data(), length) == 0)))
      return static_cast<std::int32_t>(i);
  }
  return -1;
}

bool RowExists(const TBaseRec& Base, const std::string& CatName, std::int32_t RowID) {
  return GetRowIndex(Base, CatName, RowID) != -1;
}

std::int32_t GetRowIndex(const TBaseRec& Base, const std::string& CatName, std::int32_t RowID) {
  const CatDataRec* cat = FindCategory(Base, CatName);
  return cat ? FindRow(*cat, RowID) : -1;
}

std::int32_t GetColCount(const TBaseRec& Base, const std::string& CatName) {
  const CatDataRec* cat = FindCategoryOrReport(Base, "GetColCount", CatName);
  return cat ? cat->Cols : -1;
}

std::int32_t GetRowCount(const TBaseRec& Base, const std::string& CatName) {
  const CatDataRec* cat = FindCategoryOrReport(Base, "GetRowCount", CatName);
  return cat ? cat->Rows : -1;
}

std::string GetValueByPos(const TBaseRec& Base, const std::string& CatName, std::int32_t ColNum,
                          std::int32_t RowPos) {
  const CatDataRec* cat = FindCategory(Base, CatName);
  if (!cat) return "";
  const Cell* cell = CellAt(*cat, ColNum, RowPos);
  return cell ? cell->Str() : std::string();
}

std::string GetValue(const TBaseRec& Base, const std::string& CatName, std::int32_t ColNum,
                     std::int32_t RowID) {
  if (TraceGetValue)
    FunctionLog(Base, 1, "GetValue",
                "CAT=[" + CatName + "] ColNum=[" + std::to_string(ColNum) + "] RowID=[" +
                    std::to_string(RowID) + "]");
  std::string result;
  if (const CatDataRec* cat = FindCategory(Base, CatName)) {
    const std::int32_t row = FindRow(*cat, RowID);
    if (row != -1)
      if (const Cell* cell = CellAt(*cat, ColNum, row)) result = cell->Str();
  }
  // The trace shows the value as an 866 console would: UTF-8 to the source code page, then 866.
  if (TraceGetValue)
    FunctionLog(Base, 2, "GetValue", "GetValue=[" + ToCp866(Utf8ToSource(result)) + "]");
  return result;
}

bool GetRow(const TBaseRec& Base, const std::string& CatName, std::int32_t RowID,
            TStringArray& RowData) {
  if (Base.Categories == 0) {
    ErrorLog(Base, "GetRow", ecNoCategories, "");
    return false;
  }
  const CatDataRec* cat = FindCategoryOrReport(Base, "GetRow", CatName);
  if (!cat) return false;
  const std::int32_t row = FindRow(*cat, RowID);
  if (row == -1) {
    ErrorLog(Base, "GetRow", ecRowNotFound, std::to_string(RowID));
    return false;
  }
  RowData.resize(static_cast<std::size_t>(std::max(cat->Cols, -1)) + 1);
  for (std::int32_t c = 0; c <= cat->Cols; ++c) {
    const Cell* cell = CellAt(*cat, c, row);
    // Into the buffer's own strings, which keep their storage from call to call.
    if (cell) RowData[static_cast<std::size_t>(c)].assign(cell->View());
    else RowData[static_cast<std::size_t>(c)].clear();
  }
  return true;
}
