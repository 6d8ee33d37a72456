/*
 * Finds the fields of a source table by name, reads values from its rows, and builds and vets ODBC
 * connection strings. Both RequireFields and SourceRow go through SourceFields::Find, which
 * remembers each name it was asked for. The connection strings share OdbcValue for quoting, and
 * ConnectionStringProblem measures the very string that SourceConnectionString builds.
 */
#include "converter/source_db.h"

#include <utility>

#include "converter/run_error.h"
#include "fileutil/code_page.h"
#include "fileutil/whole_number.h"

namespace {
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

SourceFields::SourceFields(std::string table, std::vector<std::string> names)
    : table_(std::move(table)), names_(std::move(names)) {}

// Answers from the names asked before, starting after the last hit. Rows read with the same fields
// in the same order thus match at the first comparison: after A and B, next_ is 2, and 2 % 2 leads
// back to A. Though const, it changes this memory.
int SourceFields::Find(std::string_view name) const {
  for (size_t k = 0; k < resolved_.size(); ++k) {
    const size_t at = (next_ + k) % resolved_.size();
    if (resolved_[at].Name == name) {
      next_ = at + 1;
      return resolved_[at].Position;
    }
  }
  // The first column that matches wins. A name not found is remembered too, as -1, so the columns
  // are not searched for it again.
  int position = -1;
  for (size_t i = 0; i < names_.size() && position < 0; ++i)
    if (SameNameIgnoringCase(names_[i], name)) position = static_cast<int>(i);
  resolved_.push_back({std::string(name), position});
  next_ = resolved_.size();
  return position;
}

void RequireFields(const SourceFields& fields, std::span<const std::string_view> names) {
  for (const std::string_view name : names)
    if (fields.Find(name) < 0)
      throw RunError(fields.Table() + ": no field \"" + std::string(name) + "\"",
                     NextStep::CheckTheSource);
}

const std::string& SourceRow::Field(std::string_view name) const {
  const int index = fields_.Find(name);
  if (index < 0) throw RunError(Describe() + ": no field \"" + std::string(name) + "\"");
  return values_[static_cast<size_t>(index)];
}

std::int32_t SourceRow::WholeField(std::string_view name) const {
  const std::string& text = Field(name);
  // The second text given to ValueError leaves out the row and the value, so it is the same for
  // each bad value of one field.
  if (auto value = ParseWholeNumber(text)) return *value;
  // Field texts are in the source code page; the message, like every other, is UTF-8.
  throw ValueError(Describe() + " field \"" + std::string(name) + "\": \"" + SourceToUtf8(text) +
                       "\" is not a whole number",
                   fields_.Table() + " field \"" + std::string(name) + "\": not a whole number",
                   NextStep::CorrectTheValue);
}

std::string SourceRow::Describe() const {
  // Asks Find and not Field: Field calls Describe for its error, and a table without an Id field
  // would make the two call each other without end.
  const int id = fields_.Find("Id");
  if (id >= 0 && !values_[static_cast<size_t>(id)].empty())
    return fields_.Table() + " row " + SourceToUtf8(values_[static_cast<size_t>(id)]);
  return fields_.Table() + " row at position " + std::to_string(position_);
}

// Puts a value in braces when it begins or ends with a space or holds a character special to a
// connection string. Inside them a closing brace is doubled: a}b becomes {a}}b}, while ab and an
// empty value stay as they are.
std::string OdbcValue(std::string_view value) {
  bool braced = !value.empty() && (value.front() == ' ' || value.back() == ' ');
  for (char c : value)
    if (std::string_view("[]{}(),;?*=!@").find(c) != std::string_view::npos) braced = true;
  if (!braced) return std::string(value);
  std::string text = "{";
  for (char c : value) {
    text += c;
    if (c == '}') text += '}';
  }
  text += '}';
  return text;
}

std::string SourceConnectionString(std::string_view user, std::string_view password,
                                   std::string_view fileDsnPath) {
  return "UID=" + OdbcValue(user) + ";PWD=" + OdbcValue(password) + ";FILEDSN=" +
         OdbcValue(fileDsnPath);
}

std::string InlineConnectionString(std::string_view user, std::string_view password,
                                   std::string_view driver, std::string_view sourceFile) {
  return "UID=" + OdbcValue(user) + ";PWD=" + OdbcValue(password) + ";DRIVER=" + OdbcValue(driver) +
         ";DBQ=" + std::string(sourceFile);
}

std::string MissingTableText(std::string_view table, const std::vector<std::string>& tables) {
  constexpr std::size_t Shown = 20;
  std::string text = "the source has no table \"" + std::string(table) + "\"";
  if (tables.empty()) return text + "; it has no tables";
  text += "; it has: ";
  for (std::size_t i = 0; i < tables.size() && i < Shown; ++i) {
    // The " and " goes only before the table that is last of all. With 21 tables the twentieth
    // still follows a comma, and " and 1 more" closes the list.
    if (i > 0) text += i + 1 == tables.size() ? " and " : ", ";
    text += "\"" + tables[i] + "\"";
  }
  if (tables.size() > Shown) text += " and " + std::to_string(tables.size() - Shown) + " more";
  return text;
}

// Stricter than OdbcValue, which would put braces around a semicolon: a;b is refused here, while
// a}b passes and is quoted.
bool OdbcCarriesPassword(std::string_view password) {
  return password.size() <= MaxOdbcPasswordBytes &&
         password.find(';') == std::string_view::npos && !password.starts_with('{') &&
         password.find("DSN") == std::string_view::npos &&
         password.find("DBQ") == std::string_view::npos;
}

std::string ConnectionStringProblem(std::string_view user, std::string_view password,
                                    std::string_view fileDsnPath) {
  // The password is judged first, and the message states the rules without quoting it.
  if (!OdbcCarriesPassword(password))
    return "KXCONVERT_PASSWORD holds a password that the ODBC connection string cannot carry as "
           "one value (for --odbc it may not hold \";\", \"DSN\" or \"DBQ\", begin with \"{\" "
           "or be longer than " +
           std::to_string(MaxOdbcPasswordBytes) +
           " bytes); it is not shown, and the direct reader (without --odbc) does not need it";
  // Measured on the finished string, so the keywords, added braces and doubled closing braces
  // count towards the limit.
  if (SourceConnectionString(user, password, fileDsnPath).size() > MaxConnectionStringBytes)
    return "the path of the data source file " + std::string(fileDsnPath) + " (" +
           std::to_string(fileDsnPath.size()) +
           " bytes) does not fit the ODBC connection string (at most " +
           std::to_string(MaxConnectionStringBytes) +
           " bytes in all); use a folder of a shorter path, or the direct reader (without --odbc)";
  return {};
}
