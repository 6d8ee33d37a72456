#pragma once
// How the sbase tool shows a cell: as UTF-8 that a spreadsheet or Python opens as it is. A cell
// that is valid UTF-8 passes unchanged; any other cell is taken as the source code page
// (Windows-1251: the phones and notes that the converter keeps as the source gave them) and
// converted whole, a byte that the code page leaves undefined (0x98) becoming "?". Raw keeps
// the bytes as the base stores them.
#include <string>
#include <string_view>
#include <vector>

enum class CellText { Utf8, Raw };

void AppendCellText(std::string& out, std::string_view cell, CellText form);
std::string CellTextOf(std::string_view cell, CellText form);
// Every cell of a row, in place.
void ToCellText(std::vector<std::string>& cells, CellText form);
