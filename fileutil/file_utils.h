#pragma once
// File utilities: existence and kind of paths, writability of folders, free temporary names,
// sizes, folder chains, the block copy with its status lines, and the key-and-time routines.
// Every routine checks its parameters and answers a neutral value with a status line
// ("SFPSU: " + routine + ": " + text) instead of raising.
//
// This is the unit's whole interface as the old program's unit had it, kept whole although the
// two programs call only Exists, FileSizeOf, MakeDirWithSub, ReadKeyCode and the switch:
// ReportStatus, IsEmptyParam, NotExists, StatOf, PathStat, PathStatOf, CurDirPath, GenTMPFile,
// SizeOfFD, DirSize, SCopyFile and DayMSec have no caller outside fileutil/ (the engine copies
// through fileutil/fresh_copy.h, a copy made whole under a new name and flushed, instead of
// SCopyFile). Each is tested in tests/fileutil/, with its status lines byte for byte.
#include <cstdint>
#include <string>

#include "fileutil/io_error.h"

// Status lines on or off; on at start.
extern bool SFPSUMessages;

void ReportStatus(const std::string& name, int code, const std::string& detail);
bool IsEmptyParam(const std::string& value, const std::string& name);
bool NotExists(const std::string& path, const std::string& name);
bool Exists(const std::string& path);
// 'D' for a directory, 'F' for a file, '-' otherwise.
char StatOf(const std::string& path);
// 0 writable, 3 missing, 5 read-only, else the low byte of the system error.
std::uint8_t PathStat(const std::string& dir);
std::uint8_t PathStatOf(const std::string& path);
void CurDirPath(std::string& path);
void GenTMPFile(const std::string& dir, const std::string& ext, std::string& name);
std::int64_t SizeOfFD(const std::string& path);
std::int64_t DirSize(const std::string& dir);
std::int64_t FileSizeOf(const std::string& path);
void MakeDirWithSub(const std::string& dir);

// 0 copied, 1 refused or failed (with a status line), 9 cancelled with Esc.
std::uint8_t SCopyFile(const std::string& source, const std::string& destination,
                       bool showProgress, const std::string& suffix);

// One key: its character code, 300 + the extended code for function and cursor keys, 27 for
// Esc; -1 at the end of input.
int ReadKeyCode();

// What a program says on standard error before it waits for a key at its end, in a window that
// closes with it (or after "Tarnvik2.dat not found!").
inline constexpr const char* CloseWindowPrompt = "Press any key to close this window...";
// Milliseconds since local midnight.
int DayMSec();
