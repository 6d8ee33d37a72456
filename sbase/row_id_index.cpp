#include "sbase/row_id_index.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "fileutil/whole_number.h"

namespace {

std::size_t HashText(std::string_view text) { return std::hash<std::string_view>{}(text); }

std::size_t HashNumber(std::uint32_t value) {
  // A multiplicative mix: consecutive IDs spread over the table.
  return static_cast<std::size_t>(value * 0x9E3779B1u) ^ (value >> 16);
}

// A table of at least twice as many slots as entries.
std::size_t CapacityFor(std::size_t entries) {
  std::size_t capacity = 16;
  while (capacity < entries * 2) capacity *= 2;
  return capacity;
}

// The rows of the column that can be read: a load that failed may leave fewer cells than rows.
std::int32_t ReadableRows(const IdColumn& ids, std::int32_t rows) {
  if (ids.empty()) return 0;
  return std::min<std::int64_t>(rows, static_cast<std::int64_t>(ids.size()) - 1);
}

}  // namespace

void RowIdIndex::Clear() {
  textSlots_ = {};
  textRows_ = -1;
  ClearNumbers();
}

void RowIdIndex::ClearNumbers() {
  numberSlots_ = {};
  numberCount_ = 0;
  hasZero_ = false;
  lowest_ = INT64_MAX;
  highest_ = INT64_MIN;
  rangeRows_ = -1;
  numberRows_ = -1;
}

void RowIdIndex::InsertText(const IdColumn& ids, std::uint32_t position) {
  const std::size_t mask = textSlots_.size() - 1;
  for (std::size_t slot = HashText(ids[position]) & mask;; slot = (slot + 1) & mask) {
    if (textSlots_[slot] == 0) {
      textSlots_[slot] = position;
      return;
    }
  }
}

void RowIdIndex::SyncText(const IdColumn& ids, std::int32_t rows) {
  const std::int32_t readable = ReadableRows(ids, rows);
  if (textRows_ == readable) return;
  const std::size_t wanted = CapacityFor(static_cast<std::size_t>(readable));
  std::int32_t from = textRows_ < 0 ? 0 : textRows_;
  // Fewer rows than indexed: not a column this index has seen grow, so it starts over.
  if (wanted > textSlots_.size() || readable < textRows_) {
    // Rebuilt in row order, which keeps equal IDs in row order along their probe sequence.
    textSlots_.assign(wanted, 0);
    from = 0;
  }
  for (std::int32_t r = from + 1; r <= readable; ++r) InsertText(ids, static_cast<std::uint32_t>(r));
  textRows_ = readable;
}

std::int32_t RowIdIndex::First(const IdColumn& ids, std::int32_t rows, std::string_view text) {
  SyncText(ids, rows);
  if (textRows_ <= 0) return -1;
  const std::size_t mask = textSlots_.size() - 1;
  for (std::size_t slot = HashText(text) & mask; textSlots_[slot] != 0; slot = (slot + 1) & mask)
    if (ids[textSlots_[slot]] == text) return static_cast<std::int32_t>(textSlots_[slot]);
  return -1;
}

std::int32_t RowIdIndex::FirstAfter(const IdColumn& ids, std::int32_t rows, std::string_view text,
                                    std::int32_t after) {
  SyncText(ids, rows);
  std::int32_t first = -1;
  if (textRows_ <= 0) return first;
  // The whole probe sequence: a changed cell may sit in the sequence of another text.
  const std::size_t mask = textSlots_.size() - 1;
  for (std::size_t slot = HashText(text) & mask; textSlots_[slot] != 0; slot = (slot + 1) & mask) {
    const auto position = static_cast<std::int32_t>(textSlots_[slot]);
    if (position > after && (first == -1 || position < first) && ids[textSlots_[slot]] == text)
      first = position;
  }
  return first;
}

std::vector<std::int32_t> RowIdIndex::All(const IdColumn& ids, std::int32_t rows,
                                          std::string_view text) {
  std::vector<std::int32_t> found;
  SyncText(ids, rows);
  if (textRows_ <= 0) return found;
  const std::size_t mask = textSlots_.size() - 1;
  for (std::size_t slot = HashText(text) & mask; textSlots_[slot] != 0; slot = (slot + 1) & mask)
    if (ids[textSlots_[slot]] == text) found.push_back(static_cast<std::int32_t>(textSlots_[slot]));
  return found;
}

void RowIdIndex::InsertNumber(std::int32_t value) {
  const auto key = static_cast<std::uint32_t>(value);
  if (key == 0) {
    hasZero_ = true;
    return;
  }
  if ((numberCount_ + 1) * 2 > numberSlots_.size()) {
    std::vector<std::uint32_t> old = std::move(numberSlots_);
    numberSlots_.assign(CapacityFor(numberCount_ + 1), 0);
    numberCount_ = 0;
    for (const std::uint32_t kept : old)
      if (kept != 0) InsertNumber(static_cast<std::int32_t>(kept));
  }
  const std::size_t mask = numberSlots_.size() - 1;
  for (std::size_t slot = HashNumber(key) & mask;; slot = (slot + 1) & mask) {
    if (numberSlots_[slot] == key) return;
    if (numberSlots_[slot] == 0) {
      numberSlots_[slot] = key;
      ++numberCount_;
      return;
    }
  }
}

void RowIdIndex::SyncRange(const IdColumn& ids, std::int32_t rows) {
  const std::int32_t readable = ReadableRows(ids, rows);
  if (readable < rangeRows_) ClearNumbers();
  for (std::int32_t r = std::max(rangeRows_, 0) + 1; r <= readable; ++r) {
    if (const auto value = ParseWholeNumber(ids[static_cast<std::size_t>(r)])) {
      lowest_ = std::min<std::int64_t>(lowest_, *value);
      highest_ = std::max<std::int64_t>(highest_, *value);
    }
  }
  rangeRows_ = std::max(rangeRows_, readable);
}

void RowIdIndex::SyncNumbers(const IdColumn& ids) {
  for (std::int32_t r = std::max(numberRows_, 0) + 1; r <= rangeRows_; ++r)
    if (const auto value = ParseWholeNumber(ids[static_cast<std::size_t>(r)])) InsertNumber(*value);
  numberRows_ = std::max(numberRows_, rangeRows_);
}

bool RowIdIndex::UsesNumber(const IdColumn& ids, std::int32_t rows, std::int32_t value) {
  // AddRow's step mostly asks beyond every ID in use: the range answers that, and the set of
  // numbers is brought up to date only for a value inside it.
  SyncRange(ids, rows);
  if (value < lowest_ || value > highest_) return false;
  SyncNumbers(ids);
  const auto key = static_cast<std::uint32_t>(value);
  if (key == 0) return hasZero_;
  if (numberSlots_.empty()) return false;
  const std::size_t mask = numberSlots_.size() - 1;
  for (std::size_t slot = HashNumber(key) & mask; numberSlots_[slot] != 0; slot = (slot + 1) & mask)
    if (numberSlots_[slot] == key) return true;
  return false;
}
