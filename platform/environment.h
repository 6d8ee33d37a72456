#pragma once
// The process's environment in UTF-8, the computer's name and the user's data folder.
#include <optional>
#include <string>

#include "platform/system_error.h"

namespace platform {

// The value of a variable; nothing when it is not set.
std::optional<std::string> GetEnv(const std::string& name);
// 0 or the error.
SystemErrorCode SetEnv(const std::string& name, const std::string& value);
SystemErrorCode UnsetEnv(const std::string& name);

// The computer's own name (the host name); empty when it cannot be had.
std::string HostName();

// The folder under which a user's programs keep their data: APPDATA when it is set and not
// empty; otherwise, on POSIX, XDG_DATA_HOME, else the home folder's .local/share; on Windows the
// user's roaming application data folder (the known folder FOLDERID_RoamingAppData). Origin
// says in words what chose it, for a message about a folder that cannot be used.
struct DataFolder {
  std::string Path;  // empty when none can be had
  std::string Origin;
  // Which variables may name another folder, in words.
  std::string Remedy;
};
DataFolder UserDataFolder();

}  // namespace platform
