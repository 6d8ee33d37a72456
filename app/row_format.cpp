/*
 * Appends rows to a string that the caller owns and clears, as tab-separated text, CSV or JSON.
 * The formats protect their delimiters differently: escaped tab-separated rows use backslashes,
 * CSV puts the field in quotes, and JSON has its string escapes. JSON takes two steps: JsonKeys
 * makes distinct keys from the header, and AppendJsonObject pairs them with cells by position.
 */
#include "app/row_format.h"

#include <set>

#include "fileutil/utf8.h"

namespace {

constexpr char Hex[] = "0123456789ABCDEF";

// Tabs and control bytes escaped, and backslashes too unless keepBackslash.
void AppendEscapedField(std::string& out, std::string_view cell, bool keepBackslash = false) {
  for (const char c : cell) {
    // Where char is signed, 0xD0 would be negative and pass for a control byte; as unsigned it is
    // 208 and goes out unchanged.
    const auto byte = static_cast<unsigned char>(c);
    // Doubling keeps a backslash followed by "t" in the cell distinct from an escaped tab.
    if (c == '\\' && !keepBackslash) {
      out.append("\\\\");
    } else if (c == '\t') {
      out.append("\\t");
    } else if (byte < 0x20 || byte == 0x7F) {
      out.append("\\x");
      out.push_back(Hex[byte >> 4]);
      out.push_back(Hex[byte & 0xF]);
    } else {
      out.push_back(c);
    }
  }
}

void AppendHexEscape(std::string& out, unsigned char byte) {
  out.append("\\u00");
  out.push_back(Hex[byte >> 4]);
  out.push_back(Hex[byte & 0xF]);
}

void AppendCsvField(std::string& out, std::string_view cell, char separator) {
  // The closing '\0' ends the set for find_first_of, which takes it as a C string.
  const char special[] = {separator, '"', '\r', '\n', '\0'};
  if (cell.find_first_of(special) == std::string_view::npos) {
    out.append(cell);
    return;
  }
  out.push_back('"');
  for (const char c : cell) {
    // A quote inside a quoted field is doubled: 5" pipe; becomes "5"" pipe;" when the separator is
    // ";".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace

std::string EscapedField(std::string_view cell) {
  std::string out;
  AppendEscapedField(out, cell);
  return out;
}

std::string EscapedPath(std::string_view path) {
  std::string out;
  AppendEscapedField(out, path, true);
  return out;
}

void AppendTsvRow(std::string& out, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out.push_back('\t');
    AppendEscapedField(out, cells[i]);
  }
  out.push_back('\n');
}

// A tab or LF inside a cell would split the row here, so ExportBase escapes its fields beforehand.
void AppendRawTsvRow(std::string& out, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out.push_back('\t');
    out.append(cells[i]);
  }
  out.push_back('\n');
}

void AppendCsvRow(std::string& out, const std::vector<std::string>& cells, char separator) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out.push_back(separator);
    AppendCsvField(out, cells[i], separator);
  }
  out.append("\r\n");
}

void AppendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      AppendHexEscape(out, byte);
    } else if (byte >= 0x80) {
      const Utf8Char decoded = DecodeUtf8(text.substr(i));
      if (decoded.Length == 0) {
        AppendHexEscape(out, byte);
      } else {
        out.append(text.substr(i, decoded.Length));
        i += decoded.Length;
        // i already stands past the whole character, so the ++i below must be skipped.
        continue;
      }
    } else {
      out.push_back(c);
    }
    ++i;
  }
  out.push_back('"');
}

// An empty heading takes its column number. For ID, "Name", "Name_2", "Name" the last finds
// "Name_2" taken and becomes "Name_3".
std::vector<std::string> JsonKeys(const std::vector<std::string>& header) {
  std::vector<std::string> keys;
  std::set<std::string> taken;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string name = i == 0 ? "ID" : header[i].empty() ? std::to_string(i) : header[i];
    std::string key = name;
    for (int n = 2; taken.contains(key); ++n) key = name + "_" + std::to_string(n);
    taken.insert(key);
    keys.push_back(std::move(key));
  }
  return keys;
}

void AppendJsonObject(std::string& out, const std::vector<std::string>& keys,
                      const std::vector<std::string>& cells) {
  out.push_back('{');
  for (std::size_t i = 0; i < cells.size() && i < keys.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendJsonString(out, keys[i]);
    out.push_back(':');
    AppendJsonString(out, cells[i]);
  }
  out.push_back('}');
}
