/*
 * Converts the connection string to UTF-16 for the wide call, and words the advice for a failed
 * connection.
 */
#include "platform/odbc.h"

#include <algorithm>

#include "platform/wide_text.h"

namespace platform {

SQLRETURN DriverConnect(SQLHDBC dbc, const std::string& connection) {
  std::wstring text = WideFromUtf8(connection);
  // The length counts UTF-16 units, not bytes: a Cyrillic letter takes two bytes in connection but
  // adds one here.
  const SQLRETURN r = SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()),
                                        static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT);
  std::fill(text.begin(), text.end(), L'\0');
  return r;
}

const char* DriverSetupStep() {
  return "--odbc needs Microsoft's 32-bit Access ODBC driver (with 32-bit Office, or its Access "
         "Database Engine); install it, or run without --odbc.";
}

}  // namespace platform
