#pragma once
// The source file is looked at before the connection: for a file that is not an Access
// database, or one that may not be read, the driver only says "File not found".
#include <string>

// Ends the run (RunError) when the file at path cannot be opened or read ("Tarnvik2.dat:
// permission denied") or does not begin as an Access database does ("Tarnvik2.dat is not an
// Access database"). A folder is left to the connection, which fails on it.
void CheckSourceFile(const std::string& path);
