// The source database through the ODBC driver manager. The Access driver answers 0 to
// SQLRowCount and reads typed columns wrongly, so rows are fetched one by one and every column
// read as UTF-16 text.
#include "platform/odbc.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

#include "converter/driver_environment.h"
#include "converter/field_text.h"
#include "fileutil/line_breaks.h"
#include "converter/odbc_source.h"
#include "converter/password_text.h"
#include "converter/run_error.h"
#include "converter/source_db.h"
#include "fileutil/code_page.h"
#include "fileutil/stderr_capture.h"
#include "fileutil/utf8.h"

namespace {

SQLWCHAR* Wide(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

std::string WideToUtf8(const SQLWCHAR* text) {
  const auto* t = reinterpret_cast<const char16_t*>(text);
  return Utf16ToUtf8({t, std::char_traits<char16_t>::length(t)});
}

// An ODBC handle, freed with its owner.
class OdbcHandle {
 public:
  OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_))) {
      handle_ = SQL_NULL_HANDLE;
      // Before a connection this is a driver manager that cannot work here (32-bit Wine's ODBC32
      // without a 32-bit driver manager behind it refuses the environment): the same remedy as a
      // refused connection.
      const bool beforeConnecting = type == SQL_HANDLE_ENV || type == SQL_HANDLE_DBC;
      throw RunError(std::string("ODBC: the driver manager cannot allocate ") +
                         (type == SQL_HANDLE_ENV   ? "an environment handle"
                          : type == SQL_HANDLE_DBC ? "a connection handle"
                                                   : "a statement handle"),
                     beforeConnecting ? platform::DriverSetupStep() : "");
    }
  }
  OdbcHandle(const OdbcHandle&) = delete;
  OdbcHandle& operator=(const OdbcHandle&) = delete;
  ~OdbcHandle() {
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
  }
  SQLHANDLE Get() const { return handle_; }
  SQLSMALLINT Type() const { return type_; }

 private:
  SQLSMALLINT type_;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// The diagnostic records of a handle and what the driver wrote to standard error meanwhile, as
// one line without the password.
std::string DriverMessage(const OdbcHandle& handle, const std::string& driverOutput,
                          const std::string& password) {
  std::string text;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLGetDiagRecW(handle.Type(), handle.Get(), record, state, &native,
                                       message, static_cast<SQLSMALLINT>(std::size(message)), &length);
    if (!SQL_SUCCEEDED(r)) break;
    const std::string stateText = WideToUtf8(state);
    std::string messageText = WideToUtf8(message);
    while (!messageText.empty() && std::string_view(" \t\r\n").find(messageText.back()) != std::string_view::npos)
      messageText.pop_back();
    if (stateText.empty() && messageText.empty()) continue;
    if (!text.empty()) text += "; ";
    text += stateText.empty() ? messageText : stateText + " " + messageText;
  }
  if (!driverOutput.empty()) text += text.empty() ? driverOutput : " (" + driverOutput + ")";
  if (text.empty()) text = "no diagnostic from the driver";
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return HidePassword(std::move(text), password);
}

// "select count(*) from " + table; nothing when the driver does not answer it.
std::optional<std::size_t> CountRows(SQLHDBC dbc, const std::string& table) {
  const OdbcHandle statement(SQL_HANDLE_STMT, dbc);
  SQLHANDLE handle = statement.Get();
  std::u16string sql = Utf8ToUtf16("select count(*) from " + table);
  SQLWCHAR text[32] = {};
  SQLLEN indicator = 0;
  if (!SQL_SUCCEEDED(SQLExecDirectW(handle, Wide(sql), static_cast<SQLINTEGER>(sql.size()))) ||
      !SQL_SUCCEEDED(SQLFetch(handle)) ||
      !SQL_SUCCEEDED(SQLGetData(handle, 1, SQL_C_WCHAR, text, sizeof text, &indicator)) ||
      indicator <= 0)
    return std::nullopt;
  const std::string digits = WideToUtf8(text);
  std::size_t count = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return count;
}

