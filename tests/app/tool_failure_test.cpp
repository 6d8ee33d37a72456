/*
 * Pins down the exact wording ToolSentence gives for a failure record together with the context of
 * the command that met it. A table pairs the two inputs with the full expected sentence, and one
 * loop at the end compares them. Several rows share an error code and differ only in function,
 * detail or context, so together they show what picks the sentence.
 */
#include "app/tool_failure.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The rows fill this by position, so the order of the fields matters.
struct SentenceCase {
  const char* Name;
  FailureRecord Failure;
  FailureContext Context;
  std::string Sentence;
};

// Base is fixed because the expected sentences spell out b.sdb. Rows about the base file itself
// pass an empty category, and without an id RowId stays empty.
FailureContext About(std::string cat, std::optional<std::int32_t> id = {}) {
  FailureContext context;
  context.Base = "b.sdb";
  context.Category = std::move(cat);
  context.RowId = id;
  return context;
}

TEST(ToolSentence, SaysTheEnginesFailureInTheToolsWords) {
  // One value given for two columns: "give 2 values, not 1".
  FailureContext notFit = About("FIRMS");
  notFit.Given = 1;
  notFit.Columns = 2;
  // A count of 1 must bring the singular, "1 column" and "1 name", while the 0 given still
  // appears.
  FailureContext oneColumn = About("ONE");
  oneColumn.Given = 0;
  oneColumn.Columns = 1;
  // The hint is expected word for word after the sentence, joined by "; ".
  FailureContext hinted = About("orders");
  hinted.CategoryHint = "did you mean ORDERS?";
  // Two rows share this context: with the flag set, ecOpenFailed and ecBusy must give the same
  // sentence, and the detail "Sharing violation" is left out of it. The CannotOpen and Busy rows
  // use the same codes without the flag and expect other texts.
  FailureContext held = About("");
  held.HeldElsewhere = true;
  const SentenceCase cases[] = {
      {"RowNotFound", {"GetRow", ecRowNotFound, "Row ID not found!", "999", ""}, About("ORDERS", 999),
       "ORDERS has no row with ID 999"},
      {"CategoryNotFound", {"GetColCount", ecCatNotFound, "Category not found!", "", ""}, hinted,
       "b.sdb has no category \"orders\"; did you mean ORDERS?"},
      {"CategoryExists", {"AddCat", ecCatExists, "Category name exists!", "b.sdb", ""}, About("FIRMS"),
       "b.sdb already has a category \"FIRMS\""},
      {"ValuesDoNotFit", {"AddRow", ecArrayLength, "Array length error!", "FIRMS>...", ""}, notFit,
       "FIRMS has 2 columns: give 2 values, not 1"},
      {"NamesDoNotFit", {"SetColNames", ecArrayLength, "Array length error!", "ONE>...", ""}, oneColumn,
       "ONE has 1 column: give 1 name, not 0"},
      {"NegativeCounts", {"AddCat", ecArrayLength, "Array length error!", "N", ""}, About("N"),
       "the numbers of columns and rows of N must be 0 or more"},
      {"TooManyCells", {"AddCat", ecArrayLength, "Array length error!", "N", "too many cells"}, About("N"),
       "N cannot be added: too many cells"},
      {"NoFile", {"ReadBase", ecFileNotFound, "Base file not found!", "b.sdb", ""}, About(""),
       "there is no b.sdb; \"sbase b.sdb create\" makes an empty base"},
      {"CannotOpen", {"ReadBase", ecOpenFailed, "Base opening error!", "b.sdb", "Permission denied"},
       About(""), "b.sdb cannot be opened: Permission denied"},
      {"HeldOpen", {"BeginBatch", ecOpenFailed, "Base opening error!", "b.sdb", "Sharing violation"}, held,
       "another program has b.sdb open and lets no other program use it meanwhile; close that "
       "program (the workshop program, or whatever has the base open) and run again"},
      {"HeldWhileBusy", {"BeginBatch", ecBusy, "BASE IS BUSY!", "b.sdb", ""}, held,
       "another program has b.sdb open and lets no other program use it meanwhile; close that "
       "program (the workshop program, or whatever has the base open) and run again"},
      {"Busy", {"AddRow", ecBusy, "BASE IS BUSY!", "b.sdb", ""}, About("FIRMS"),
       "b.sdb is busy: another kxconvert or sbase (on this computer, or on another one sharing the "
       "folder) is working on it; wait for it to end and run again (\"sbase b.sdb info\" names the "
       "computer)"},
      {"LoadLine", {"ReadBase", ecBadCols, "Line 4: Invalid Cols value! (x)", "b.sdb", ""}, About(""),
       "b.sdb is not a base that loads (Line 4: Invalid Cols value! (x))"},
      // A category lookup that a held file is no cause of.
      {"HeldButNotAboutTheFile", {"GetRow", ecRowNotFound, "Row ID not found!", "7", ""},
       [] {
         // About cannot set the flag, so a lambda called on the spot does. With ecRowNotFound the
         // flag must change nothing.
         FailureContext c = About("FIRMS", 7);
         c.HeldElsewhere = true;
         return c;
       }(),
       "FIRMS has no row with ID 7"},
      // No sentence of its own: the engine's line without its stamp.
      {"Other", {"AddCat", ecSetBusy, "SetBaseBusy error!", "b.sdb", "b.sdb_BUSY: Permission denied"},
       About("N"), "AddCat: SetBaseBusy error! (b.sdb): b.sdb_BUSY: Permission denied"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each wrong sentence, told
  // apart by the row's name.
  for (const SentenceCase& c : cases) EXPECT_EQ(ToolSentence(c.Failure, c.Context), c.Sentence) << c.Name;
}

}  // namespace
