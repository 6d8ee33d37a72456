#pragma once
// `sbase FILE export DIR`: every category of a loaded base as a CSV file of its own in DIR.
#include <string>

#include "app/cell_text.h"
#include "app/tool_output.h"
#include "sbase/SBase2.h"

// Makes DIR (with the folders above it) when it is missing; refuses a DIR that holds anything
// unless force (then same-named files are replaced; nothing else in DIR is touched). Each
// category goes to DIR/<file> (app/export_names.h) as the CSV of `dump CAT --csv`, written whole
// and renamed into place (app/whole_file.h); after each, one tab-separated line to out: the
// category, its rows and the file, written out at once. A refusal or a failure raises
// std::runtime_error (IoError for input and output) with its one line; the files written before
// it stay, each whole.
void ExportBase(const TBaseRec& base, const std::string& dir, bool force, CellText text,
                ToolOutput& out);
