// AddRow appends a row and hands out its ID; RewriteRow replaces the values of the rows with an ID.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "fileutil/code_page.h"
#include "fileutil/whole_number.h"
#include "sbase/save_sequence.h"

namespace {

// The "Col" echo of a value, to the console and the log as the switches say.
void EchoCellLine(const TBaseRec& Base, const std::string& Line) {
  if (ConsoleEcho) {
    std::fwrite(Line.data(), 1, Line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  if (LogToFile) LogFileWrite(Base, Line);
}

// The tests both operations share, after their own: category, row length, storable values.
bool CheckRowData(TBaseRec& Base, const std::string& FuncName, const std::string& CatName,
                  const TStringArray& RowData, std::size_t FirstWritten) {
  const std::int32_t cols = GetColCount(Base, CatName);
  if (RowData.size() != static_cast<std::size_t>(cols) + 1) {
    ErrorLog(Base, FuncName, 17, ArrayLengthDetail(CatName, RowData.size(), cols));
    return false;
  }
  return !RefuseInvalidValues(Base, FuncName, CatName, RowData, FirstWritten, RowData.size() - 1);
}

bool CheckCategory(TBaseRec& Base, const std::string& FuncName, const std::string& CatName) {
  if (Base.Categories == 0) {
    ErrorLog(Base, FuncName, 6, Base.BaseFN);
    return false;
  }
  if (!CatExists(Base, CatName)) {
    ErrorLog(Base, FuncName, 8, CatName);
    return false;
  }
  return true;
}

// The first value above LastID that no data row uses as its ID (IDs read as integers, so "007"
// counts as 7). Wraps like the 32-bit counter it is.
std::int32_t NextFreeID(const CatDataRec& Cat) {
  const auto step = [](std::int32_t id) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(id) + 1u);
  };
  std::int32_t id = step(Cat.LastID);
  if (Cat.Rows <= 0) return id;
  // Only IDs from id upwards can be in the way; sorted, they are stepped past in one walk.
  std::vector<std::int32_t> above;
  for (std::int32_t r = 1; r <= Cat.Rows; ++r)
    if (const auto used = ParseWholeNumber(Cat.Cells[0][r]); used && *used >= id)
      above.push_back(*used);
  std::sort(above.begin(), above.end());
  for (const std::int32_t used : above) {
    if (used > id) break;
    if (used == id) id = step(id);
  }
  return id;
}

class AddRowChange final : public SaveChange {
 public:
  AddRowChange(const std::string& CatName, const TStringArray& RowData)
      : CatName_(CatName), RowData_(RowData) {}

  bool Check(TBaseRec& Base) override {
    return CheckCategory(Base, "AddRow", CatName_) &&
           CheckRowData(Base, "AddRow", CatName_, RowData_, UseRowDataID ? 0 : 1);
  }

  void Write(BaseWriter& Out, TBaseRec& Base) override {
    WriteBaseChangingOne(Out, Base, GetCatIndex(Base, CatName_), [&](CatDataRec& cat) {
      cat.LastID = NextFreeID(cat);
      NewID_ = cat.LastID;
      WriteCategoryKeys(Out, cat.CatName, cat.LastID, cat.Cols, cat.Rows + 1);
      WriteCategoryRows(Out, cat, 0, cat.Rows);
      if (UseRowDataID) Out.Line(RowData_[0]);
      else Out.Key("", cat.LastID);
      for (std::int32_t c = 1; c <= cat.Cols; ++c) Out.Line(RowData_[c]);
      for (std::int32_t c = 1; c <= cat.Cols; ++c)
        EchoCellLine(Base, "Col" + std::to_string(c) + ": " + Utf8ToSource(RowData_[c]));
    });
  }

  std::string OkText() const override {
    return "CAT=[" + CatName_ + "] RowID=[" + std::to_string(NewID_) + "]";
  }

  std::int32_t NewID() const { return NewID_; }

 private:
  const std::string CatName_;  // a copy: the reload may overwrite a name the handle held
  const TStringArray& RowData_;
  std::int32_t NewID_ = -1;
};

class RewriteRowChange final : public SaveChange {
 public:
  RewriteRowChange(const std::string& CatName, std::int32_t RowID, const TStringArray& RowData)
      : CatName_(CatName), RowID_(RowID), IDText_(std::to_string(RowID)), RowData_(RowData) {}

  bool Check(TBaseRec& Base) override {
    if (!CheckCategory(Base, "RewriteRow", CatName_)) return false;
    if (!RowExists(Base, CatName_, RowID_)) {
      ErrorLog(Base, "RewriteRow", 11, IDText_);
      return false;
    }
    return CheckRowData(Base, "RewriteRow", CatName_, RowData_, 1);
  }

  void Write(BaseWriter& Out, TBaseRec& Base) override {
    WriteBaseChangingOne(Out, Base, GetCatIndex(Base, CatName_), [&](const CatDataRec& cat) {
      WriteCategoryKeys(Out, cat.CatName, cat.LastID, cat.Cols, cat.Rows);
      for (std::int32_t r = 0; r <= cat.Rows; ++r) {
        if (r == 0 || cat.Cells[0][r] != IDText_) {
          WriteCategoryRows(Out, cat, r, r);
          continue;
        }
        Out.Line(cat.Cells[0][r]);
        for (std::int32_t c = 1; c <= cat.Cols; ++c) {
          const std::string& old = cat.Cells[c][r];
          const std::string& now = RowData_[c];
          Out.Line(now);
          if (old != now)
            EchoCellLine(Base, "Col" + std::to_string(c) + ": OLD=" + Utf8ToSource(old) +
                                   " / NEW=" + Utf8ToSource(now));
        }
      }
    });
  }

  std::string OkText() const override { return "CAT=[" + CatName_ + "] RowID=[" + IDText_ + "]"; }

 private:
  const std::string CatName_;  // a copy: the reload may overwrite a name the handle held
  std::int32_t RowID_;
  std::string IDText_;
  const TStringArray& RowData_;
};

}  // namespace

std::int32_t AddRow(TBaseRec& Base, const std::string& CatName, const TStringArray& RowData) {
  const SaveOptions options{"AddRow", "CAT=[" + CatName + "]", 5, false};
  AddRowChange change(CatName, RowData);
  return RunSaveSequence(Base, options, change) ? change.NewID() : -1;
}

bool RewriteRow(TBaseRec& Base, const std::string& CatName, std::int32_t RowID,
                const TStringArray& RowData) {
  const SaveOptions options{"RewriteRow",
                            "CAT=[" + CatName + "] RowID=[" + std::to_string(RowID) + "]", 5,
                            true};
  RewriteRowChange change(CatName, RowID, RowData);
  return RunSaveSequence(Base, options, change);
}
