#pragma once
// The direct reader with its reads in a thread of its own.
#include <memory>
#include <string>
#include <vector>

#include "converter/source_db.h"

// The direct reader in a thread of its own: the file is opened here (its errors and warnings come
// at once, as OpenMdbSource's), then one reader thread reads the tables in the order given, each
// whole once Select has asked for it, and hands their decoded rows to the caller in blocks; a fixed number of blocks is in
// flight, whatever the size of the source. Asked for the tables in another order, it ends the
// thread and reads each table asked for directly, as OpenMdbSource does. Rows,
// warnings (each given when the caller reaches the row or the end it belongs to), counts and
// errors are exactly those of OpenMdbSource; what the library writes to standard error is
// captured for the table being read. A cursor left before its end, and the source's end, stop
// the reader thread.
std::unique_ptr<SourceDb> OpenMdbSourceReadAhead(const std::string& path,
                                                 std::vector<std::string> tables,
                                                 SourceWarnings& warnings);
