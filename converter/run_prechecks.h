#pragma once
// What the run needs of the file system, looked at before it writes anything, so that a run
// that cannot save its work is not found out only after the whole conversion. Each failure ends
// the run (RunError) with one line naming the path and the reason.
#include <string>

// The working folder can be written.
void CheckRunFolderWritable();
// The base, its backup and the data source file in the working folder are regular files or
// absent; a base that is a symbolic link is refused too (the run would replace what it points
// at).
void CheckTargetFiles(const std::string& baseName, const std::string& dataSourceName);
// The engine's temporary folder (AppDataDir + "Ubrel/SBASE/") exists and can be written, or can
// be made; the message names the folder and the variables that chose it.
void CheckTempFolder(const std::string& baseName);
