// The engine's numbered error texts, and a failure's line composed from them.
#include <array>
#include <string>

#include "sbase/SBase2.h"

namespace {

// Sets both the table's size and the upper bound that ErrorMessage checks, so it must stay the
// highest code.
constexpr int MaxErrorCode = ecBaseNotFlushed;

// Indexed by code; codes 20 to 29 get "Line " + LineNo in front of their text.
constexpr std::array<const char*, MaxErrorCode + 1> ErrorTexts = [] {
  std::array<const char*, MaxErrorCode + 1> t{};
  // A code without a text of its own yields an empty string; left null, the pointer could not be
  // turned into a std::string.
  for (auto& s : t) s = "";
  t[ecNoBaseName] = "Specify base name!";
  t[ecCreateFailed] = "Base creating error!";
  t[ecFileNotFound] = "Base file not found!";
  t[ecOpenFailed] = "Base opening error!";
  t[ecEmptyFile] = "Empty base file!";
  t[ecNoCategories] = "No categories in base!";
  t[ecCatNotFound] = "Category not found!";
  t[ecCatExists] = "Category name exists!";
  t[ecRowNotFound] = "Row ID not found!";
  t[ecColNameNotFound] = "Column name not found!";
  t[ecColNameExists] = "Column name exists!";
  t[ecNoCols] = "No cols in category!";
  t[ecArrayLength] = "Array length error!";
  // The texts up to ecBadRowID start with a colon because ErrorMessage puts the line number
  // directly before them.
  t[ecNoCategoriesTag] = ": Categories tag not found! Base file closed.";
  t[ecNoCatNameTag] = ": CatName tag not found! Base file closed.";
  t[ecNoLastIDTag] = ": LastID tag not found! Base file closed.";
  t[ecNoColsTag] = ": Cols tag not found! Base file closed.";
  t[ecNoRowsTag] = ": Rows tag not found! Base file closed.";
  t[ecBadCategories] = ": Invalid Categories value! Base file closed.";
  t[ecBadLastID] = ": Invalid LastID value! Base file closed.";
  t[ecBadCols] = ": Invalid Cols value! Base file closed.";
  t[ecBadRows] = ": Invalid Rows value! Base file closed.";
  t[ecBadRowID] = ": Invalid RowID value! Base file closed.";
  t[ecBusy] = "BASE IS BUSY!";
  t[ecTempRewrite] = "TempFN rewrite error!";
  t[ecBaseRewrite] = "Base rewrite error!";
  t[ecSetBusy] = "SetBaseBusy error!";
  t[ecUnSetBusy] = "UnSetBaseBusy error!";
  t[ecBackupRewrite] = "BaseBackUp rewrite error!";
  t[ecInvalidChar] = "Invalid character in value!";
  t[ecBatchBegun] = "Batch already begun!";
  t[ecNoBatch] = "No batch begun!";
  t[ecInvalidRowID] = "Invalid RowID value!";
  t[ecLinesAfterCategories] = ": lines after the last category! A save would drop them.";
  t[ecBaseNotFlushed] = "Base saved, not flushed to disk!";
  return t;
}();

}  // namespace

// LineNo is read at the moment of the call, so the text has to be made while it still stands at
// the line in question.
std::string ErrorMessage(std::int32_t Code) {
  if (Code < 0 || Code > MaxErrorCode) return "";
  if ((Code >= ecNoCategoriesTag && Code <= ecBadRowID) || Code == ecLinesAfterCategories)
    return "Line " + std::to_string(LineNo) + ErrorTexts[Code];
  return ErrorTexts[Code];
}

// Joins the stored parts without looking the code up again, so the message keeps the line number
// it was made with. Operation "ReadBase", message "Base opening error!", detail "a" and reason "b"
// give "ReadBase: Base opening error! (a): b"; an empty detail or reason drops out with its
// punctuation.
std::string FailureLine(const FailureRecord& Failure) {
  // Only a record with neither an operation nor a code counts as no failure.
  if (Failure.Operation.empty() && Failure.Code == 0) return "";
  std::string text = Failure.Operation + ": " + Failure.Message;
  if (!Failure.Detail.empty()) text += " (" + Failure.Detail + ")";
  if (!Failure.Reason.empty()) text += ": " + Failure.Reason;
  return text;
}
