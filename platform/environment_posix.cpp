/*
 * Reads and changes the process environment through the C library and names the host through
 * uname. The data folder comes from the first non-empty choice of APPDATA, XDG_DATA_HOME and a
 * path under the home folder, and the result carries words saying which one won.
 */
#include "platform/environment.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

// An unset variable and an empty one come back alike, so the folder search passes over both.
std::string ValueOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string HomeFolder() {
  std::string home = ValueOrEmpty("HOME");
  if (!home.empty()) return home;
  // A service started without HOME still has a home in the password database.
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "";
}

}  // namespace

std::optional<std::string> GetEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // Unlike in ValueOrEmpty, a variable set to nothing still counts as set here.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

SystemErrorCode SetEnv(const std::string& name, const std::string& value) {
  // The 1 makes setenv replace a value already there.
  return ::setenv(name.c_str(), value.c_str(), 1) == 0 ? 0 : errno;
}

SystemErrorCode UnsetEnv(const std::string& name) { return ::unsetenv(name.c_str()) == 0 ? 0 : errno; }

std::string HostName() {
  utsname host{};
  return ::uname(&host) == 0 ? host.nodename : "";
}

DataFolder UserDataFolder() {
  const std::string remedy = "APPDATA or XDG_DATA_HOME may name a folder that can be written";
  if (std::string appData = ValueOrEmpty("APPDATA"); !appData.empty())
    return {appData, "APPDATA=" + appData, remedy};
  if (std::string xdg = ValueOrEmpty("XDG_DATA_HOME"); !xdg.empty())
    return {xdg, "XDG_DATA_HOME=" + xdg + ", APPDATA not set", remedy};
  return {HomeFolder() + "/.local/share",
          "the home folder's .local/share, neither APPDATA nor XDG_DATA_HOME set", remedy};
}

}  // namespace platform
