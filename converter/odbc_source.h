#pragma once
// The source read through the ODBC driver manager and the Access driver.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "converter/source_db.h"

// A driver caught in a loop: MDB Tools' driver, on a damaged property record, writes the same
// complaint to standard error for ever while its memory grows with every turn. MaxLines lines of
// complaints with no row in between (no file it reads whole gives more than a few hundred) mean
// that it loops; OnLoop is then called once, on the capture's thread, while the driver goes on
// in the reader's, with the table being read (empty while connecting) and the last complaint.
// It must end the process. MaxLines 0: not watched.
struct DriverLoopWatch {
  std::size_t MaxLines = 0;
  std::function<void(const std::string& table, const std::string& complaint)> OnLoop;
};

// Connects through the driver manager with the file data source at fileDsnPath (absolute), or, without
// one, with the driver and the source file named in the connection string itself
// (InlineConnectionString: nothing is written). Sets the driver's environment first
// (driver_environment.h). Warnings of every read go to warnings, which must outlive the
// connection.
std::unique_ptr<SourceDb> OpenOdbcSource(const std::string& user, const std::string& password,
                                         const std::string& fileDsnPath, SourceWarnings& warnings,
                                         DriverLoopWatch watch = {});
std::unique_ptr<SourceDb> OpenOdbcSourceWithoutFile(const std::string& user,
                                                    const std::string& password,
                                                    const std::string& driver,
                                                    const std::string& sourceFile,
                                                    SourceWarnings& warnings,
                                                    DriverLoopWatch watch = {});

// Whether the driver whose file name SQLGetInfo gives (SQL_DRIVER_NAME) is MDB Tools' (its
// libmdbodbc library, registered under the same name as Microsoft's Access driver), whose cuts of
// long texts and of dates are named in warnings. Microsoft's (ACEODBC.DLL, odbcjt32.dll) gives
// those values whole. A driver that gives no name counts as MDB Tools'.
bool IsMdbToolsDriver(const std::string& driverFileName);
