#pragma once
// One row of cells as text: tab-separated (the tool's own form), CSV (RFC 4180) or a JSON
// object. Cells are written byte for byte as given.
#include <string>
#include <string_view>
#include <vector>

// The cells joined by tabs, ended by LF.
void AppendTsvRow(std::string& out, const std::vector<std::string>& cells);
// The cells joined by commas, ended by CR LF; a cell holding a comma, a quote, CR or LF is
// quoted, its quotes doubled.
void AppendCsvRow(std::string& out, const std::vector<std::string>& cells);

// The text as a JSON string: quoted, with quote and backslash escaped and every control
// character (below 0x20) as \u00XX; every other byte as it is.
void AppendJsonString(std::string& out, std::string_view text);
// The keys of a category's JSON objects from its header row: "ID", then the column names; an
// empty name is the column's number, and a key met before gets "_2" (or "_3", ...), so that
// every column keeps a key of its own.
std::vector<std::string> JsonKeys(const std::vector<std::string>& header);
// {"key":"cell",...}, a key for each cell; no line end.
void AppendJsonObject(std::string& out, const std::vector<std::string>& keys,
                      const std::vector<std::string>& cells);
