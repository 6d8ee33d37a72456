#include "converter/target_schema.h"

#include <string_view>
#include <vector>

#include "converter/target_categories.h"
#include "converter/tracked_calls.h"

void CreateTargetBase(TargetWriter& target) {
  // Names and flags only: a batch that the run began on the handle stays.
  InitBase(target.Base, "KXBase.sdb");
  if (!TrackedCreateBase(target)) return;
  // One work array for every call; element 0 is never set.
  TStringArray work;
  for (const TargetCategory& category : TargetCategories) {
    const std::string name(category.Name);
    const auto cols = static_cast<std::int32_t>(category.Columns.size());
    TrackedAddCat(target, name, cols, category.Rows);
    work.resize(category.Columns.size() + 1);
    size_t k = 1;
    for (std::string_view column : category.Columns) work[k++] = std::string(column);
    TrackedSetColNames(target, name, work);
    if (name == "ORDERNUM" || name == "DOCNUM") {
      work[1] = std::string("0");
      TrackedRewriteRow(target, name, 1, work);
    } else if (name == "CALLED") {
      work[1] = std::string("Оповещен");
      TrackedAddRow(target, name, work);
      work[1] = std::string("Нет ответа");
      TrackedAddRow(target, name, work);
    }
  }
}

void CreateTargetBaseForCopies(TargetWriter& target) {
  CreateTargetBase(target);
  // The one service; every copied order refers to it as "1".
  TStringArray service(2);
  service[1] = "Ремонт";
  TrackedAddRow(target, "SERVICES", service);
  // From here on every copied row keeps its source ID.
  UseRowDataID = true;
}
