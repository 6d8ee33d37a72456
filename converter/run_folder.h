#pragma once
// The folder a run works in, as `kxconvert [FOLDER]` names it, and the hint for a source that
// is there under another letter case.
#include <string>
#include <vector>

// The folder that argument names: itself, or for a path to a file named Tarnvik2.dat, the
// folder that holds it. A folder that does not exist or is not a folder ends the program
// (RunError, one line); a file under another name is told to be renamed or copied to
// sourceName (its NextStep).
std::string RunFolderOf(const std::string& argument, const std::string& sourceName);

// The names in folder that equal name but for ASCII letter case ("TARNVIK2.DAT").
std::vector<std::string> NamesInOtherCase(const std::string& folder, const std::string& name);
