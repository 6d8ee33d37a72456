#pragma once
// The source read directly through MDB Tools' library.
#include <memory>
#include <string>

#include "converter/source_db.h"

// Opens the Access file at path directly through MDB Tools' library and reads its list of
// tables once. Clears the library's settings of the environment first (driver_environment.h).
// Warnings of every read go to warnings, which must outlive the source. A file that the library
// cannot open ends the run (RunError).
std::unique_ptr<SourceDb> OpenMdbSource(const std::string& path, SourceWarnings& warnings);

// Ends the run (RunError, the direct reader's own message) when the file at path would not open
// through the direct reader: before another reader of the same library (the ODBC driver) is
// let at it, which walks the catalog without the direct reader's checks and crashes where the
// catalog has no list of its pages. Nothing is kept open.
void CheckSourceOpensDirectly(const std::string& path);
