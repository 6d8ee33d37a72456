/*
 * Passes the connection string to the driver manager as bytes, and words the advice for a failed
 * connection.
 */
#include "platform/odbc.h"

#include <algorithm>

namespace platform {

SQLRETURN DriverConnect(SQLHDBC dbc, const std::string& connection) {
  // The call takes a non-const pointer, so it gets a copy, which can be overwritten afterwards
  // without touching the caller's string.
  std::string text = connection;
  const SQLRETURN r = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                       static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr,
                                       SQL_DRIVER_NOPROMPT);
  std::fill(text.begin(), text.end(), '\0');
  return r;
}

const char* DriverSetupStep() {
  return "Check the ODBC driver's registration (scripts/setup.sh registers MDB Tools' driver under "
         "that name; odbcinst -q -d lists those registered), or run without --odbc.";
}

}  // namespace platform
