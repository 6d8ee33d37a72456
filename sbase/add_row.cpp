// AddRow appends a row and hands out its ID; RewriteRow replaces the values of the rows with an ID.
#include <algorithm>
#include <charconv>

#include "fileutil/whole_number.h"
#include "sbase/error_log.h"
#include "sbase/change_checks.h"
#include "sbase/engine_timing.h"
#include "sbase/save_sequence.h"

namespace {

// The category's index after the tests both operations share: a base with categories, one of
// that name; -1 after reporting.
std::int32_t CheckCategory(TBaseRec& Base, const std::string& FuncName, const std::string& CatName) {
  if (Base.Categories == 0) {
    ErrorLog(Base, FuncName, ecNoCategories, Base.BaseFN);
    return -1;
  }
  const std::int32_t index = GetCatIndex(Base, CatName);
  if (index == -1) ErrorLog(Base, FuncName, ecCatNotFound, CatName);
  return index;
}

// The tests both operations share on the row: its length for the category's columns, storable
// values.
bool CheckRowData(TBaseRec& Base, const std::string& FuncName, const std::string& CatName,
                  std::int32_t Cols, const TStringArray& RowData, std::size_t FirstWritten) {
  if (RowData.size() != static_cast<std::size_t>(Cols) + 1) {
    ErrorLog(Base, FuncName, ecArrayLength, ArrayLengthDetail(CatName, RowData.size(), Cols));
    return false;
  }
  return !RefuseInvalidValues(Base, FuncName, CatName, RowData, FirstWritten, RowData.size() - 1);
}

void AppendNumber(std::string& Out, std::int32_t Value) {
  char digits[12];
  Out.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, Value).ptr - digits));
}

// "CAT=[" + CatName + "]"
void AppendCatText(std::string& Out, const std::string& CatName) {
  Out.append("CAT=[").append(CatName).append("]");
}

// The first value above LastID that no data row uses as its ID (IDs read as integers, so "007"
// counts as 7). Wraps like the 32-bit counter it is.
std::int32_t NextFreeID(const CatDataRec& Cat) {
  const auto step = [](std::int32_t id) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(id) + 1u);
  };
  std::int32_t id = step(Cat.LastID);
  if (Cat.Cells.empty()) return id;
  while (Cat.IdIndex.UsesNumber(Cat.Cells[0], Cat.Rows, id)) id = step(id);
  return id;
}

class AddRowChange final : public SaveChange {
 public:
  AddRowChange(const std::string& CatName, const TStringArray& RowData, RowIdFrom IdFrom)
      : CatName_(CatName), RowData_(RowData), IdFromRowData_(IdFrom == RowIdFrom::RowData) {}

  // The category found here serves Apply: nothing loads the base between them.
  bool Check(TBaseRec& Base) override {
    Index_ = CheckCategory(Base, "AddRow", CatName_);
    if (Index_ == -1 ||
        !CheckRowData(Base, "AddRow", CatName_, Base.CatData[static_cast<std::size_t>(Index_)].Cols,
                      RowData_, IdFromRowData_ ? 0 : 1))
      return false;
    // An ID cell that is not a whole number would make the base fail to load.
    if (IdFromRowData_ && !ParseWholeNumber(RowData_[0])) {
      ErrorLog(Base, "AddRow", ecInvalidRowID, CatName_ + " > " + RowData_[0]);
      return false;
    }
    return true;
  }

  void Apply(TBaseRec& Base) override {
    CatDataRec& cat = Base.CatData[static_cast<std::size_t>(Index_)];
    cat.LastID = NextFreeID(cat);
    NewID_ = cat.LastID;
    const auto row = static_cast<std::size_t>(cat.Rows) + 1;
    for (std::int32_t c = 0; c <= cat.Cols; ++c) {
      auto& column = cat.Cells[static_cast<std::size_t>(c)];
      column.resize(row + 1);
      if (c == 0)
        column[row] = Base.Store.Put(IdFromRowData_ ? RowData_[0] : std::to_string(cat.LastID));
      else
        column[row] = Base.Store.Put(RowData_[static_cast<std::size_t>(c)]);
    }
    cat.Rows = static_cast<std::int32_t>(row);
    for (std::int32_t c = 1; c <= cat.Cols; ++c)
      EchoCellLine(Base, c, RowData_[static_cast<std::size_t>(c)]);
  }

