#pragma once
// The source file is looked at before the connection: for a file that is not an Access
// database, or one that may not be read, the driver only says "File not found".
#include <cstddef>
#include <string>
#include <vector>

// Ends the run (RunError) when the path is not a regular file (a FIFO would block the run for
// ever, a device or folder is no database), naming its kind, without opening it.
void CheckSourceKind(const std::string& path);

// Ends the run (RunError) when the file at path cannot be opened or read ("Tarnvik2.dat:
// permission denied") or does not begin as an Access database does ("Tarnvik2.dat is not an
// Access database"). Opened without blocking, in case it has become something else since
// CheckSourceKind.
void CheckSourceFile(const std::string& path);

// The regular files in folder that begin as an Access database does, whatever their names, in
// name order: the first `limit` names, and how many there are in all. Only their first bytes
// are read; nothing else (a FIFO, a device, a folder) is opened.
struct AccessFilesFound {
  std::vector<std::string> Names;
  std::size_t Count = 0;
};
AccessFilesFound AccessFilesIn(const std::string& folder, std::size_t limit);
