#pragma once
// The final pass over the copied orders: every order that is no longer open gets its price
// (its done work plus its parts), its completion date and, when posted, its posting date;
// its parts get that date too.
#include "converter/tracked_calls.h"

// Works on the target alone. A price or row ID that is not a whole number ends the run
// (RunError naming category, row ID, column and text).
void SetDatesAndPrices(TargetWriter& target);
