#pragma once
// One walk over a base file's lines in the order its format gives them (base_format.h), for
// every reader of the format: the load keeps the cells, the row count keeps nothing. The walk
// checks what the format says of every file (the keys, the whole numbers, the byte-order mark,
// a row's ID); a reader adds its own checks in its steps and says what a fault means to it.
//
// Lines needs two calls:
//   std::string_view Next()                   the next line without its end; once the data is
//                                             used up, an empty line that Missing tells apart
//   bool Missing(std::string_view line) const
// Reader gets each step; a step that returns false stops the walk (the reader has said why):
//   bool Fail(const BaseFault&)                                   always false
//   bool Categories(std::int32_t count)
//   void StartCategory(std::int32_t index)                        before its NAME line; 1 first
//   bool Cols(const CategoryHead&, std::string_view colsText)     name, LASTID and COLS read
//   bool Head(const CategoryHead&, std::string_view rowsText)     all four key lines read
//   bool HeaderCell(std::size_t col, std::string_view cell, bool present)
//   void Cell(std::size_t row, std::size_t col, std::string_view cell)   rows from 1, in order
// The steps are templates' calls, so a load pays nothing for them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fileutil/whole_number.h"
#include "sbase/base_format.h"

struct BaseFault {
  enum Kind {
    Empty,            // no line at all
    NoCategoriesKey,  // the first line
    BadCategories,
    NoNameKey,
    NoLastIdKey,
    BadLastId,
    NoColsKey,
    BadCols,
    NoRowsKey,
    BadRows,
    BadRowId,  // a data row's ID, empty when the file ends before it
  };
  Kind What;
  std::string_view Text;  // the value or the ID that is not a whole number
  std::size_t Row = 0;    // the row of a bad ID
};

// A category's key lines as read.
struct CategoryHead {
  std::int32_t Index = 0;
  std::string Name;
  std::int32_t LastId = 0, Cols = 0, Rows = 0;
};

namespace base_walk {

enum class KeyRead { Ok, NoKey, BadValue };

// A key line with a whole-number value; text is the value's text.
template <class Lines>
KeyRead ReadKeyNumber(Lines& lines, std::string_view key, std::int32_t& value,
                      std::string_view& text) {
  const std::string_view line = lines.Next();
  if (!HasBaseKey(line, key)) return KeyRead::NoKey;
  text = line.substr(key.size());
  const auto number = ParseWholeNumber(text);
  if (!number) return KeyRead::BadValue;
  value = *number;
  return KeyRead::Ok;
}

// A count's key line: a whole number, never negative.
template <class Lines, class Reader>
bool ReadCount(Lines& lines, Reader& reader, std::string_view key, BaseFault::Kind noKey,
               BaseFault::Kind bad, std::int32_t& value, std::string_view& text) {
  switch (ReadKeyNumber(lines, key, value, text)) {
    case KeyRead::NoKey: return reader.Fail({noKey, {}});
    case KeyRead::BadValue: return reader.Fail({bad, text});
    case KeyRead::Ok: break;
  }
  return value >= 0 || reader.Fail({bad, text});
}

template <class Lines, class Reader>
bool WalkCategory(Lines& lines, Reader& reader, CategoryHead& head) {
  std::string_view line = lines.Next();
  if (!HasBaseKey(line, NameKey)) return reader.Fail({BaseFault::NoNameKey, {}});
  // Kept aside: a line source may reuse the bytes of its lines for the next ones.
  head.Name.assign(line.substr(NameKey.size()));
  std::string_view text;
  switch (ReadKeyNumber(lines, LastIdKey, head.LastId, text)) {
    case KeyRead::NoKey: return reader.Fail({BaseFault::NoLastIdKey, {}});
    case KeyRead::BadValue: return reader.Fail({BaseFault::BadLastId, text});
    case KeyRead::Ok: break;
  }
  if (!ReadCount(lines, reader, ColsKey, BaseFault::NoColsKey, BaseFault::BadCols, head.Cols, text) ||
      !reader.Cols(head, text) ||
      !ReadCount(lines, reader, RowsKey, BaseFault::NoRowsKey, BaseFault::BadRows, head.Rows, text) ||
      !reader.Head(head, text))
    return false;

  const auto colCount = static_cast<std::size_t>(head.Cols) + 1;
  const auto rowCount = static_cast<std::size_t>(head.Rows) + 1;
  for (std::size_t c = 0; c < colCount; ++c) {
    line = lines.Next();
    if (!reader.HeaderCell(c, line, !lines.Missing(line))) return false;
  }
  for (std::size_t r = 1; r < rowCount; ++r) {
    line = lines.Next();  // a missing line is empty, and so no whole number
    reader.Cell(r, 0, line);
    if (!ParseWholeNumber(line)) return reader.Fail({BaseFault::BadRowId, line, r});
    for (std::size_t c = 1; c < colCount; ++c) {
      line = lines.Next();
      reader.Cell(r, c, line);
    }
  }
  return true;
}

}  // namespace base_walk

// Walks the file from its first line to its last category's last cell; the lines after it
// stay unread. False when a fault or a reader's step stopped it.
template <class Lines, class Reader>
bool WalkBase(Lines& lines, Reader& reader) {
  std::string_view line = lines.Next();
  if (lines.Missing(line)) return reader.Fail({BaseFault::Empty, {}});
  if (line.starts_with(ByteOrderMark)) line.remove_prefix(ByteOrderMark.size());
  if (!HasBaseKey(line, CategoriesKey)) return reader.Fail({BaseFault::NoCategoriesKey, {}});
  const std::string_view text = line.substr(CategoriesKey.size());
  const auto count = ParseWholeNumber(text);
  if (!count || *count < 0) return reader.Fail({BaseFault::BadCategories, text});
  if (!reader.Categories(*count)) return false;
  CategoryHead head;
  for (std::int32_t i = 1; i <= *count; ++i) {
    head.Index = i;
    reader.StartCategory(i);
    if (!base_walk::WalkCategory(lines, reader, head)) return false;
  }
  return true;
}
