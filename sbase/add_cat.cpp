// AddCat: a new category, last in the base, with numbered columns and empty rows made at once.
#include "sbase/error_log.h"
#include "sbase/change_checks.h"
#include "sbase/save_sequence.h"

namespace {

// Carries the arguments of one AddCat. Check only tests and reports, stopping at the first
// failure; Apply tests nothing itself and relies on Check having passed.
class AddCatChange final : public SaveChange {
 public:
  AddCatChange(const std::string& CatName, std::int32_t Cols, std::int32_t Rows)
      : CatName_(CatName), Cols_(Cols), Rows_(Rows) {}

  bool Check(TBaseRec& Base) override {
    if (CatExists(Base, CatName_)) {
      ErrorLog(Base, "AddCat", ecCatExists, Base.BaseFN);
      return false;
    }
    // Must come before the size test and Apply: a Cols_ of -1 would wrap to zero columns there,
    // and Cells[0] would not exist.
    if (Cols_ < 0 || Rows_ < 0) {
      ErrorLog(Base, "AddCat", ecArrayLength, CatName_);
      return false;
    }
    // The header row and the ID column count too: 3 rows and 2 columns make 4 x 3 = 12 cells.
    // Exactly the maximum is still accepted.
    if (NewCategoryCells(Cols_, Rows_) > MaxNewCategoryCells) {
      ErrorLogWithReason(Base, "AddCat", ecArrayLength, CatName_,
                         "too many cells: (" + std::to_string(Rows_) + " rows + 1) x (" +
                             std::to_string(Cols_) + " columns + 1) exceed " +
                             std::to_string(MaxNewCategoryCells));
      return false;
    }
    if (HasInvalidChar(CatName_)) {
      ErrorLog(Base, "AddCat", ecInvalidChar, CatName_);
      return false;
    }
    return true;
  }

  // Header "ID" and the column numbers; rows 1 to Rows with their numbers as IDs, values empty.
  void Apply(TBaseRec& Base) override {
    // Element 0 is unused but must exist. With no categories the vector becomes one element long,
    // so the new category lands at index 1, which the raised count then names.
    Base.CatData.resize(static_cast<std::size_t>(Base.Categories) + 1);
    CatDataRec& cat = Base.CatData.emplace_back();
    cat.CatName = CatName_;
    cat.LastID = 0;
    cat.Cols = Cols_;
    cat.Rows = Rows_;
    // Cells not filled below stay default-made, which are the empty values.
    cat.Cells.assign(static_cast<std::size_t>(Cols_) + 1,
                     CellColumn(static_cast<std::size_t>(Rows_) + 1));
    cat.Cells[0][0] = Base.Store.Put("ID");
    for (std::int32_t c = 1; c <= Cols_; ++c)
      cat.Cells[static_cast<std::size_t>(c)][0] = Base.Store.Put(std::to_string(c));
    for (std::int32_t r = 1; r <= Rows_; ++r)
      cat.Cells[0][static_cast<std::size_t>(r)] = Base.Store.Put(std::to_string(r));
    ++Base.Categories;
  }

  std::string OkText() const override { return "CAT=" + CatName_; }

 private:
  const std::string CatName_;
  std::int32_t Cols_;
  std::int32_t Rows_;
};

}  // namespace

bool AddCatChecked(TBaseRec& Base, const std::string& CatName, std::int32_t Cols,
                   std::int32_t Rows) {
  const SaveOptions options{
      "AddCat",
      "CAT=" + CatName + " Cols=" + std::to_string(Cols) + " Rows=" + std::to_string(Rows), 1,
      false};
  AddCatChange change(CatName, Cols, Rows);
  return RunChange(Base, options, change);
}

// Drops the outcome; a caller that needs it uses AddCatChecked.
void AddCat(TBaseRec& Base, const std::string& CatName, std::int32_t Cols, std::int32_t Rows) {
  AddCatChecked(Base, CatName, Cols, Rows);
}