// Column names whose type the driver's catalog (SQLColumns) calls NUMERIC. The driver describes
// such a column to a query as long text, and gives "1600.00": it is read as the number it is.
// Asked before the table's query: the driver reads its catalog again for it.
std::vector<std::string> NumericColumns(SQLHDBC dbc, const std::string& table) {
  std::vector<std::string> names;
  const OdbcHandle statement(SQL_HANDLE_STMT, dbc);
  std::u16string tableName = Utf8ToUtf16(table);
  if (!SQL_SUCCEEDED(SQLColumnsW(statement.Get(), nullptr, 0, nullptr, 0, Wide(tableName),
                                 static_cast<SQLSMALLINT>(tableName.size()), nullptr, 0)))
    return names;
  while (SQL_SUCCEEDED(SQLFetch(statement.Get()))) {
    SQLWCHAR column[256] = {}, typeName[64] = {};
    SQLLEN indicator = 0;
    if (SQL_SUCCEEDED(SQLGetData(statement.Get(), 4, SQL_C_WCHAR, column, sizeof column, &indicator)) &&
        SQL_SUCCEEDED(SQLGetData(statement.Get(), 6, SQL_C_WCHAR, typeName, sizeof typeName, &indicator)) &&
        WideToUtf8(typeName) == "NUMERIC")
      names.push_back(WideToUtf8(column));
  }
  return names;
}

bool IsTextType(SQLSMALLINT type) {
  return type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_LONGVARCHAR || type == SQL_WCHAR ||
         type == SQL_WVARCHAR || type == SQL_WLONGVARCHAR;
}

// Bytes of the text in UTF-8.
std::size_t Utf8Length(std::u16string_view text) {
  std::size_t bytes = 0;
  for (char16_t unit : text) bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : unit >= 0xD800 && unit <= 0xDFFF ? 2 : 3;
  return bytes;
}

// The MDB Tools driver formats a value into a buffer of 16,384 bytes of UTF-8 and cuts it there
// without a word, dropping a character that the cut splits: a text this long may have been cut.
constexpr std::size_t DriverMayHaveCut = 16380;

// The file name of the connection's driver (SQLGetInfo SQL_DRIVER_NAME); empty when it does not
// say.
std::string DriverFileName(SQLHDBC dbc) {
  SQLWCHAR name[512] = {};
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_DRIVER_NAME, name, sizeof name, &length))) return "";
  return WideToUtf8(name);
}

// The source's tables as the driver's catalog (SQLTables) lists them, but Access's own (MSys...,
// which MDB Tools' driver lists as tables too); empty when it does not answer.
std::vector<std::string> TableNames(SQLHDBC dbc) {
  std::vector<std::string> names;
  const OdbcHandle statement(SQL_HANDLE_STMT, dbc);
  std::u16string type = u"TABLE";
  if (!SQL_SUCCEEDED(SQLTablesW(statement.Get(), nullptr, 0, nullptr, 0, nullptr, 0, Wide(type),
                                static_cast<SQLSMALLINT>(type.size()))))
    return names;
  while (SQL_SUCCEEDED(SQLFetch(statement.Get()))) {
    SQLWCHAR name[256] = {};
    SQLLEN indicator = 0;
    if (SQL_SUCCEEDED(SQLGetData(statement.Get(), 3, SQL_C_WCHAR, name, sizeof name, &indicator)) &&
        indicator > 0 && !WideToUtf8(name).starts_with("MSys"))
      names.push_back(FoldLineBreaks(WideToUtf8(name)));
  }
  return names;
}

// The capture's watch for a driver caught in a loop while it reads table.
RunawayWatch WatchOf(const DriverLoopWatch& watch, const std::string& table) {
  if (watch.MaxLines == 0 || !watch.OnLoop) return {};
  return {watch.MaxLines, [onLoop = watch.OnLoop, table](const std::string& line) { onLoop(table, line); }};
}

