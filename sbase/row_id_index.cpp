#include "sbase/row_id_index.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "fileutil/whole_number.h"

namespace {

std::uint64_t HashText(std::string_view text) { return std::hash<std::string_view>{}(text); }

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
  ordered_ = true;
  orderedRows_ = 0;
  lastOrdered_ = INT64_MIN;
  entries_ = {};
  moreRows_ = {};
  textSlots_ = {};
  textRows_ = -1;
  found_ = {};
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

void RowIdIndex::PlaceEntry(std::uint32_t entry) {
  const std::size_t mask = textSlots_.size() - 1;
  std::size_t slot = entries_[entry].Hash & mask;
  while (textSlots_[slot] != 0) slot = (slot + 1) & mask;
  textSlots_[slot] = entry + 1;
}

const RowIdIndex::TextEntry* RowIdIndex::FindText(std::uint64_t hash) const {
  if (textSlots_.empty()) return nullptr;
  const std::size_t mask = textSlots_.size() - 1;
  for (std::size_t slot = hash & mask; textSlots_[slot] != 0; slot = (slot + 1) & mask) {
    const TextEntry& entry = entries_[textSlots_[slot] - 1];
    if (entry.Hash == hash) return &entry;
  }
  return nullptr;
}

void RowIdIndex::InsertText(const IdColumn& ids, std::uint32_t position) {
  const std::uint64_t hash = HashText(ids[position]);
  const std::size_t mask = textSlots_.size() - 1;
  std::size_t slot = hash & mask;
  for (; textSlots_[slot] != 0; slot = (slot + 1) & mask) {
    TextEntry& entry = entries_[textSlots_[slot] - 1];
    if (entry.Hash != hash) continue;
    // Rows come in row order, so the rows of one text stay in row order.
    if (entry.More == 0) {
      if (moreRows_.empty()) moreRows_.emplace_back();
      entry.More = static_cast<std::uint32_t>(moreRows_.size());
      moreRows_.emplace_back();
    }
    moreRows_[entry.More].push_back(static_cast<std::int32_t>(position));
    return;
  }
  textSlots_[slot] = static_cast<std::uint32_t>(entries_.size()) + 1;
  entries_.push_back({hash, position, 0});
  // Kept at most half full: a table of twice the entries.
  if (entries_.size() * 2 > textSlots_.size()) {
    textSlots_.assign(textSlots_.size() * 2, 0);
    for (std::uint32_t e = 0; e < entries_.size(); ++e) PlaceEntry(e);
  }
}

void RowIdIndex::SyncText(const IdColumn& ids, std::int32_t rows) {
  const std::int32_t readable = ReadableRows(ids, rows);
  if (textRows_ == readable) return;
  // Fewer rows than indexed: not a column this index has seen grow, so it starts over.
  if (textRows_ < 0 || readable < textRows_) {
    entries_.clear();
    moreRows_.clear();
    // Room for as many texts as rows from the start: a first build never grows the table.
    textSlots_.assign(CapacityFor(static_cast<std::size_t>(readable)), 0);
    textRows_ = 0;
  }
  for (std::int32_t r = textRows_ + 1; r <= readable; ++r) InsertText(ids, static_cast<std::uint32_t>(r));
  textRows_ = readable;
}

std::int32_t RowIdIndex::First(const IdColumn& ids, std::int32_t rows, std::string_view text) {
  return FirstAfter(ids, rows, text, 0);
}

bool RowIdIndex::SyncOrdered(const IdColumn& ids, std::int32_t rows) {
  if (!ordered_) return false;
  const std::int32_t readable = ReadableRows(ids, rows);
  // Fewer rows than checked: not a column this index has seen grow, so it starts over.
  if (readable < orderedRows_) {
    orderedRows_ = 0;
    lastOrdered_ = INT64_MIN;
  }
  for (std::int32_t r = orderedRows_ + 1; r <= readable; ++r) {
    const auto value = ParseWrittenNumber(ids[static_cast<std::size_t>(r)]);
    if (!value || *value <= lastOrdered_) {
      // For good: from here on the tables answer, built from the first row.
      ordered_ = false;
      return false;
    }
    lastOrdered_ = *value;
  }
  orderedRows_ = readable;
  return true;
}

std::int32_t RowIdIndex::FindOrdered(const IdColumn& ids, std::int32_t value) const {
  if (orderedRows_ == 0 || value > lastOrdered_) return -1;
  const auto at = [&](std::int32_t row) -> std::int64_t {
    return *ParseWholeNumber(ids[static_cast<std::size_t>(row)]);
  };
  std::int32_t low = 1, high = orderedRows_;
  std::int64_t lowValue = at(low), highValue = lastOrdered_;
  // Where value would stand if the IDs between were evenly spread (where they run without gaps,
  // the first guess); a few guesses, then halves, so that no spread of IDs makes it slow. The
  // product stays below 2^63: a difference of two IDs times a count of rows.
  for (int step = 0; value >= lowValue && value <= highValue; ++step) {
    if (lowValue == highValue) return low;
    const std::int32_t guess =
        step < 4 ? low + static_cast<std::int32_t>((value - lowValue) * (high - low) /
                                                   (highValue - lowValue))
                 : low + (high - low) / 2;
    const std::int64_t found = at(guess);
    if (found == value) return guess;
    if (found < value) low = guess + 1;
    else high = guess - 1;
    if (low > high) return -1;
    if (found < value) lowValue = at(low);
    else highValue = at(high);
  }
  return -1;
}

std::int32_t RowIdIndex::FirstAfter(const IdColumn& ids, std::int32_t rows, std::string_view text,
                                    std::int32_t after) {
  if (SyncOrdered(ids, rows)) {
    // Every ID is written plainly: a text written otherwise is none of them.
    const auto value = ParseWrittenNumber(text);
    const std::int32_t row = value ? FindOrdered(ids, *value) : -1;
    return row > after ? row : -1;
  }
  SyncText(ids, rows);
  const TextEntry* entry = FindText(HashText(text));
  if (entry == nullptr) return -1;
  // A row whose cell was rewritten since it was indexed no longer counts.
  const auto holds = [&](std::int32_t position) {
    return ids[static_cast<std::size_t>(position)] == text;
  };
  const auto first = static_cast<std::int32_t>(entry->First);
  if (first > after && holds(first)) return first;
  if (entry->More == 0) return -1;
  const std::vector<std::int32_t>& more = moreRows_[entry->More];
  for (auto at = std::upper_bound(more.begin(), more.end(), after); at != more.end(); ++at)
    if (holds(*at)) return *at;
  return -1;
}

const std::vector<std::int32_t>& RowIdIndex::All(const IdColumn& ids, std::int32_t rows,
                                                 std::string_view text) {
  std::vector<std::int32_t>& found = found_;
  found.clear();
  if (SyncOrdered(ids, rows)) {
    // IDs in order never repeat.
    if (const std::int32_t row = FirstAfter(ids, rows, text, 0); row != -1) found.push_back(row);
    return found;
  }
  SyncText(ids, rows);
  const TextEntry* entry = FindText(HashText(text));
  if (entry == nullptr) return found;
  const auto keep = [&](std::int32_t position) {
    if (ids[static_cast<std::size_t>(position)] == text) found.push_back(position);
  };
  keep(static_cast<std::int32_t>(entry->First));
  if (entry->More != 0)
    for (const std::int32_t position : moreRows_[entry->More]) keep(position);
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
  if (SyncOrdered(ids, rows)) return FindOrdered(ids, value) != -1;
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

std::size_t RowIdIndex::HeldBytes() const {
  std::size_t bytes = entries_.capacity() * sizeof(TextEntry) +
                      moreRows_.capacity() * sizeof(moreRows_.front()) +
                      (textSlots_.capacity() + numberSlots_.capacity()) * sizeof(std::uint32_t);
  for (const std::vector<std::int32_t>& more : moreRows_)
    bytes += more.capacity() * sizeof(std::int32_t);
  return bytes;
}
