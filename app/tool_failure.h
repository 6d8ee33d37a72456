#pragma once
// What sbase says when an engine call fails: one sentence in the words of the person using the
// tool ("ORDERS has no row with ID 999") instead of the engine's line, which stays in the base's
// log ("GetRow: Row ID not found! (999)"). Every sentence is made here, so that a translation
// has one place to look.
#include <cstdint>
#include <optional>
#include <string>

#include "sbase/SBase2.h"

// What the command was about, beside the engine's failure.
struct FailureContext {
  std::string Base;      // the base file as named on the command line
  std::string Category;  // the category the command named; empty when none
  std::optional<std::int32_t> RowId;
  // The values given and the columns the category has, for a row that does not fit.
  std::optional<std::int64_t> Given, Columns;
  // The category hint (CategoryHint) after "Category not found!"; empty when none.
  std::string CategoryHint;
  // Another program holds the base open and lets no other program use it (Windows).
  bool HeldElsewhere = false;
};

// Without "sbase: " and without a line end.
std::string ToolSentence(const FailureRecord& failure, const FailureContext& context);

// The sentence for a base that another program holds open.
std::string HeldElsewhereSentence(const std::string& base);
