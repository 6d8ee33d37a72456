#pragma once
// The empty target base: the categories of the new workshop program, their column names and
// preset rows.

// Creates "KXBase.sdb" in the working directory on TargetBase: 18 categories, their column
// names, the counters "ORDERNUM" and "DOCNUM" at "0" and the two rows of "CALLED".
void CreateTargetBase();
