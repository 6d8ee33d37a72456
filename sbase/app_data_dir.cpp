// The per-user application-data folder that holds the engine's temporary files.
#include "platform/environment.h"
#include "platform/path_text.h"
#include "sbase/SBase2.h"

std::string AppDataDir() {
  std::string dir = platform::UserDataFolder().Path;
  if (dir.empty() || !platform::IsFolderSeparator(dir.back())) dir += platform::FolderSeparator();
  return dir;
}
