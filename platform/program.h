#pragma once
// The program's own start: its arguments as UTF-8 (on Windows read as UTF-16 from the command
// line, not in the ANSI code page that main's argv has), and a closed output pipe made an
// ordinary write error.
#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// A write to a pipe whose reader is gone fails (POSIX: SIGPIPE ignored) instead of ending the
// process without a word.
void IgnoreBrokenPipe();

}  // namespace platform
