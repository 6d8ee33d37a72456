#include "sbase/reserve_rows.h"

#include <cstddef>
#include <exception>

bool ReserveRows(TBaseRec& Base, const std::string& CatName, std::int32_t Rows) {
  const std::int32_t index = GetCatIndex(Base, CatName);
  if (index == -1 || Rows <= 0) return false;
  CatDataRec& cat = Base.CatData[static_cast<std::size_t>(index)];
  std::size_t reserved = 0;
  try {
    for (; reserved < cat.Cells.size(); ++reserved) {
      CellColumn& column = cat.Cells[reserved];
      column.reserve(column.size() + static_cast<std::size_t>(Rows));
    }
    return true;
  } catch (const std::exception&) {
    // No memory (bad_alloc), or more rows than an array can count (length_error, on 32 bits).
    // Room that only some columns got would be held for nothing.
    for (std::size_t c = 0; c < reserved; ++c) {
      try {
        cat.Cells[c].shrink_to_fit();
      } catch (const std::bad_alloc&) {
      }
    }
    return false;
  }
}
