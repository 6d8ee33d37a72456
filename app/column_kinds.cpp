/*
 * Marks the columns listed in SourceCodePageColumns, once the base has matched TargetCategories in
 * count, names and order. One difference leaves Text throughout, even for a category that shares a
 * listed name.
 */
#include "app/column_kinds.h"

#include <algorithm>
#include <iterator>

#include "converter/target_categories.h"

namespace {

bool HoldsTargetCategories(const TBaseRec& base) {
  constexpr auto count = static_cast<std::int32_t>(std::size(TargetCategories));
  // Categories are numbered from 1, so CatData needs count + 1 elements before the loop may read
  // CatData[count].
  if (base.Categories != count || static_cast<std::int32_t>(base.CatData.size()) <= count)
    return false;
  for (std::int32_t i = 0; i < count; ++i)
    if (base.CatData[i + 1].CatName != TargetCategories[i].Name) return false;
  return true;
}

}  // namespace

std::vector<ColumnKind> ColumnKinds(const TBaseRec& base, const CatDataRec& cat) {
  std::vector<ColumnKind> kinds(static_cast<std::size_t>(std::max(cat.Cols, 0)) + 1,
                                ColumnKind::Text);
  if (!HoldsTargetCategories(base)) return kinds;
  for (const SourceCodePageColumn& column : SourceCodePageColumns)
    if (cat.CatName == column.Category && column.Column < static_cast<std::int32_t>(kinds.size()))
      kinds[static_cast<std::size_t>(column.Column)] = ColumnKind::SourceCodePage;
  return kinds;
}
