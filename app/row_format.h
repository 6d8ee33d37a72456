#pragma once
// One row of cells as text: tab-separated (the tool's own form), CSV (RFC 4180, or with ";" for
// Excel) or a JSON object.
#include <string>
#include <string_view>
#include <vector>

// The cells joined by tabs, ended by LF, each cell escaped so that the line has one field per
// cell: a backslash as \\, a tab as \t, every other control byte (below 0x20, and 0x7F) as \xHH
// (two capital hexadecimal digits). Every other byte as it is.
void AppendTsvRow(std::string& out, const std::vector<std::string>& cells);
// One cell escaped as AppendTsvRow escapes it.
std::string EscapedField(std::string_view cell);
// A path for a tab-separated line: a tab as \t and every other control byte as \xHH, as in a
// cell, but backslashes as they are (Windows' folder separator; no Windows name holds a tab or a
// control byte). For a line joined by AppendRawTsvRow.
std::string EscapedPath(std::string_view path);
// The cells joined by tabs, ended by LF, byte for byte as given (a tab in a cell splits it).
void AppendRawTsvRow(std::string& out, const std::vector<std::string>& cells);
// The cells joined by separator, ended by CR LF; a cell holding the separator, a quote, CR or LF
// is quoted, its quotes doubled.
void AppendCsvRow(std::string& out, const std::vector<std::string>& cells, char separator = ',');

// The text as a JSON string: quoted, with quote and backslash escaped, every control character
// (below 0x20) as \u00XX, valid UTF-8 as it is, and each byte that is not part of valid UTF-8
// as \u00XX of its value (so the string is valid JSON whatever the bytes).
void AppendJsonString(std::string& out, std::string_view text);
// The keys of a category's JSON objects from its header row: "ID", then the column names; an
// empty name is the column's number, and a key met before gets "_2" (or "_3", ...), so that
// every column keeps a key of its own.
std::vector<std::string> JsonKeys(const std::vector<std::string>& header);
// {"key":"cell",...}, a key for each cell; no line end.
void AppendJsonObject(std::string& out, const std::vector<std::string>& keys,
                      const std::vector<std::string>& cells);
