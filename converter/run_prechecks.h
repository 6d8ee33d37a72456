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
// The engine's temporary folder (AppDataDir + "Ubrel/SBASE/") can hold the temporary file of
// baseName, found by doing what the save does, since only doing tells (root may write anywhere
// by the permissions, and still not on a read-only disk or in /proc): the folder chain is made
// where it is missing, a file is created and removed in it, and a temporary file that is there
// is opened for writing (not changed). The message names the folder and the variable that chose
// it.
void ProbeTempFolder(const std::string& baseName);
// The files the run will replace or read can be: the old base (replaced by a rename, or removed
// when empty; read to be kept as the backup when it is not empty; with one save per change
// emptied in place and read again), the backup (replaced when the base is backed up: a base
// that is not empty, or with one save per change always) and the data source file (replaced by
// a rename). A folder with the sticky bit lets only the owner of a file, or of the folder,
// replace or remove it. A base or backup that another program holds open (on Windows, the
// workshop program with the base open) is named as that.
void CheckFilesToReplace(const std::string& baseName, const std::string& dataSourceName,
                         bool saveEachRow);
