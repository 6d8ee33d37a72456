#include "converter/dates_prices.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "converter/mappings.h"
#include "converter/run_error.h"
#include "converter/tracked_calls.h"
#include "fileutil/code_page.h"
#include "fileutil/whole_number.h"

namespace {

const std::string Orders = "ORDERS";
const std::string DoneWorks = "DONEWORKS";
const std::string AddedDetails = "ADDEDDETAILS";
constexpr std::int32_t OrderIDColumn = 1;

const CatDataRec* Category(const TBaseRec& base, const std::string& name) {
  const std::int32_t index = GetCatIndex(base, name);
  return index < 1 ? nullptr : &base.CatData[static_cast<std::size_t>(index)];
}

// The cell at a row position, read in place (empty outside the grid): valid until the next
// change of the base.
std::string_view CellText(const TBaseRec& base, const std::string& category, std::int32_t column,
                          std::int32_t position) {
  const CatDataRec* cat = Category(base, category);
  if (!cat || column < 0 || position < 0 || column > cat->Cols || position > cat->Rows) return {};
  const auto c = static_cast<std::size_t>(column);
  const auto r = static_cast<std::size_t>(position);
  if (c >= cat->Cells.size() || r >= cat->Cells[c].size()) return {};
  return cat->Cells[c][r].View();
}

// A row of the base in the source's words: "Repaired row 3", the source table and the row's Id,
// which every row keeps as its ID.
std::string SourceRowName(const std::string& category, const std::string& idText) {
  const CellOrigin* origin = OriginOfCell(category, 0);
  return (origin ? std::string(origin->Table) : category) + " row " + SourceToUtf8(idText);
}

// Where the cells of a column came from: "Repaired field "Price"", or the base's column where no
// one field of the source fills them.
std::string SourceColumn(const std::string& category, std::int32_t column) {
  if (const CellOrigin* origin = OriginOfCell(category, column))
    return std::string(origin->Table) + " field \"" + std::string(origin->Field) + "\"";
  return category + " column " + std::to_string(column);
}

// Where a cell of the base came from: "Repaired row 3 field "Price"", or the base's column
// where no one field of the source fills the cell.
std::string SourcePlace(const std::string& category, std::int32_t column, const std::string& idText) {
  if (const CellOrigin* origin = OriginOfCell(category, column))
    return SourceRowName(category, idText) + " field \"" + std::string(origin->Field) + "\"";
  return SourceRowName(category, idText) + " column " + std::to_string(column);
}

// The cell at a row position as a whole number; the error names the source row and field it
// came from, and beside it the base's category, row ID and column.
std::int32_t WholeCell(const TBaseRec& base, const std::string& category, std::int32_t column,
                       std::int32_t position) {
  const std::string_view text = CellText(base, category, column, position);
  if (auto value = ParseWholeNumber(text)) return *value;
  const std::string id(CellText(base, category, 0, position));
  throw ValueError(SourcePlace(category, column, id) + ": \"" + SourceToUtf8(text) +
                       "\" is not a whole number (" + category + " row " + SourceToUtf8(id) +
                       " column " + std::to_string(column) + ")",
                   SourceColumn(category, column) + ": not a whole number", NextStep::CorrectTheValue);
}

void SetElement(TStringArray& row, size_t element, const std::string& value) {
  // A row that GetRow could not read leaves the buffer as it was, possibly shorter.
  if (element < row.size()) row[element] = value;
}

// The rows of a category whose cell in one column is the text of a number, in row order, as the
// cells stand now: every row whose cell is a written number, as (number, row) pairs sorted once
// (8 bytes a row, whatever the texts), and beside them the rows whose cell a rewrite changed
// since, filed under their new number. Without it, every order would scan the parts. A column
// that keeps its cells through the pass (fixed) is walked with a cursor: the rows of a number
// follow one another among the pairs, and the orders mostly come in the order of their IDs.
class ColumnRows {
 public:
  ColumnRows(const TBaseRec& base, const std::string& category, std::int32_t column, bool fixed)
      : base_(base), category_(category), column_(column), fixed_(fixed) {}

  // The first row after `after` whose cell is the text of number now; -1 when there is none.
  // For a fixed column, `after` is 0 or the row this gave last for the same number.
  std::int32_t NextAfter(std::int32_t number, std::int32_t after) {
    if (!built_) Build();
    std::int32_t next = -1;
    // Past every pair of (number, after): rows are below 2^31, so the row part never carries.
    for (std::size_t at = Seek(Pair(number, after) + 1);
         at < pairs_.size() && NumberOf(pairs_[at]) == number; ++at) {
      const std::int32_t row = RowOf(pairs_[at]);
      // A row whose cell a rewrite changed since no longer counts.
      if (fixed_ || Holds(row, number)) {
        cursor_ = at;
        next = row;
        break;
      }
    }
    if (const auto moved = changed_.find(number); moved != changed_.end())
      for (auto at = moved->second.upper_bound(after);
           at != moved->second.end() && (next == -1 || *at < next); ++at)
        if (Holds(*at, number)) next = *at;
    return next;
  }

