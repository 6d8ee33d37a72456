// SetColNames: the real names of a category's columns, in its header row.
#include "sbase/change_checks.h"
#include "sbase/save_sequence.h"

namespace {

// RunChange calls the two overrides: Check reports the first failing test and returns false, and
// Apply depends on what Check has established.
class SetColNamesChange final : public SaveChange {
 public:
  SetColNamesChange(const std::string& CatName, const TStringArray& Names)
      : CatName_(CatName), Names_(Names) {}

  bool Check(TBaseRec& Base) override {
    if (Base.Categories == 0) {
      ErrorLog(Base, "SetColNames", ecNoCategories, Base.BaseFN);
      return false;
    }
    if (!CatExists(Base, CatName_)) {
      ErrorLog(Base, "SetColNames", ecCatNotFound, CatName_);
      return false;
    }
    // The count leaves out the ID column; the category is known to exist here, so 0 means that it
    // has no columns to name.
    const std::int32_t cols = GetColCount(Base, CatName_);
    if (cols == 0) {
      ErrorLog(Base, "SetColNames", ecNoCols, Base.BaseFN + " > " + CatName_);
      return false;
    }
    // Names is indexed like the header row: a category with 3 columns needs 4 elements, of which 1
    // to 3 are used and element 0 only holds its place.
    if (Names_.size() != static_cast<std::size_t>(cols) + 1) {
      ErrorLog(Base, "SetColNames", ecArrayLength, ArrayLengthDetail(CatName_, Names_.size(), cols));
      return false;
    }
    return !RefuseInvalidValues(Base, "SetColNames", CatName_, Names_, 1, Names_.size() - 1);
  }

  // The header's column 0 ("ID") stays.
  void Apply(TBaseRec& Base) override {
    CatDataRec& cat = CategoryNamed(Base, CatName_);
    // Cells is indexed by column, then row, and row 0 is the header. The index into Names_ stays
    // in range only because Check has matched the sizes.
    for (std::int32_t c = 1; c <= cat.Cols; ++c)
      cat.Cells[static_cast<std::size_t>(c)][0] = Base.Store.Put(Names_[static_cast<std::size_t>(c)]);
  }

  std::string OkText() const override { return "CAT=[" + CatName_ + "]"; }

 private:
  const std::string CatName_;
  const TStringArray& Names_;
};

}  // namespace

bool SetColNames(TBaseRec& Base, const std::string& CatName, const TStringArray& Names) {
  const SaveOptions options{"SetColNames", "CAT=[" + CatName + "]", 1, false};
  SetColNamesChange change(CatName, Names);
  return RunChange(Base, options, change);
}
