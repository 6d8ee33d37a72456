#pragma once
// The ODBC interface for code above the seam: the driver manager's headers (sql.h, sqlext.h),
// and the one call whose text each driver manager takes in its own way. The library is
// unixODBC on POSIX and ODBC32 on Windows (target platform_odbc).
#include <string>

// Windows' ODBC headers are written on its base types: <windows.h> comes first, here alone.
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <sql.h>
#include <sqlext.h>

namespace platform {

// SQLDriverConnect without a prompt, the connection string given as UTF-8: on POSIX the narrow
// call, with which unixODBC opens a file data source by the very bytes of its path; on Windows
// the wide one (the narrow one would take the ANSI code page). The copies made of connection
// are overwritten before it returns: it may hold a password.
SQLRETURN DriverConnect(SQLHDBC dbc, const std::string& connection);

// What to do when the connection fails, for this system: the driver is missing or registered
// under another name more often than anything else.
const char* DriverSetupStep();

}  // namespace platform