// One table read row by row. From its start to the end of the read, what the driver writes to
// standard error (and standard output) is captured: the driver may end a damaged table early as
// if it were complete, and says so only there.
class OdbcCursor : public SourceCursor {
 public:
  OdbcCursor(SQLHDBC dbc, const std::string& table, const std::string& password,
             SourceWarnings& warnings, const DriverLoopWatch& watch, bool mdbToolsDriver)
      : capture_(AlsoStdout::Yes, WatchOf(watch, table)),
        password_(password),
        warnings_(warnings),
        fields_(table, {}),
        mdbToolsDriver_(mdbToolsDriver) {
    const std::vector<std::string> numeric = NumericColumns(dbc, table);
    counted_ = CountRows(dbc, table);
    statement_ = std::make_unique<OdbcHandle>(SQL_HANDLE_STMT, dbc);
    query_ = "select * from " + table;
    std::u16string sql = Utf8ToUtf16(query_);
    if (const SQLRETURN r = SQLExecDirectW(statement_->Get(), Wide(sql), static_cast<SQLINTEGER>(sql.size()));
        !SQL_SUCCEEDED(r)) {
      // A table the source does not have is named with those it has; the driver's own words
      // follow.
      const std::vector<std::string> tables = TableNames(dbc);
      const std::string failure = FailureText();
      if (!tables.empty() && std::none_of(tables.begin(), tables.end(), [&](const std::string& t) {
            return SameNameIgnoringCase(t, table);
          }))
        throw RunError(MissingTableText(table, tables) + " (the driver: " + failure + ")",
                       NextStep::CheckTheSource);
      throw RunError(failure, NextStep::RepairOrReadDirectly);
    }
    SQLSMALLINT columns = 0;
    Check(SQLNumResultCols(statement_->Get(), &columns));
    std::vector<std::string> names;
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
      SQLWCHAR name[256] = {};
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      Check(SQLDescribeColW(statement_->Get(), c, name, static_cast<SQLSMALLINT>(std::size(name)),
                            &nameLength, &type, &size, &digits, &nullable));
      names.push_back(WideToUtf8(name));
      if (std::find(numeric.begin(), numeric.end(), names.back()) != numeric.end()) type = SQL_NUMERIC;
      types_.push_back(type);
    }
    fields_ = SourceFields(table, std::move(names));
    values_.resize(types_.size());
  }
  OdbcCursor(const OdbcCursor&) = delete;
  OdbcCursor& operator=(const OdbcCursor&) = delete;

  ~OdbcCursor() override {
    // A read that an error ended: what the driver said is still worth showing.
    if (!complete_) ReportUnlessFailing([this] {
      ReportDriverOutput();
      ReportSkipped();
    });
  }

  const SourceFields& Fields() const override { return fields_; }
  std::optional<std::size_t> Counted() const override { return counted_; }
  std::size_t Fetched() const override { return fetched_; }
  SourceRow Row() const override { return SourceRow(fields_, values_, fetched_); }

  bool Next() override {
    if (complete_) return false;
    for (;;) {
      const SQLRETURN r = SQLFetch(statement_->Get());
      if (r == SQL_NO_DATA) {
        Complete();
        return false;
      }
      Check(r);
      capture_.Progress();
      ++fetched_;
      unreadableDates_.clear();
      longTexts_.clear();
      bool anyValue = false;
      for (std::size_t c = 0; c < types_.size(); ++c) {
        ReadColumn(static_cast<SQLUSMALLINT>(c + 1));
        AssignFieldText(types_[c], value_, values_[c]);
        anyValue = anyValue || !value_.empty();
        // What MDB Tools' driver cannot give whole; another driver (Microsoft's) gives it.
        if (!mdbToolsDriver_) continue;
        if (values_[c].empty() && !value_.empty() && IsDateTimeType(types_[c]))
          unreadableDates_.push_back(c);
        if (IsTextType(types_[c]) && value_.size() * 3 >= DriverMayHaveCut) {
          if (const std::size_t bytes = Utf8Length(value_); bytes >= DriverMayHaveCut)
            longTexts_.emplace_back(c, bytes);
        }
      }
      // Where its pages are missing, the driver gives rows without a single value; they hold
      // nothing to convert (not even the key every record has).
      if (anyValue || types_.empty()) break;
      ++skipped_;
    }
    for (std::size_t c : unreadableDates_)
      warnings_.Warn(Row().Describe() + " field \"" + fields_.Names()[c] +
                     "\": a date that the Access driver cannot give (before 30.12.1899 or a "
                     "million days after it); the cell stays empty");
    for (const auto& [c, bytes] : longTexts_)
      warnings_.Warn(Row().Describe() + " field \"" + fields_.Names()[c] + "\": a text of " +
                     std::to_string(bytes) + " bytes of UTF-8, which the Access driver may have cut "
                     "(it gives at most 16383)");
    return true;
  }

 private:
  void Complete() {
    complete_ = true;
    ReportDriverOutput();
    ReportSkipped();
    if (counted_ && fetched_ < *counted_)
      warnings_.Warn(fields_.Table() + ": only " + std::to_string(fetched_) + " of the " +
                     std::to_string(*counted_) + " rows that the driver counts were read");
    else if (counted_ && fetched_ > *counted_)
      warnings_.Warn(fields_.Table() + ": " + std::to_string(fetched_) +
                     " rows were read, but the driver counts " + std::to_string(*counted_));
  }

  void ReportSkipped() {
    if (skipped_ > 0)
      warnings_.Warn(fields_.Table() + ": " + std::to_string(skipped_) + " row" +
                     (skipped_ == 1 ? "" : "s") +
                     " without a single value skipped (the driver's read of a damaged file)");
    skipped_ = 0;
  }

  void ReportDriverOutput() {
    const std::string output = capture_.Finish();
    if (!output.empty())
      warnings_.Warn(fields_.Table() + ": the Access driver reports: " +
                     HidePassword(output, password_));
  }

  std::string FailureText() {
    return "\"" + query_ + "\" failed: " + DriverMessage(*statement_, capture_.Finish(), password_);
  }

  void Check(SQLRETURN r) {
    if (!SQL_SUCCEEDED(r)) throw RunError(FailureText(), NextStep::RepairOrReadDirectly);
  }

  // One column of the current row into value_, as UTF-16, read piece by piece (long memos do
  // not fit one buffer). NULL and "no data" (how the driver answers an empty memo) are the
  // empty text.
  void ReadColumn(SQLUSMALLINT column) {
    value_.clear();
    constexpr SQLLEN bufferBytes = sizeof buffer_;
    for (;;) {
      SQLLEN indicator = 0;
      const SQLRETURN r = SQLGetData(statement_->Get(), column, SQL_C_WCHAR, buffer_.data(),
                                     bufferBytes, &indicator);
      if (r == SQL_NO_DATA) break;
      Check(r);
      if (indicator == SQL_NULL_DATA) {
        value_.clear();
        return;
      }
      const bool truncated =
          r == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator >= bufferBytes);
      // The driver ends what it gives with a zero; a length it reports beyond the buffer is not
      // trusted, so the text ends at that zero then.
      const size_t maxChars = buffer_.size() - 1;
      size_t chars = maxChars;
      if (!truncated) {
        if (indicator >= 0 && indicator < bufferBytes)
          chars = static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
        else
          chars = static_cast<size_t>(std::find(buffer_.begin(), buffer_.begin() + maxChars,
                                                SQLWCHAR{0}) - buffer_.begin());
      }
      value_.append(reinterpret_cast<const char16_t*>(buffer_.data()), chars);
      if (!truncated) break;
    }
  }

  // First: it spans the count, the query and every fetch. The driver dumps what it cannot
  // parse to standard output, the run's console, which writes nothing of its own meanwhile.
  StderrCapture capture_;
  std::string password_;
  SourceWarnings& warnings_;
  std::optional<std::size_t> counted_;
  std::unique_ptr<OdbcHandle> statement_;
  std::string query_;
  SourceFields fields_;
  std::vector<SQLSMALLINT> types_;
  std::vector<std::string> values_;
  bool mdbToolsDriver_;
  std::vector<std::size_t> unreadableDates_;
  std::vector<std::pair<std::size_t, std::size_t>> longTexts_;  // column, bytes of UTF-8
  std::u16string value_;
  std::array<SQLWCHAR, 2048> buffer_{};
  std::size_t fetched_ = 0;
  std::size_t skipped_ = 0;  // rows without a single value since the last report
  bool complete_ = false;
};


