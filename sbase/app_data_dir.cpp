// The per-user application-data folder that holds the engine's temporary files.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "sbase/SBase2.h"

namespace {
// An environment value, empty when the variable is unset.
std::string EnvValue(const char* Name) {
  const char* value = std::getenv(Name);
  return value ? value : "";
}

std::string HomeDir() {
  std::string home = EnvValue("HOME");
  if (!home.empty()) return home;
  // A service started without HOME still has a home in the password database.
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "";
}
}  // namespace

std::string AppDataDir() {
  std::string dir = EnvValue("APPDATA");
  if (dir.empty()) dir = EnvValue("XDG_DATA_HOME");
  if (dir.empty()) dir = HomeDir() + "/.local/share";
  if (dir.back() != '/') dir += '/';
  return dir;
}
