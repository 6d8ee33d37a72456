#pragma once
// The source database as the run sees it: a connection whose tables are read one row at a time,
// every field already in its text form (field_text.h), in the source code page. Memory does not
// grow with a table. Two readers give the same text: the Access file read directly through MDB
// Tools' library (the default), and the same file through an ODBC driver.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Names of tables and fields compared as the database layer did: ASCII letters without regard to
// case, every other byte as it is.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The fields of one table. Mappings ask for fields by name on every row; each name is resolved
// once per table and remembered.
class SourceFields {
 public:
  SourceFields(std::string table, std::vector<std::string> names);

  const std::string& Table() const { return table_; }
  const std::vector<std::string>& Names() const { return names_; }

  // Position of a field, its name compared without regard to ASCII letter case; -1 when the
  // table has no such field.
  int Find(std::string_view name) const;

 private:
  struct Resolved {
    std::string Name;  // as asked for
    int Position;
  };

  std::string table_;
  std::vector<std::string> names_;
  // Names asked for so far. A mapping asks in the same order on every row, so the search
  // starts after the name found last.
  mutable std::vector<Resolved> resolved_;
  mutable std::size_t next_ = 0;
};

// Ends the run (RunError "<table>: no field "<name>"") unless the table has every field named:
// a mapping's fields are looked up when its table starts, whether or not it has rows.
void RequireFields(const SourceFields& fields, std::span<const std::string_view> names);

// The current row of a table, read by field name.
class SourceRow {
 public:
  // position: the row's place in the table, from 1.
  SourceRow(const SourceFields& fields, std::span<const std::string> values, std::size_t position)
      : fields_(fields), values_(values), position_(position) {}

  // The field's text; a name the table does not have ends the run (RunError naming the
  // table, the row's "Id" and the field).
  const std::string& Field(std::string_view name) const;
  // The field as a whole number; any other text ends the run, naming table, row and field.
  std::int32_t WholeField(std::string_view name) const;
  // How the row is named in messages: "Clients row 12" (its "Id"), or its position when the
  // table has no "Id" or it is empty.
  std::string Describe() const;
  // Every field's text, in the order of the table's fields.
  std::span<const std::string> Values() const { return values_; }
  std::size_t Position() const { return position_; }

 private:
  const SourceFields& fields_;
  std::span<const std::string> values_;
  std::size_t position_;
};

// One table's rows, fetched one at a time.
class SourceCursor {
 public:
  virtual ~SourceCursor() = default;

  virtual const SourceFields& Fields() const = 0;
  // The number of rows the table counts (its own count, or the driver's "select count(*)
  // from"), when there is one: the total of the read, and what the rows fetched are checked
  // against.
  virtual std::optional<std::size_t> Counted() const = 0;
  // Moves to the next row; false after the last, once the read is complete and its warnings
  // are given. A failing read ends the run (RunError with the driver's text).
  virtual bool Next() = 0;
  // The current row, valid until the next call of Next.
  virtual SourceRow Row() const = 0;
  // Rows fetched so far: after the last, the number of rows of the table.
  virtual std::size_t Fetched() const = 0;
};

// Where the source layer tells what it could not read whole: what the driver writes to
// standard error, fewer rows than it counted, dates it cannot express. The run goes on.
class SourceWarnings {
 public:
  virtual ~SourceWarnings() = default;
  // One line, naming the table (and the row and field where there is one).
  virtual void Warn(const std::string& text) = 0;
};

class SourceDb {
 public:
  virtual ~SourceDb() = default;
  // "select * from " + table, read row by row. Failures end the run with the driver's text.
  virtual std::unique_ptr<SourceCursor> Select(const std::string& table) = 0;
};

// The error of a table the source does not have, naming those it has (its own tables, in its
// order; the first few, and how many more): "the source has no table "Details"; it has:
// "Clients", "Firms" and 3 more".
std::string MissingTableText(std::string_view table, const std::vector<std::string>& tables);

// For a cursor's destructor: runs report (what the library or driver said about a read that an
// error ended), dropping any failure of its own, since the error that ended the read goes on.
template <typename Report>
void ReportUnlessFailing(Report report) noexcept {
  try {
    report();
  } catch (...) {
  }
}

// A value of an ODBC connection string, in braces when it holds a character that the
// connection string syntax gives a meaning to ("}" then doubled).
std::string OdbcValue(std::string_view value);

// "UID=" user ";PWD=" password ";FILEDSN=" path, values braced where needed.
std::string SourceConnectionString(std::string_view user, std::string_view password,
                                   std::string_view fileDsnPath);
// The same without a data source file, for a run that writes nothing: the two settings of the
// file that the driver uses given in the string itself, "UID=" user ";PWD=" password
// ";DRIVER=" driver ";DBQ=" source, the source named relative to the working folder as in the
// file (MDB Tools' driver takes DBQ as it stands, braces and all).
std::string InlineConnectionString(std::string_view user, std::string_view password,
                                   std::string_view driver, std::string_view sourceFile);

// What the ODBC stack here does to a connection string, measured and read in its sources: the
// driver manager (unixODBC) unbraces the values, joins them with the data source file's lines
// unbraced and parses the result again, and copies the string into a buffer of 2,048 bytes
// without a check; MDB Tools' driver takes the first "DSN" and "DBQ" anywhere in it. So a
// password is carried as one value only when it holds no ";" (what follows would become a
// setting of its own, DBQ among them), no "DSN" or "DBQ", does not begin with "{" (braced
// again), and is short enough.
inline constexpr std::size_t MaxOdbcPasswordBytes = 500;
inline constexpr std::size_t MaxConnectionStringBytes = 2047;
bool OdbcCarriesPassword(std::string_view password);

// Why the connection string of these values cannot be used, in one line that never shows the
// password; empty when it can.
std::string ConnectionStringProblem(std::string_view user, std::string_view password,
                                    std::string_view fileDsnPath);