class OdbcSource : public SourceDb {
 public:
  // connection: the whole connection string; through: how it names the source, for messages.
  OdbcSource(std::string connection, const std::string& through, const std::string& password,
             SourceWarnings& warnings, DriverLoopWatch watch)
      : password_(password), warnings_(warnings), watch_(std::move(watch)) {
    PrepareDriverEnvironment(SourceCodePage);
    SQLSetEnvAttr(env_.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    dbc_ = std::make_unique<OdbcHandle>(SQL_HANDLE_DBC, env_.Get());
    StderrCapture capture(AlsoStdout::Yes, WatchOf(watch_, ""));
    const SQLRETURN r = platform::DriverConnect(dbc_->Get(), connection);
    // Nothing may stay of the password beyond the call.
    std::fill(connection.begin(), connection.end(), '\0');
    if (!SQL_SUCCEEDED(r))
      throw RunError("cannot connect to the source " + through + ": " +
                         DriverMessage(*dbc_, capture.Finish(), password_),
                     platform::DriverSetupStep());
    connected_ = true;
    mdbToolsDriver_ = IsMdbToolsDriver(DriverFileName(dbc_->Get()));
    if (const std::string output = capture.Finish(); !output.empty())
      warnings_.Warn("the Access driver reports on connecting: " + HidePassword(output, password_));
  }
  ~OdbcSource() override {
    if (connected_) SQLDisconnect(dbc_->Get());
  }

  std::unique_ptr<SourceCursor> Select(const std::string& table) override {
    return std::make_unique<OdbcCursor>(dbc_->Get(), table, password_, warnings_, watch_,
                                        mdbToolsDriver_);
  }

 private:
  std::string password_;
  SourceWarnings& warnings_;
  DriverLoopWatch watch_;
  OdbcHandle env_{SQL_HANDLE_ENV, SQL_NULL_HANDLE};
  std::unique_ptr<OdbcHandle> dbc_;
  bool connected_ = false;
  bool mdbToolsDriver_ = true;
};

}  // namespace

