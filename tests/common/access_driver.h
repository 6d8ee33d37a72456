#pragma once
// The Access driver for programs that must not depend on the machine's ODBC registration: its
// library, and an odbcinst.ini of their own that registers it under the name base.dsn names.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/common/test_files.h"

// The wide-character library of the MDB Tools driver; empty when it is not installed.
inline std::string AccessDriverLibrary() {
  const char* known = "/usr/lib/x86_64-linux-gnu/odbc/libmdbodbcW.so";
  if (std::filesystem::exists(known)) return known;
  std::string found;
  if (FILE* pipe = ::popen("dpkg -L odbc-mdbtools 2>/dev/null", "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
      std::string path(line);
      while (!path.empty() && path.back() == '\n') path.pop_back();
      if (path.ends_with("/libmdbodbcW.so")) found = path;
    }
    ::pclose(pipe);
  }
  return found;
}

// Writes folder/odbcinst.ini with the one entry; point ODBCSYSINI at folder to use it.
inline void WriteDriverRegistration(const std::string& folder, const std::string& driverLibrary) {
  WriteFileBytes(folder + "/odbcinst.ini",
                 "[Microsoft Access Driver (*.mdb)]\nDriver=" + driverLibrary + "\n");
}
