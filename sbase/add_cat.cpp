// AddCat: a new category, last in the base, with numbered columns and empty rows made at once.
#include "sbase/save_sequence.h"

namespace {

class AddCatChange final : public SaveChange {
 public:
  AddCatChange(const std::string& CatName, std::int32_t Cols, std::int32_t Rows)
      : CatName_(CatName), Cols_(Cols), Rows_(Rows) {}

  bool Check(TBaseRec& Base) override {
    if (CatExists(Base, CatName_)) {
      ErrorLog(Base, "AddCat", 9, Base.BaseFN);
      return false;
    }
    if (Cols_ < 0 || Rows_ < 0) {
      ErrorLog(Base, "AddCat", 17, CatName_);
      return false;
    }
    if (HasInvalidChar(CatName_)) {
      ErrorLog(Base, "AddCat", 46, CatName_);
      return false;
    }
    return true;
  }

  void Write(BaseWriter& Out, TBaseRec& Base) override {
    Out.Key("CATEGORIES=", static_cast<std::int64_t>(Base.Categories) + 1);
    for (std::int32_t i = 1; i <= Base.Categories; ++i) WriteCategory(Out, Base.CatData[i]);
    WriteCategoryKeys(Out, CatName_, 0, Cols_, Rows_);
    Out.Line("ID");
    for (std::int64_t c = 1; c <= Cols_; ++c) Out.Key("", c);
    for (std::int64_t r = 1; r <= Rows_; ++r) {
      Out.Key("", r);
      for (std::int64_t c = 1; c <= Cols_; ++c) Out.Line("");
    }
  }

  std::string OkText() const override { return "CAT=" + CatName_; }

 private:
  const std::string CatName_;  // a copy: the reload may overwrite a name the handle held
  std::int32_t Cols_;
  std::int32_t Rows_;
};

}  // namespace

void AddCat(TBaseRec& Base, const std::string& CatName, std::int32_t Cols, std::int32_t Rows) {
  const SaveOptions options{
      "AddCat",
      "CAT=" + CatName + " Cols=" + std::to_string(Cols) + " Rows=" + std::to_string(Rows), 1,
      false};
  AddCatChange change(CatName, Cols, Rows);
  RunSaveSequence(Base, options, change);
}
