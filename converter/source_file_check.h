#pragma once
// The source file is looked at before the connection: for a file that is not an Access
// database, or one that may not be read, the driver only says "File not found".
#include <string>

// Ends the run (RunError) when the path is not a regular file (a FIFO would block the run for
// ever, a device or folder is no database), naming its kind, without opening it.
void CheckSourceKind(const std::string& path);

// Ends the run (RunError) when the file at path cannot be opened or read ("Tarnvik2.dat:
// permission denied") or does not begin as an Access database does ("Tarnvik2.dat is not an
// Access database"). Opened without blocking, in case it has become something else since
// CheckSourceKind.
void CheckSourceFile(const std::string& path);
