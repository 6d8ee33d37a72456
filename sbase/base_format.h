#pragma once
// The base file's format, the one place that states it. base_walker.h reads it; base_writer.cpp
// writes it.
//
// A base file is lines of text. A line ends at CR LF, LF or CR (mixed freely); the file's last
// line may lack its end. The first byte 0x1A ends the data: it and what follows are not read.
//
//   file     := [BOM] "CATEGORIES=" n  category{n}  trailer
//   category := "NAME=" name  "LASTID=" id  "COLS=" cols  "ROWS=" rows  row{rows+1}
//   row      := cell{cols+1}                  one line per cell
//
// - BOM is the UTF-8 byte-order mark EF BB BF, allowed before the first key only; any other
//   bytes there are part of the line (and then no key).
// - A key matches in any ASCII letter case ("Name=", "cols="); its value is the rest of the
//   line. n, id, cols and rows are whole numbers (fileutil/whole_number.h); n, cols and rows are
//   never negative, id may be. name is any text, "=" included.
// - Row 0 holds the column names, column 0 of it the ID column's name (any text). Column 0 of
//   every later row holds the row's ID, a whole number. A cell is its line's bytes as they are:
//   it cannot hold CR, LF or 0x1A.
// - A file cut inside its very last row still reads: the cells that are missing are empty, but
//   the row's ID must be there. When that row is the header row (ROWS=0 in the last category),
//   only its last cell may be missing.
// - Every line holds at least one byte but the last, so the bytes left bound the lines left: a
//   load refuses a count whose lines the rest of the file cannot hold before it allocates for it
//   (a category needs at least MinCategoryLines).
// - trailer: only empty lines. A line with text there, or bytes after a 0x1A that is not the
//   file's last byte, is reported as the first line after the categories: a load keeps the base,
//   a check or a change refuses it, since the next save would drop that line.
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view CategoriesKey = "CATEGORIES=";
inline constexpr std::string_view NameKey = "NAME=";
inline constexpr std::string_view LastIdKey = "LASTID=";
inline constexpr std::string_view ColsKey = "COLS=";
inline constexpr std::string_view RowsKey = "ROWS=";

// Lines each category needs at the least: its four key lines and the ID cell of its header row.
inline constexpr std::uint64_t MinCategoryLines = 5;

// True when the line's first characters, upper-cased, equal the key.
inline bool HasBaseKey(std::string_view line, std::string_view key) {
  if (line.size() < key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = line[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != key[i]) return false;
  }
  return true;
}
