#pragma once
// A whole category as the sbase tool writes it (dump, export): its header row, then every data
// row, as tab-separated lines, CSV, CSV for Excel or one JSON array of an object per row.
#include "app/cell_text.h"
#include "app/tool_output.h"
#include "sbase/SBase2.h"

// Excel: the byte-order mark of UTF-8 first, then CSV with ";" between fields (the list
// separator of a Russian Windows), so that a double-click opens it in columns with its letters.
enum class RowForm { Tsv, Csv, Excel, Json };

// cat is one of base's categories (its column kinds come from the base: app/column_kinds.h).
// Tab-separated lines are escaped (app/row_format.h) unless text is Raw.
void WriteCategory(const TBaseRec& base, const CatDataRec& cat, RowForm form, CellText text,
                   ToolOutput& out);
