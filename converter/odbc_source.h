#pragma once
// The source read through the ODBC driver manager and the Access driver.
#include <memory>
#include <string>

#include "converter/source_db.h"

// Connects through the driver manager with the file data source at fileDsnPath (absolute). Sets
// the driver's environment first (driver_environment.h). Warnings of every read go to warnings,
// which must outlive the connection.
std::unique_ptr<SourceDb> OpenOdbcSource(const std::string& user, const std::string& password,
                                         const std::string& fileDsnPath, SourceWarnings& warnings);
