#pragma once
// The source database as the run sees it: one connection that reads a whole table into memory,
// every field already in its text form (field_text.h), in the source code page.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct SourceTable {
  std::string Name;
  std::vector<std::string> FieldNames;
  std::vector<std::vector<std::string>> Rows;  // Rows[row][field]
};

// Position of a field, its name compared without regard to ASCII letter case; -1 when the
// table has no such field.
int FindField(const SourceTable& table, std::string_view name);

// One row of a fetched table, read by field name.
class SourceRow {
 public:
  SourceRow(const SourceTable& table, std::size_t row) : table_(table), row_(row) {}
  // The field's text; a name the table does not have ends the run (RunError naming the
  // table, the row's "Id" and the field).
  const std::string& Field(std::string_view name) const;
  // The field as a whole number; any other text ends the run, naming table, row and field.
  std::int32_t WholeField(std::string_view name) const;
  // How the row is named in messages: "Clients row 12" (its "Id"), or its position when the
  // table has no "Id".
  std::string Describe() const;

 private:
  const SourceTable& table_;
  std::size_t row_;
};

class SourceDb {
 public:
  virtual ~SourceDb() = default;
  // "select * from " + table, every row fetched. Failures end the run with the driver's text.
  virtual SourceTable SelectAll(const std::string& table) = 0;
};

// A value of an ODBC connection string, in braces when it holds a character that the
// connection string syntax gives a meaning to ("}" then doubled).
std::string OdbcValue(std::string_view value);

// "UID=" user ";PWD=" password ";FILEDSN=" path, values braced where needed.
std::string SourceConnectionString(std::string_view user, std::string_view password,
                                   std::string_view fileDsnPath);

// Connects through unixODBC with the file data source at fileDsnPath (absolute).
std::unique_ptr<SourceDb> OpenOdbcSource(const std::string& user, const std::string& password,
                                         const std::string& fileDsnPath);
