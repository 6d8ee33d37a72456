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