  // The rows with an ID, and their cells, before a rewrite of that ID: positions, and the
  // texts one after the other in one buffer reused from part to part (a rewrite outside a batch
  // loads the base again, so the cells themselves do not outlive it).
  struct CellsBefore {
    std::vector<std::pair<std::int32_t, std::size_t>> Rows;  // position, end of its text
    std::string Texts;
  };
  const CellsBefore& RowsWithID(const std::string& idText) {
    before_.Rows.clear();
    before_.Texts.clear();
    const CatDataRec* cat = Category(base_, category_);
    if (!cat || cat->Cells.empty()) return before_;
    for (const std::int32_t r : cat->IdIndex.All(cat->Cells[0], cat->Rows, idText)) {
      before_.Texts.append(CellText(base_, category_, column_, r));
      before_.Rows.emplace_back(r, before_.Texts.size());
    }
    return before_;
  }

  // After the rewrite: the rows whose cell it changed are filed under their new number (a text
  // that is no written number is never looked for).
  void Rewritten(const CellsBefore& before) {
    std::size_t start = 0;
    for (const auto& [position, end] : before.Rows) {
      const std::string_view old = std::string_view(before.Texts).substr(start, end - start);
      start = end;
      const std::string_view now = CellText(base_, category_, column_, position);
      if (now == old) continue;
      if (const auto number = ParseWrittenNumber(now)) changed_[*number].insert(position);
    }
  }

 private:
  // A pair sorts by its number, then by its row.
  static std::uint64_t Pair(std::int32_t number, std::int32_t row) {
    return (std::uint64_t{static_cast<std::uint32_t>(number) ^ 0x80000000u} << 32) |
           static_cast<std::uint32_t>(row);
  }
  static std::int32_t NumberOf(std::uint64_t pair) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(pair >> 32) ^ 0x80000000u);
  }
  static std::int32_t RowOf(std::uint64_t pair) {
    return static_cast<std::int32_t>(pair & 0xFFFFFFFFu);
  }

  bool Holds(std::int32_t row, std::int32_t number) const {
    return ParseWrittenNumber(CellText(base_, category_, column_, row)) == number;
  }

  void Build() {
    built_ = true;
    const CatDataRec* cat = Category(base_, category_);
    if (!cat || static_cast<std::size_t>(column_) >= cat->Cells.size()) return;
    const CellColumn& cells = cat->Cells[static_cast<std::size_t>(column_)];
    const std::int32_t readable =
        std::min<std::int64_t>(cat->Rows, static_cast<std::int64_t>(cells.size()) - 1);
    // Reserved at once: a row at most each, never grown by doubling.
    pairs_.reserve(static_cast<std::size_t>(std::max(readable, 0)));
    for (std::int32_t r = 1; r <= readable; ++r)
      if (const auto number = ParseWrittenNumber(cells[static_cast<std::size_t>(r)].View()))
        pairs_.push_back(Pair(*number, r));
    std::sort(pairs_.begin(), pairs_.end());
  }

  // The first pair not below key: searched from the last place found, since the next number
  // asked for is mostly just past it.
  std::size_t Seek(std::uint64_t key) {
    const auto firstNotBelow = [&](std::size_t from, std::size_t to) {
      const auto begin = pairs_.begin();
      return static_cast<std::size_t>(std::lower_bound(begin + static_cast<std::ptrdiff_t>(from),
                                                       begin + static_cast<std::ptrdiff_t>(to), key) -
                                      begin);
    };
    std::size_t low = std::min(cursor_, pairs_.size());
    if (low == pairs_.size() || pairs_[low] >= key)
      return low == 0 || pairs_[low - 1] < key ? low : firstNotBelow(0, low);
    // pairs_[low] < key: gallop forward, then search the last step.
    std::size_t step = 1, high = low + 1;
    while (high < pairs_.size() && pairs_[high] < key) {
      low = high;
      step *= 2;
      high = std::min(pairs_.size(), low + step);
    }
    return firstNotBelow(low, high);
  }

  const TBaseRec& base_;
  std::string category_;
  std::int32_t column_;
  bool fixed_;
  bool built_ = false;
  std::vector<std::uint64_t> pairs_;
  std::size_t cursor_ = 0;  // where the last row given was found
  std::unordered_map<std::int32_t, std::set<std::int32_t>> changed_;
  CellsBefore before_;
};

