/*
 * Writes a category one row at a time: the row's cells are converted to the wanted text form,
 * joined in the wanted row form and sent out before the next row starts. Both loops include their
 * upper bound, because row 0 is the header and column 0 the ID. The keys made from the header stay
 * in use for the later JSON objects.
 */
#include "app/category_output.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/column_kinds.h"
#include "app/row_format.h"

namespace {

// A cell of the grid; a cell that a cut file lacks is empty.
std::string_view CellAt(const CatDataRec& cat, std::size_t col, std::size_t row) {
  if (col >= cat.Cells.size() || row >= cat.Cells[col].size()) return {};
  return cat.Cells[col][row].View();
}

}  // namespace

void WriteCategory(const TBaseRec& base, const CatDataRec& cat, RowForm form, CellText text,
                   ToolOutput& out) {
  const std::vector<ColumnKind> kinds = ColumnKinds(base, cat);
  const auto cols = static_cast<std::size_t>(std::max(cat.Cols, 0));
  const auto rows = static_cast<std::size_t>(std::max(cat.Rows, 0));
  std::vector<std::string> cells(cols + 1);
  std::vector<std::string> keys;
  std::string line;
  for (std::size_t r = 0; r <= rows; ++r) {
    for (std::size_t c = 0; c <= cols; ++c) {
      cells[c].clear();
      AppendCellText(cells[c], CellAt(cat, c, r), text, r == 0 ? ColumnKind::Text : kinds[c]);
    }
    line.clear();
    switch (form) {
      case RowForm::Tsv:
        if (text == CellText::Raw) AppendRawTsvRow(line, cells);
        else AppendTsvRow(line, cells);
        break;
      case RowForm::Csv:
        AppendCsvRow(line, cells);
        break;
      case RowForm::Excel:
        if (r == 0) line = "\xEF\xBB\xBF";
        AppendCsvRow(line, cells, ';');
        break;
      case RowForm::Json:
        if (r == 0) {
          keys = JsonKeys(cells);
          // With no data rows, this "[" and the closing "]" after the loop meet on one line as
          // "[]".
          line = rows == 0 ? "[" : "[\n";
          break;
        }
        AppendJsonObject(line, keys, cells);
        // JSON allows no comma after the last element.
        line += r < rows ? ",\n" : "\n";
        break;
    }
    out << line;
  }
  if (form == RowForm::Json) out << "]\n";
}
