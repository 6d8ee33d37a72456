#pragma once
// The program's own start: its arguments as UTF-8 (on Windows read as UTF-16 from the command
// line, not in the ANSI code page that main's argv has), and a closed output pipe made an
// ordinary write error.
#include <string>
#include <vector>

#include "platform/system_error.h"

namespace platform {

// This process's id (for names that must differ from those of other processes).
unsigned long ProcessId();

// The arguments after the program's name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Whether options are also written the Windows way ("/?", "/force"): on Windows, where a path is
// rarely written from the root of the drive; never on POSIX, where "/force" is a path.
bool SlashOptionsAreUsual();

// Arguments of a path as typed with a "\" before its closing quote ("D:\Workshop 1\"): Windows'
// own reading of the command line takes that "\"" for a quote inside the argument, which then
// runs on to the next quote or to the end (D:\Workshop 1" --force). On Windows, where no path
// holds a '"', such an argument is cut at its first '"' and what follows is split at blanks into
// the arguments it was meant to be. Unchanged on POSIX, where a '"' is part of a name.
std::vector<std::string> MendedQuotedPaths(std::vector<std::string> args);

// A write to a pipe whose reader is gone fails (POSIX: SIGPIPE ignored) instead of ending the
// process without a word, so that every write can report it.
void IgnoreBrokenPipe();
// Whether a failed write's error says that the pipe's reader has gone.
bool IsBrokenPipe(SystemErrorCode err);
// Ends the process quietly, as a closed pipe ends a program that does not report it (`cat`): on
// POSIX by SIGPIPE with its default action (141 in a shell); on Windows, which has no such
// signal, with exit code 1.
[[noreturn]] void EndByBrokenPipe();

}  // namespace platform