// True when two rows of the category have the same ID text.
bool IdsRepeat(const TBaseRec& base, const std::string& category) {
  const CatDataRec* cat = Category(base, category);
  if (!cat || cat->Cells.empty()) return false;
  const IdColumn& ids = cat->Cells[0];
  const std::int32_t readable = std::min<std::int64_t>(cat->Rows, static_cast<std::int64_t>(ids.size()) - 1);
  for (std::int32_t r = 1; r <= readable; ++r)
    if (cat->IdIndex.First(ids, cat->Rows, ids[static_cast<std::size_t>(r)].View()) != r) return true;
  return false;
}

}  // namespace

void SetDatesAndPrices(TargetWriter& target, ValueProblems* goOnPast) {
  const TBaseRec& base = target.Base;
  // A value that ends the run; in a check it is noted and the pass goes on without it.
  const auto noted = [goOnPast](const ValueError& error) {
    if (!goOnPast) throw error;
    goOnPast->Add(error);
  };
  const auto whole = [&](const std::string& category, std::int32_t column,
                         std::int32_t position) -> std::optional<std::int32_t> {
    try {
      return WholeCell(base, category, column, position);
    } catch (const ValueError& error) {
      noted(error);
      return std::nullopt;
    }
  };
  // One buffer for each category's rows: its strings keep their storage from row to row, which
  // a buffer shared by rows of 8 and 18 cells would lose at every resize.
  TStringArray partRow, orderRow;
  // Done works are only read, so their first row per order never changes. Parts are rewritten,
  // and a rewrite of a part ID that several rows share rewrites every one of them, their order
  // included: the parts of a later order are looked up as the cells then stand. A part ID that
  // no other row has is rewritten in its one row with that row's own cells (but the date), so
  // when no ID repeats, the parts' order column stays as it is.
  const bool partIdsRepeat = IdsRepeat(base, AddedDetails);
  ColumnRows works(base, DoneWorks, OrderIDColumn, true);
  ColumnRows parts(base, AddedDetails, OrderIDColumn, !partIdsRepeat);
  const std::int32_t orders = TrackedGetRowCount(target, Orders);
  for (std::int32_t i = 1; i <= orders; ++i) {
    const std::string_view status = CellText(base, Orders, 12, i);
    if (status == "Не готов") continue;
    // Read before the rewrite of the order, which may give its cells new places.
    const bool carried = status == "Проведен";
    const std::optional<std::int32_t> orderId = whole(Orders, 0, i);
    if (!orderId) continue;
    const std::int32_t id = *orderId;
    const std::string idText = std::to_string(id);
    std::int64_t total = 0;
    std::string date;
    // False once a value of the order was noted (in a check): the order is then left as it is.
    bool complete = true;

    // Only the first done work of the order, in row order, counts.
    if (TrackedGetRowCount(target, DoneWorks) > 0) {
      if (const std::int32_t j = works.NextAfter(id, 0); j != -1) {
        date = CellText(base, DoneWorks, 5, j);
        if (const auto price = whole(DoneWorks, 4, j)) total = *price;
        else complete = false;
      }
    }

    if (TrackedGetRowCount(target, AddedDetails) > 0) {
      for (std::int32_t j = parts.NextAfter(id, 0); j != -1; j = parts.NextAfter(id, j)) {
        if (const auto price = whole(AddedDetails, 4, j)) total += *price;
        else complete = false;
        const std::optional<std::int32_t> partId = whole(AddedDetails, 0, j);
        if (!partId) {
          complete = false;
          continue;
        }
        TrackedGetRow(target, AddedDetails, *partId, partRow);
        SetElement(partRow, 6, date);
        if (partIdsRepeat) {
          const auto& before = parts.RowsWithID(std::to_string(*partId));
          TrackedRewriteRow(target, AddedDetails, *partId, partRow);
          parts.Rewritten(before);
        } else {
          TrackedRewriteRow(target, AddedDetails, *partId, partRow);
        }
      }
    }
    if (!complete) continue;

    // The price column holds a 32-bit whole number; a sum beyond it would be written wrong.
    if (total < std::numeric_limits<std::int32_t>::min() ||
        total > std::numeric_limits<std::int32_t>::max()) {
      noted(ValueError(SourceRowName(Orders, idText) + ": the total " + std::to_string(total) +
                           " of the prices of its done work and parts is not a 32-bit whole number (" +
                           Orders + " row " + idText + " column 13)",
                       "MainTable: the total of an order's prices is not a 32-bit whole number",
                       "Correct the prices of that order's done work and parts in the Access file "
                       "and run again."));
      continue;
    }
    TrackedGetRow(target, Orders, id, orderRow);
    SetElement(orderRow, 13, std::to_string(total));
    SetElement(orderRow, 14, date);
    if (carried) SetElement(orderRow, 16, date);
    TrackedRewriteRow(target, Orders, id, orderRow);
  }
}