  std::string OkText() const override {
    std::string text;
    AppendOkText(text);
    return text;
  }
  void AppendBeginText(std::string& Out, const SaveOptions&) const override {
    AppendCatText(Out, CatName_);
  }
  void AppendOkText(std::string& Out) const override {
    AppendCatText(Out, CatName_);
    Out.append(" RowID=[");
    AppendNumber(Out, NewID_);
    Out += ']';
  }

  std::int32_t NewID() const { return NewID_; }

 private:
  const std::string CatName_;
  const TStringArray& RowData_;
  const bool IdFromRowData_;
  std::int32_t Index_ = -1;
  std::int32_t NewID_ = -1;
};

class RewriteRowChange final : public SaveChange {
 public:
  RewriteRowChange(const std::string& CatName, std::int32_t RowID, const TStringArray& RowData)
      : CatName_(CatName), IDText_(std::to_string(RowID)), RowData_(RowData) {}

  // The category found here serves Apply: nothing loads the base between them.
  bool Check(TBaseRec& Base) override {
    Index_ = CheckCategory(Base, "RewriteRow", CatName_);
    if (Index_ == -1) return false;
    const CatDataRec& cat = Base.CatData[static_cast<std::size_t>(Index_)];
    if (cat.Cells.empty() || cat.IdIndex.First(cat.Cells[0], cat.Rows, IDText_) == -1) {
      ErrorLog(Base, "RewriteRow", ecRowNotFound, IDText_);
      return false;
    }
    return CheckRowData(Base, "RewriteRow", CatName_, cat.Cols, RowData_, 1);
  }

  // Every row with the ID, in row order; the ID cells stay as they are.
  void Apply(TBaseRec& Base) override {
    CatDataRec& cat = Base.CatData[static_cast<std::size_t>(Index_)];
    for (const std::int32_t r : cat.IdIndex.All(cat.Cells[0], cat.Rows, IDText_)) {
      for (std::int32_t c = 1; c <= cat.Cols; ++c) {
        Cell& cell = cat.Cells[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
        const std::string& now = RowData_[static_cast<std::size_t>(c)];
        if (cell == now) continue;
        EchoCellChange(Base, c, cell, now);
        cell = Base.Store.Put(now);
      }
    }
  }

  std::string OkText() const override {
    std::string text;
    AppendOkText(text);
    return text;
  }
  void AppendBeginText(std::string& Out, const SaveOptions&) const override { AppendOkText(Out); }
  void AppendOkText(std::string& Out) const override {
    AppendCatText(Out, CatName_);
    Out.append(" RowID=[").append(IDText_).append("]");
  }

 private:
  const std::string CatName_;
  std::string IDText_;
  const TStringArray& RowData_;
  std::int32_t Index_ = -1;
};

}  // namespace

std::int32_t AddRow(TBaseRec& Base, const std::string& CatName, const TStringArray& RowData) {
  return AddRow(Base, CatName, RowData, UseRowDataID ? RowIdFrom::RowData : RowIdFrom::Counter);
}

std::int32_t AddRow(TBaseRec& Base, const std::string& CatName, const TStringArray& RowData,
                    RowIdFrom IdFrom) {
  // The BEGIN text is the change's own (AppendBeginText).
  const SaveOptions options{"AddRow", "", RetryAttempts, false};
  AddRowChange change(CatName, RowData, IdFrom);
  return RunChange(Base, options, change) ? change.NewID() : -1;
}

bool RewriteRow(TBaseRec& Base, const std::string& CatName, std::int32_t RowID,
                const TStringArray& RowData) {
  // The BEGIN text is the change's own (AppendBeginText).
  const SaveOptions options{"RewriteRow", "", RetryAttempts, true};
  RewriteRowChange change(CatName, RowID, RowData);
  return RunChange(Base, options, change);
}