std::unique_ptr<SourceDb> OpenOdbcSource(const std::string& user, const std::string& password,
                                         const std::string& fileDsnPath, SourceWarnings& warnings,
                                         DriverLoopWatch watch) {
  // Refused before the driver manager or the driver sees it.
  if (const std::string problem = ConnectionStringProblem(user, password, fileDsnPath);
      !problem.empty())
    throw RunError(problem);
  return std::make_unique<OdbcSource>(SourceConnectionString(user, password, fileDsnPath),
                                      "through " + fileDsnPath, password, warnings, std::move(watch));
}

std::unique_ptr<SourceDb> OpenOdbcSourceWithoutFile(const std::string& user,
                                                    const std::string& password,
                                                    const std::string& driver,
                                                    const std::string& sourceFile,
                                                    SourceWarnings& warnings,
                                                    DriverLoopWatch watch) {
  if (const std::string problem = ConnectionStringProblem(user, password, ""); !problem.empty())
    throw RunError(problem);
  return std::make_unique<OdbcSource>(InlineConnectionString(user, password, driver, sourceFile),
                                      sourceFile + " with the driver \"" + driver + "\"", password,
                                      warnings, std::move(watch));
}

bool IsMdbToolsDriver(const std::string& driverFileName) {
  std::string name;
  for (char c : driverFileName) name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  // A driver that does not name itself keeps the warnings: a value it may have cut is named.
  return name.empty() || name.find("mdbodbc") != std::string::npos;
}
