#pragma once
// How the sbase tool shows a cell: as UTF-8 that a spreadsheet or Python opens as it is. A cell
// that is valid UTF-8 passes unchanged; any other cell is taken as the source code page
// (Windows-1251: the phones and notes that the converter keeps as the source gave them) and
// converted whole, a byte that the code page leaves undefined (0x98) becoming "?". Raw keeps
// the bytes as the base stores them.
//
// In the columns that the converter keeps in the source code page (ColumnKind::SourceCodePage),
// a short Windows-1251 text can be valid UTF-8 by chance ("Ні" is the bytes of "ͳ"). There a
// cell that reads as Cyrillic or Latin text in UTF-8 stays UTF-8 (the workshop program may write
// UTF-8 there later); one that reads so only in the source code page, while its UTF-8 reading
// holds letters of other scripts, is converted from the code page. Latin means ASCII and the
// letters of Latin-1 (À to ÿ); Cyrillic U+0400 to U+04FF; digits, blanks, punctuation and the
// signs that Windows-1251 holds (№, «», €, ...) go with either.
#include <string>
#include <string_view>
#include <vector>

enum class CellText { Utf8, Raw };
enum class ColumnKind { Text, SourceCodePage };

void AppendCellText(std::string& out, std::string_view cell, CellText form,
                    ColumnKind kind = ColumnKind::Text);
std::string CellTextOf(std::string_view cell, CellText form, ColumnKind kind = ColumnKind::Text);
// Every cell of a row, in place; kinds[i] is cell i's column kind (Text where kinds ends).
void ToCellText(std::vector<std::string>& cells, CellText form,
                const std::vector<ColumnKind>& kinds = {});
