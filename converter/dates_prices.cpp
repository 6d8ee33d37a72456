#include "converter/dates_prices.h"

#include <limits>
#include <string>

#include "converter/Unit1.h"
#include "converter/run_error.h"
#include "converter/tracked_calls.h"
#include "fileutil/whole_number.h"

namespace {

const std::string Orders = "ORDERS";
const std::string DoneWorks = "DONEWORKS";
const std::string AddedDetails = "ADDEDDETAILS";

// The cell at a row position as a whole number; the error names the row by its ID.
std::int32_t WholeCell(const std::string& category, std::int32_t column, std::int32_t position) {
  const std::string text = GetValueByPos(TargetBase, category, column, position);
  if (auto value = ParseWholeNumber(text)) return *value;
  throw RunError(category + " row " + GetValueByPos(TargetBase, category, 0, position) +
                 " column " + std::to_string(column) + ": \"" + text + "\" is not a whole number");
}

void SetElement(TStringArray& row, size_t element, const std::string& value) {
  // A row that GetRow could not read leaves the buffer as it was, possibly shorter.
  if (element < row.size()) row[element] = value;
}

}  // namespace

void SetDatesAndPrices() {
  TStringArray row;
  const std::int32_t orders = TrackedGetRowCount(Orders);
  for (std::int32_t i = 1; i <= orders; ++i) {
    const std::string status = GetValueByPos(TargetBase, Orders, 12, i);
    if (status == "Не готов") continue;
    const std::int32_t id = WholeCell(Orders, 0, i);
    const std::string idText = std::to_string(id);
    std::int64_t total = 0;
    std::string date;

    // Only the first done work of the order, in row order, counts.
    const std::int32_t works = TrackedGetRowCount(DoneWorks);
    for (std::int32_t j = 1; j <= works; ++j) {
      if (GetValueByPos(TargetBase, DoneWorks, 1, j) != idText) continue;
      date = GetValueByPos(TargetBase, DoneWorks, 5, j);
      total = WholeCell(DoneWorks, 4, j);
      break;
    }

    const std::int32_t parts = TrackedGetRowCount(AddedDetails);
    for (std::int32_t j = 1; j <= parts; ++j) {
      if (GetValueByPos(TargetBase, AddedDetails, 1, j) != idText) continue;
      total += WholeCell(AddedDetails, 4, j);
      const std::int32_t partId = WholeCell(AddedDetails, 0, j);
      TrackedGetRow(AddedDetails, partId, row);
      SetElement(row, 6, date);
      TrackedRewriteRow(AddedDetails, partId, row);
    }

    // The price column holds a 32-bit whole number; a sum beyond it would be written wrong.
    if (total < std::numeric_limits<std::int32_t>::min() ||
        total > std::numeric_limits<std::int32_t>::max())
      throw RunError(Orders + " row " + idText + " column 13: the total " + std::to_string(total) +
                     " is not a 32-bit whole number");
    TrackedGetRow(Orders, id, row);
    SetElement(row, 13, std::to_string(total));
    SetElement(row, 14, date);
    if (status == "Проведен") SetElement(row, 16, date);
    TrackedRewriteRow(Orders, id, row);
  }
}
