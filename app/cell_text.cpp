/*
 * Decides whether a cell's bytes go out as they are or converted from the source code page. The
 * three public functions share that one decision, and Raw passes it by. Where valid UTF-8 is in
 * doubt, the characters are sorted into scripts, first in the UTF-8 reading and then in the
 * converted one.
 */
#include "app/cell_text.h"

#include <algorithm>

#include "fileutil/code_page.h"
#include "fileutil/utf8.h"

namespace {

enum class Script { Latin, Cyrillic, Neutral, Other };

Script ScriptOf(char32_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return Script::Other;  // controls
  if (c < 0x80) {
    // Bit 0x20 turns 'A' (0x41) into 'a' (0x61), so one range covers both cases.
    const char32_t small = c | 0x20;
    return small >= U'a' && small <= U'z' ? Script::Latin : Script::Neutral;
  }
  if (c <= 0xBF || c == 0xD7 || c == 0xF7) return Script::Neutral;  // Latin-1's signs
  if (c <= 0xFF) return Script::Latin;
  if (c >= 0x400 && c <= 0x4FF) return Script::Cyrillic;
  // Windows-1251's dashes, quotes, dots and daggers, €, № and ™.
  if ((c >= 0x2000 && c <= 0x206F) || c == 0x20AC || c == 0x2116 || c == 0x2122)
    return Script::Neutral;
  return Script::Other;
}

// Valid UTF-8 of Latin, Cyrillic and neutral characters only.
bool ReadsAsCyrillicOrLatin(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    const Utf8Char c = DecodeUtf8(utf8.substr(i));
    if (c.Length == 0 || ScriptOf(c.CodePoint) == Script::Other) return false;
    i += c.Length;
  }
  return true;
}

// Bytes CD B3 in a SourceCodePage column: as UTF-8 they are U+0373, script Other, so the cell is
// converted; the result, U+041D U+0456, is Cyrillic, and the answer is true.
bool ShownFromCodePage(std::string_view cell, ColumnKind kind) {
  if (!IsUtf8(cell)) return true;
  if (kind == ColumnKind::Text || ReadsAsCyrillicOrLatin(cell)) return false;
  // The cell's own question marks survive the conversion, so the counts are compared.
  const std::string converted = SourceToUtf8(cell);
  // A byte that the code page leaves undefined comes out as "?": no text of that code page.
  if (std::count(converted.begin(), converted.end(), '?') != std::count(cell.begin(), cell.end(), '?'))
    return false;
  return ReadsAsCyrillicOrLatin(converted);
}

}  // namespace

void AppendCellText(std::string& out, std::string_view cell, CellText form, ColumnKind kind) {
  if (form == CellText::Raw || !ShownFromCodePage(cell, kind)) out.append(cell);
  else AppendSourceToUtf8(out, cell);
}

std::string CellTextOf(std::string_view cell, CellText form, ColumnKind kind) {
  std::string text;
  AppendCellText(text, cell, form, kind);
  return text;
}

void ToCellText(std::vector<std::string>& cells, CellText form,
                const std::vector<ColumnKind>& kinds) {
  if (form == CellText::Raw) return;
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (ShownFromCodePage(cells[i], i < kinds.size() ? kinds[i] : ColumnKind::Text))
      cells[i] = SourceToUtf8(cells[i]);
}
