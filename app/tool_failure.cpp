/*
 * Turns the engine's failure record, with what the caller knows of the command, into one sentence
 * for the person at the command line. ToolSentence goes from the general to the particular: a file
 * held by another program, then a base that does not load, then a switch on single codes. A case
 * whose context is missing breaks out of the switch and, like a code without a case, ends in the
 * engine's own line. Nothing here prints or changes the record.
 */
#include "app/tool_failure.h"

namespace {

// Relies on the numeric order of the codes: one added between these two bounds counts as a load
// error too.
bool IsLoadLineError(std::int32_t code) {
  return (code >= ecNoCategoriesTag && code <= ecBadRowID) || code == ecLinesAfterCategories;
}

// The failures of the file itself (opening, the busy marker, the save), which a holder of the
// open file may be behind.
bool IsFileFailure(std::int32_t code) {
  return code == ecOpenFailed || code == ecBusy || (code >= ecTempRewrite && code <= ecBackupRewrite);
}

// An empty Reason leaves the text as it is, so no colon is left hanging.
std::string WithReason(std::string text, const FailureRecord& failure) {
  if (!failure.Reason.empty()) text += ": " + failure.Reason;
  return text;
}

// Only for nouns that take a plain "s": 1 gives "1 value", 0 gives "0 values".
std::string Counted(std::int64_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace

std::string HeldElsewhereSentence(const std::string& base) {
  return "another program has " + base +
         " open and lets no other program use it meanwhile; close that program (the workshop "
         "program, or whatever has the base open) and run again";
}

std::string ToolSentence(const FailureRecord& failure, const FailureContext& context) {
  const std::string& base = context.Base;
  const std::string& cat = context.Category;
  // Comes first so that a held file replaces the open, busy and save sentences; other failures
  // keep their own even while the file is held.
  if (context.HeldElsewhere && IsFileFailure(failure.Code)) return HeldElsewhereSentence(base);
  // Must precede the load test, which accepts this code as well and would say that the base does
  // not load.
  if (failure.Code == ecLinesAfterCategories)
    return base + " holds lines after its last category, which a save would drop (" +
           failure.Message + ")";
  if (IsLoadLineError(failure.Code))
    return base + " is not a base that loads (" + failure.Message + ")";
  switch (failure.Code) {
    case ecFileNotFound:
      return "there is no " + base + "; \"sbase " + base + " create\" makes an empty base";
    case ecOpenFailed:
      return WithReason(base + " cannot be opened", failure);
    case ecEmptyFile:
      return base + " is empty: it holds no base";
    case ecNoCategories:
      return base + " holds no categories";
    case ecCatNotFound: {
      std::string text = base + " has no category \"" + cat + "\"";
      if (!context.CategoryHint.empty()) text += "; " + context.CategoryHint;
      return text;
    }
    case ecCatExists:
      return base + " already has a category \"" + cat + "\"";
    case ecRowNotFound:
      if (context.RowId) return cat + " has no row with ID " + std::to_string(*context.RowId);
      break;
    case ecColNameNotFound:
      return cat + " has no column \"" + failure.Detail + "\"";
    case ecColNameExists:
      return cat + " already has a column \"" + failure.Detail + "\"";
    case ecNoCols:
      return cat + " has no columns";
    case ecArrayLength:
      // AddCat shares this code but has no values to count, so it is answered before the counts
      // are looked at.
      if (failure.Operation == "AddCat")
        return failure.Reason.empty()
                   ? "the numbers of columns and rows of " + cat + " must be 0 or more"
                   : WithReason(cat + " cannot be added", failure);
      // Needs both counts: with 3 columns and 2 values given, "FIRMS has 3 columns: give 3 values,
      // not 2".
      if (context.Given && context.Columns)
        return cat + " has " + std::to_string(*context.Columns) +
               (*context.Columns == 1 ? " column" : " columns") + ": give " +
               Counted(*context.Columns, failure.Operation == "SetColNames" ? "name" : "value") +
               ", not " + std::to_string(*context.Given);
      break;
    case ecBusy:
      return base + " is busy: another kxconvert or sbase (on this computer, or on another one "
                    "sharing the folder) is working on it; wait for it to end and run again "
                    "(\"sbase " + base + " info\" names the computer)";
    case ecInvalidChar:
      return "a value holds a line break (CR or LF) or the byte 0x1A, which a base cannot store; "
             "nothing was written";
    default:
      break;
  }
  // No sentence of its own: the engine's words, without the stamp.
  return FailureLine(failure);
}
