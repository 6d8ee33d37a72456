#pragma once
// The source read directly through MDB Tools' library.
#include <memory>
#include <string>
#include <vector>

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

// For each table named (in that order): whether its "Id" is its key, that is, whether the table's
// own definition in the file holds a unique index (its primary key or another) on "Id" alone.
// Read through MDB Tools' library whichever reader reads the rows, since the ODBC driver gives
// no index definitions. A table that the file does not have, or whose definition or indexes
// cannot be read, counts as keyed: the file is damaged there, and a repeated Id is more likely
// damage than data. A file that the library cannot open ends the run as OpenMdbSource does.
std::vector<bool> TablesKeyedById(const std::string& path, const std::vector<std::string>& tables);
