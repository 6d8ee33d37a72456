#pragma once
// The names of a base's files, made here and nowhere else. B is the base file's own path
// (TBaseRec::BaseFN, links already followed); every other file of the base lies beside it, except
// the temporary file, which lies under the user's data folder. What each file is for, and who
// may write it when, is stated at the top of save_sequence.cpp.
#include <string>

// B_BUSY: the busy marker.
std::string BusyMarkerName(const std::string& BaseFN);
// B_BACKUP: the base as it stood before the last save.
std::string BackupName(const std::string& BaseFN);
// Target_NEW: the whole new copy of B or B_BACKUP (so B_NEW or B_BACKUP_NEW), renamed over
// Target once it is on disk; and the new temporary file that replaces one with a second name.
std::string StagedName(const std::string& Target);
// B_base.log: the base's log.
std::string LogName(const std::string& BaseFN);
// The log of this computer beside a base's log that cannot be appended to:
// <folder of LogFN>/<Computer>_<file name of LogFN>, with "/", "\\" and ":" in Computer
// turned into "_", so that the file stays in that folder.
std::string FallbackLogName(const std::string& LogFN, const std::string& Computer);
// The folder of the temporary files: AppDataDir + "Ubrel/SBASE/" (with the platform's folder
// separator).
std::string TempFolder();
// TempFolder + <file name of B> + "_TEMP": shared by every base of that file name.
std::string TempFileName(const std::string& BaseFN);
