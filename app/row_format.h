#pragma once
// One row of cells as a line of text: tab-separated (the tool's own form) or CSV (RFC 4180).
// Cells are written byte for byte as the base stores them.
#include <string>
#include <vector>

// The cells joined by tabs, ended by LF.
void AppendTsvRow(std::string& out, const std::vector<std::string>& cells);
// The cells joined by commas, ended by CR LF; a cell holding a comma, a quote, CR or LF is
// quoted, its quotes doubled.
void AppendCsvRow(std::string& out, const std::vector<std::string>& cells);
