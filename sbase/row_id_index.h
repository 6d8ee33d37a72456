#pragma once
// Row positions by ID for one category, so that lookups by ID do not scan. While the IDs come
// in order (each a whole number written plainly, above the one before, as a table's keys mostly
// come), the column is its own index: an ID is found by a search among the rows, and nothing
// is kept but how far the order was checked. From the first ID out of order on, two tables,
// each built on its first use and caught up with the rows appended since:
// - by the exact text of the ID cell, for lookups ("007" is not row 7);
// - the IDs read as whole numbers, for AddRow's step past IDs in use ("007" counts as 7).
// IDs may repeat: the rows of one text are kept together, in row order, under one entry, so a
// lookup costs the same however many rows share its text. The indexed cells change only by
// rows appended: the owner clears the index whenever the ID column changes otherwise (a load).
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sbase/cell_store.h"

// The ID column as the index reads it: Cells[0] of a category.
using IdColumn = CellColumn;

class RowIdIndex {
 public:
  void Clear();

  // The first row position (1 to rows) whose ID cell is exactly text, or -1.
  std::int32_t First(const IdColumn& ids, std::int32_t rows, std::string_view text);
  // The first row position after `after` whose cell is exactly text, or -1.
  std::int32_t FirstAfter(const IdColumn& ids, std::int32_t rows, std::string_view text,
                          std::int32_t after);
  // Every row position whose ID cell is exactly text, in row order; valid until the next call
  // (a rewrite by ID asks for every one, and a buffer kept here spares an allocation each).
  const std::vector<std::int32_t>& All(const IdColumn& ids, std::int32_t rows, std::string_view text);
  // True when some row's ID, read as a whole number, is value.
  bool UsesNumber(const IdColumn& ids, std::int32_t rows, std::int32_t value);

  // The bytes of memory the index holds.
  std::size_t HeldBytes() const;

 private:
  // Checks the rows appended since; true while every ID so far is in order.
  bool SyncOrdered(const IdColumn& ids, std::int32_t rows);
  // The row of value among the first orderedRows_ rows, in order; -1 when none has it.
  std::int32_t FindOrdered(const IdColumn& ids, std::int32_t value) const;
  // Brings the text table up to the rows of the column, building it on first use.
  void SyncText(const IdColumn& ids, std::int32_t rows);
  // The range of the numbers, up to the rows of the column; then the set of them, up to the
  // rows the range covers.
  void SyncRange(const IdColumn& ids, std::int32_t rows);
  void SyncNumbers(const IdColumn& ids);
  void InsertText(const IdColumn& ids, std::uint32_t position);
  // The entry of text, or nullptr.
  struct TextEntry;
  const TextEntry* FindText(std::uint64_t hash) const;
  void PlaceEntry(std::uint32_t entry);
  void InsertNumber(std::int32_t value);
  void ClearNumbers();

  // One entry per distinct text, known by its 64-bit hash (the cells themselves may be rewritten,
  // or reloaded into other memory, while the index lives): its first row, and the rest of its
  // rows when it has more (an index into moreRows_, 0 for none). Every row found is checked
  // against its cell as it stands, so texts that share a hash only share an entry.
  struct TextEntry {
    std::uint64_t Hash;
    std::uint32_t First;
    std::uint32_t More;
  };
  // The ordered IDs: how many rows were checked and the last of them.
  bool ordered_ = true;
  std::int32_t orderedRows_ = 0;
  std::int64_t lastOrdered_ = INT64_MIN;

  std::vector<TextEntry> entries_;
  std::vector<std::vector<std::int32_t>> moreRows_;  // element 0 unused, made with the first
  // Open addressing with linear probing over the entries: slot = entry + 1, 0 empty.
  std::vector<std::uint32_t> textSlots_;
  std::int32_t textRows_ = -1;  // rows indexed; -1 before the first use
  // Number slots hold the values; 0 stands for empty, so the value 0 is kept aside.
  std::vector<std::uint32_t> numberSlots_;
  std::size_t numberCount_ = 0;
  bool hasZero_ = false;
  // The range of the values, so that an ID beyond every one in use (AddRow's usual step)
  // needs no probe.
  std::int64_t lowest_ = INT64_MAX, highest_ = INT64_MIN;
  std::int32_t rangeRows_ = -1;
  std::int32_t numberRows_ = -1;
  std::vector<std::int32_t> found_;  // what All gave last: a scratch buffer, no table
};
