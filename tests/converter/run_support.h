#pragma once
// Runs the kxconvert program the way a user does: in a folder of its own, input from
// /dev/null, the Access driver registered through an odbcinst.ini of the test's own folder.
#include <string>
#include <vector>

#include "tests/common/access_driver.h"
#include "tests/common/test_files.h"

// A temporary folder, removed with everything in it.
using TestFolder = TempDir;

struct RunResult {
  int ExitCode = -1;
  std::string Stdout;
  std::string Stderr;
};

// Runs kxconvert in runFolder with ODBCSYSINI=odbcFolder and APPDATA=appData (plus extra
// "NAME=value" entries), standard input from /dev/null.
RunResult RunKxconvert(const std::string& runFolder, const std::string& odbcFolder,
                       const std::string& appData, const std::vector<std::string>& extraEnv = {});

// Every regular file below folder, recursively.
std::vector<std::string> FilesBelow(const std::string& folder);
