#pragma once
// The scratch folder of a benchmark that reads through the Access driver: made under the
// system's temporary folder, with the driver registered in it for this process only (as the
// tests do), so that no figure depends on the machine's ODBC registration.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/common/access_driver.h"

// The folder "<temp>/<program>.XXXXXX", ODBCSYSINI pointing at it; an empty path, with the
// reason on standard error, when the driver is not installed or the folder cannot be made.
inline std::filesystem::path ScratchWithDriver(const std::string& program) {
  const std::string driver = AccessDriverLibrary();
  if (driver.empty()) {
    std::fprintf(stderr, "%s: the MDB Tools ODBC driver (odbc-mdbtools) is not installed\n",
                 program.c_str());
    return {};
  }
  std::string pattern = (std::filesystem::temp_directory_path() / (program + ".XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  WriteDriverRegistration(pattern, driver);
  ::setenv("ODBCSYSINI", pattern.c_str(), 1);
  return pattern;
}
