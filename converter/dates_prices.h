#pragma once
// The final pass over the copied orders: every order that is no longer open gets its price
// (its done work plus its parts), its completion date and, when posted, its posting date;
// its parts get that date too.
#include "converter/tracked_calls.h"
#include "converter/value_problems.h"

// Works on the target alone. A price or row ID that is not a whole number, or an order's total
// beyond 32 bits, ends the run (ValueError naming the source row and field, and the category,
// row ID, column and text). In a check (goOnPast) each is noted there instead, and its order is
// left as it is while the pass goes on.
void SetDatesAndPrices(TargetWriter& target, ValueProblems* goOnPast = nullptr);
