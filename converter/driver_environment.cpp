#include "converter/driver_environment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "converter/run_error.h"

void PrepareDriverEnvironment(const std::string& sourceCodePage) {
  if (::setenv("MDB_JET3_CHARSET", sourceCodePage.c_str(), 1) != 0 ||
      ::unsetenv("MDBICONV") != 0 || ::unsetenv("MDBPATH") != 0 || ::unsetenv("MDBOPTS") != 0)
    throw RunError(std::string("cannot set the Access driver's environment: ") +
                   std::strerror(errno));
}

void PrepareLibraryEnvironment() {
  if (::unsetenv("MDBOPTS") != 0 || ::unsetenv("MDBPATH") != 0)
    throw RunError(std::string("cannot clear the Access library's environment: ") +
                   std::strerror(errno));
}
