// SetColNames: the real names of a category's columns, in its header row.
#include "sbase/save_sequence.h"

namespace {

class SetColNamesChange final : public SaveChange {
 public:
  SetColNamesChange(const std::string& CatName, const TStringArray& Names)
      : CatName_(CatName), Names_(Names) {}

  bool Check(TBaseRec& Base) override {
    if (Base.Categories == 0) {
      ErrorLog(Base, "SetColNames", 6, Base.BaseFN);
      return false;
    }
    if (!CatExists(Base, CatName_)) {
      ErrorLog(Base, "SetColNames", 8, CatName_);
      return false;
    }
    const std::int32_t cols = GetColCount(Base, CatName_);
    if (cols == 0) {
      ErrorLog(Base, "SetColNames", 14, Base.BaseFN + " > " + CatName_);
      return false;
    }
    if (Names_.size() != static_cast<std::size_t>(cols) + 1) {
      ErrorLog(Base, "SetColNames", 17, ArrayLengthDetail(CatName_, Names_.size(), cols));
      return false;
    }
    return !RefuseInvalidValues(Base, "SetColNames", CatName_, Names_, 1, Names_.size() - 1);
  }

  void Write(BaseWriter& Out, TBaseRec& Base) override {
    WriteBaseChangingOne(Out, Base, GetCatIndex(Base, CatName_), [&](const CatDataRec& cat) {
      WriteCategoryKeys(Out, cat.CatName, cat.LastID, cat.Cols, cat.Rows);
      Out.Line(cat.Cells[0][0]);
      for (std::int32_t c = 1; c <= cat.Cols; ++c) Out.Line(Names_[c]);
      WriteCategoryRows(Out, cat, 1, cat.Rows);
    });
  }

  std::string OkText() const override { return "CAT=[" + CatName_ + "]"; }

 private:
  const std::string CatName_;  // a copy: the reload may overwrite a name the handle held
  const TStringArray& Names_;
};

}  // namespace

bool SetColNames(TBaseRec& Base, const std::string& CatName, const TStringArray& Names) {
  const SaveOptions options{"SetColNames", "CAT=[" + CatName + "]", 1, false};
  SetColNamesChange change(CatName, Names);
  return RunSaveSequence(Base, options, change);
}
