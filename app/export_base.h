#pragma once
// `sbase FILE export DIR`: every category of a loaded base as a CSV file of its own in DIR.
#include <string>

#include "app/category_output.h"
#include "app/cell_text.h"
#include "app/tool_output.h"
#include "sbase/SBase2.h"

struct ExportOptions {
  bool Force = false;            // write into a DIR that holds files, replacing same-named ones
  RowForm Form = RowForm::Csv;   // Csv or Excel
  CellText Text = CellText::Utf8;
};

// Makes DIR (with the folders above it) when it is missing; refuses a DIR that holds anything
// unless Force, and a DIR that is a symbolic link to nothing. Every category is written first
// into a new folder beside DIR (app/export_staging.h), each file created exclusively under its
// name (app/export_names.h) or, when the file system has that name already, the next free "_2",
// "_3", ..., and flushed to disk; then each file is moved into DIR (replacing a file of that
// name there only when forced) and DIR is flushed. Then one tab-separated line per file to out:
// the category, its rows and the file. A refusal or a failure raises std::runtime_error
// (IoError for input and output) with its one line, after the lines of the files moved into
// DIR before it (each whole); nothing else of the export stays.
void ExportBase(const TBaseRec& base, const std::string& dir, const ExportOptions& options,
                ToolOutput& out);
