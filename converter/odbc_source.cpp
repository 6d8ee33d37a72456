// The source database through unixODBC. The Access driver answers 0 to SQLRowCount and reads
// typed columns wrongly, so every row is fetched and every column read as UTF-16 text.
#include <sql.h>
#include <sqlext.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "converter/field_text.h"
#include "converter/run_error.h"
#include "converter/source_db.h"
#include "fileutil/utf8.h"

namespace {

SQLWCHAR* Wide(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

// An ODBC handle, freed with its owner.
class OdbcHandle {
 public:
  OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : type_(type) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &handle_))) {
      handle_ = SQL_NULL_HANDLE;
      throw RunError("ODBC: cannot allocate a handle");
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

// The diagnostic records of a handle as one line, with the password cut out should a driver
// ever repeat it.
std::string Diagnostics(const OdbcHandle& handle, const std::string& password,
                        const std::string& driverOutput) {
  std::string text;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLGetDiagRecW(handle.Type(), handle.Get(), record, state, &native,
                                       message, static_cast<SQLSMALLINT>(std::size(message)), &length);
    if (!SQL_SUCCEEDED(r)) break;
    const auto* m = reinterpret_cast<const char16_t*>(message);
    std::u16string_view view(m, std::char_traits<char16_t>::length(m));
    const auto* s = reinterpret_cast<const char16_t*>(state);
    const std::string stateText = Utf16ToUtf8({s, std::char_traits<char16_t>::length(s)});
    std::string messageText = Utf16ToUtf8(view);
    while (!messageText.empty() && std::string_view(" \t\r\n").find(messageText.back()) != std::string_view::npos)
      messageText.pop_back();
    if (stateText.empty() && messageText.empty()) continue;
    if (!text.empty()) text += "; ";
    text += stateText.empty() ? messageText : stateText + " " + messageText;
  }
  if (!driverOutput.empty()) text += text.empty() ? driverOutput : " (" + driverOutput + ")";
  if (text.empty()) text = "no diagnostic from the driver";
  if (!password.empty())
    for (size_t at = text.find(password); at != std::string::npos; at = text.find(password, at))
      text.replace(at, password.size(), "***");
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

// The Access driver writes some of its errors to standard error instead of its diagnostic
// records. While one call runs, standard error goes to a memory file, so that those lines
// become part of the one error line the run writes, and nothing else reaches the console.
class DriverOutputCapture {
 public:
  DriverOutputCapture() {
    std::fflush(stderr);
    memory_ = ::memfd_create("kxconvert-driver-output", MFD_CLOEXEC);
    if (memory_ < 0) return;
    saved_ = ::dup(STDERR_FILENO);
    if (saved_ < 0 || ::dup2(memory_, STDERR_FILENO) < 0) Restore();
  }
  DriverOutputCapture(const DriverOutputCapture&) = delete;
  DriverOutputCapture& operator=(const DriverOutputCapture&) = delete;
  ~DriverOutputCapture() { Restore(); }

  // Ends the capture; the lines written meanwhile, joined with "; ".
  std::string Finish() {
    std::string text;
    if (saved_ >= 0 && memory_ >= 0) {
      std::fflush(stderr);
      char buffer[4096];
      for (off_t at = 0;;) {
        const ssize_t n = ::pread(memory_, buffer, sizeof buffer, at);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        at += n;
      }
    }
    Restore();
    std::string joined;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (!line.empty()) joined += (joined.empty() ? "" : "; ") + line;
      start = end + 1;
    }
    return joined;
  }

 private:
  void Restore() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
      saved_ = -1;
    }
    if (memory_ >= 0) {
      ::close(memory_);
      memory_ = -1;
    }
  }

  int memory_ = -1;
  int saved_ = -1;
};

