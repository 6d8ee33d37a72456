#include "app/cell_text.h"

#include "fileutil/code_page.h"
#include "fileutil/utf8.h"

void AppendCellText(std::string& out, std::string_view cell, CellText form) {
  if (form == CellText::Raw || IsUtf8(cell)) out.append(cell);
  else AppendSourceToUtf8(out, cell);
}

std::string CellTextOf(std::string_view cell, CellText form) {
  std::string text;
  AppendCellText(text, cell, form);
  return text;
}

void ToCellText(std::vector<std::string>& cells, CellText form) {
  if (form == CellText::Raw) return;
  for (std::string& cell : cells)
    if (!IsUtf8(cell)) cell = SourceToUtf8(cell);
}
