#include "sbase/base_files.h"

#include <algorithm>

#include "fileutil/atomic_file.h"
#include "fileutil/path_names.h"
#include "platform/path_text.h"
#include "sbase/SBase2.h"

std::string BusyMarkerName(const std::string& BaseFN) { return BaseFN + "_BUSY"; }

std::string BackupName(const std::string& BaseFN) { return BaseFN + "_BACKUP"; }

std::string StagedName(const std::string& Target) { return SideFileName(Target); }

std::string LogName(const std::string& BaseFN) { return BaseFN + "_base.log"; }

std::string FallbackLogName(const std::string& LogFN, const std::string& Computer) {
  // The computer's name is one part of a file name, never a way into another folder: what
  // separates folders here or on Windows ("/", "\\", and ":" after a drive) becomes "_".
  std::string computer = Computer;
  std::replace_if(computer.begin(), computer.end(),
                  [](char c) { return c == '/' || c == '\\' || c == ':'; }, '_');
  std::string name = FolderPart(LogFN);
  return name.append(computer).append("_").append(FileNamePart(LogFN));
}

std::string TempFolder() {
  const char separator = platform::FolderSeparator();
  return AppDataDir() + "Ubrel" + separator + "SBASE" + separator;
}

std::string TempFileName(const std::string& BaseFN) {
  return TempFolder() + FileNamePart(BaseFN) + "_TEMP";
}
