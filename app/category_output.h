#pragma once
// A whole category as the sbase tool writes it (dump, export): its header row, then every data
// row, as tab-separated lines, CSV or one JSON array of an object per row.
#include <string>
#include <vector>

#include "app/cell_text.h"
#include "app/tool_output.h"
#include "sbase/SBase2.h"

enum class RowForm { Tsv, Csv, Json };

void WriteCategory(const CatDataRec& cat, RowForm form, CellText text, ToolOutput& out);

// The header row: "ID", then the column names, as text gives them.
std::vector<std::string> HeaderCells(const CatDataRec& cat, CellText text);
