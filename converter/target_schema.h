#pragma once
// The empty target base: the categories of the new workshop program, their column names and
// preset rows.
#include "converter/target_categories.h"
#include "converter/tracked_calls.h"

// The target base's file name, in the working directory; the names of its side files are made
// by sbase/base_files.h.
inline constexpr char TargetBaseName[] = "KXBase.sdb";

// Creates "KXBase.sdb" in the working directory on the target's handle: 18 categories, their
// column names, the counters "ORDERNUM" and "DOCNUM" at "0" and the two rows of "CALLED".
void CreateTargetBase(TargetWriter& target);

// The base as the table copies start from it: CreateTargetBase, the one service row (which
// every copied order names as "1"), and the engine switched to keep each later row's own ID.
void CreateTargetBaseForCopies(TargetWriter& target);
