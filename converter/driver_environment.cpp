/*
 * Sets or removes variables in the converter's own process environment, carrying one error code
 * through the steps so that a failure is thrown as a RunError.
 */
#include "converter/driver_environment.h"

#include "converter/run_error.h"
#include "platform/environment.h"
#include "platform/system_error.h"

void PrepareDriverEnvironment(const std::string& sourceCodePage) {
  platform::SystemErrorCode err = platform::SetEnv("MDB_JET3_CHARSET", sourceCodePage);
  // After the first failure the remaining names are left alone, so err still holds that failure's
  // code.
  for (const char* name : {"MDBICONV", "MDBPATH", "MDBOPTS"})
    if (err == 0) err = platform::UnsetEnv(name);
  if (err != 0)
    throw RunError("cannot set the Access driver's environment: " + platform::ErrorText(err));
}

void PrepareLibraryEnvironment() {
  platform::SystemErrorCode err = 0;
  for (const char* name : {"MDBOPTS", "MDBPATH"})
    if (err == 0) err = platform::UnsetEnv(name);
  if (err != 0)
    throw RunError("cannot clear the Access library's environment: " + platform::ErrorText(err));
}