class OdbcSource : public SourceDb {
 public:
  OdbcSource(const std::string& user, const std::string& password, const std::string& fileDsnPath)
      : password_(password) {
    SQLSetEnvAttr(env_.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    dbc_ = std::make_unique<OdbcHandle>(SQL_HANDLE_DBC, env_.Get());
    // The narrow call: the driver manager opens the data source file by this very path.
    std::string connection = SourceConnectionString(user, password, fileDsnPath);
    DriverOutputCapture capture;
    const SQLRETURN r = SQLDriverConnect(dbc_->Get(), nullptr,
                                         reinterpret_cast<SQLCHAR*>(connection.data()),
                                         static_cast<SQLSMALLINT>(connection.size()), nullptr, 0,
                                         nullptr, SQL_DRIVER_NOPROMPT);
    // Nothing may stay of the password beyond the call.
    std::fill(connection.begin(), connection.end(), '\0');
    if (!SQL_SUCCEEDED(r))
      throw RunError("cannot connect to the source through " + fileDsnPath + ": " +
                     Diagnostics(*dbc_, password_, capture.Finish()));
    connected_ = true;
  }
  ~OdbcSource() override {
    if (connected_) SQLDisconnect(dbc_->Get());
  }

  SourceTable SelectAll(const std::string& table) override {
    SourceTable result;
    result.Name = table;
    OdbcHandle statement(SQL_HANDLE_STMT, dbc_->Get());
    const std::string query = "select * from " + table;
    std::u16string sql = Utf8ToUtf16(query);
    DriverOutputCapture capture;
    Check(SQLExecDirectW(statement.Get(), Wide(sql), static_cast<SQLINTEGER>(sql.size())), statement,
          query, capture);
    SQLSMALLINT columns = 0;
    Check(SQLNumResultCols(statement.Get(), &columns), statement, query, capture);
    std::vector<SQLSMALLINT> types;
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
      SQLWCHAR name[256] = {};
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      Check(SQLDescribeColW(statement.Get(), c, name, static_cast<SQLSMALLINT>(std::size(name)),
                            &nameLength, &type, &size, &digits, &nullable),
            statement, query, capture);
      const auto* n = reinterpret_cast<const char16_t*>(name);
      result.FieldNames.push_back(Utf16ToUtf8({n, std::char_traits<char16_t>::length(n)}));
      types.push_back(type);
    }
    for (;;) {
      const SQLRETURN r = SQLFetch(statement.Get());
      if (r == SQL_NO_DATA) break;
      Check(r, statement, query, capture);
      std::vector<std::string>& row = result.Rows.emplace_back();
      row.reserve(types.size());
      for (SQLUSMALLINT c = 1; c <= columns; ++c)
        row.push_back(FieldText(types[c - 1], ReadColumn(statement, c, query, capture)));
    }
    capture.Finish();
    return result;
  }

 private:
  void Check(SQLRETURN r, const OdbcHandle& statement, const std::string& query,
             DriverOutputCapture& capture) const {
    if (!SQL_SUCCEEDED(r))
      throw RunError("\"" + query + "\" failed: " +
                     Diagnostics(statement, password_, capture.Finish()));
  }

  // One column of the current row as UTF-16, read piece by piece (long memos do not fit one
  // buffer). NULL and "no data" (how the driver answers an empty memo) are the empty text.
  std::u16string ReadColumn(const OdbcHandle& statement, SQLUSMALLINT column,
                            const std::string& query, DriverOutputCapture& capture) const {
    std::u16string value;
    SQLWCHAR buffer[2048];
    constexpr SQLLEN bufferBytes = sizeof buffer;
    for (;;) {
      SQLLEN indicator = 0;
      const SQLRETURN r =
          SQLGetData(statement.Get(), column, SQL_C_WCHAR, buffer, bufferBytes, &indicator);
      if (r == SQL_NO_DATA) break;
      Check(r, statement, query, capture);
      if (indicator == SQL_NULL_DATA) return {};
      const bool truncated =
          r == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator >= bufferBytes);
      // The driver ends what it gives with a zero; a length it reports beyond the buffer is not
      // trusted, so the text ends at that zero then.
      constexpr size_t maxChars = static_cast<size_t>(bufferBytes) / sizeof(SQLWCHAR) - 1;
      size_t chars = maxChars;
      if (!truncated) {
        if (indicator >= 0 && indicator < bufferBytes)
          chars = static_cast<size_t>(indicator) / sizeof(SQLWCHAR);
        else
          chars = static_cast<size_t>(std::find(buffer, buffer + maxChars, SQLWCHAR{0}) - buffer);
      }
      value.append(reinterpret_cast<const char16_t*>(buffer), chars);
      if (!truncated) break;
    }
    return value;
  }

  std::string password_;
  OdbcHandle env_{SQL_HANDLE_ENV, SQL_NULL_HANDLE};
  std::unique_ptr<OdbcHandle> dbc_;
  bool connected_ = false;
};

}  // namespace

std::unique_ptr<SourceDb> OpenOdbcSource(const std::string& user, const std::string& password,
                                         const std::string& fileDsnPath) {
  return std::make_unique<OdbcSource>(user, password, fileDsnPath);
}
