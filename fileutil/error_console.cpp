#include "fileutil/error_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fileutil/fd_io.h"

ErrorConsole::ErrorConsole() : fd_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0)) {}

void ErrorConsole::WriteLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  Write(line);
}

void ErrorConsole::Write(std::string_view text) {
  std::fflush(stderr);  // whatever stdio holds for descriptor 2 comes first
  // Without a copy (no descriptor was free), descriptor 2 itself.
  WriteAll(fd_.Valid() ? fd_.Get() : STDERR_FILENO, text.data(), text.size(), "Write",
           "standard error");
}

bool ErrorConsole::IsTerminal() const { return ::isatty(fd_.Valid() ? fd_.Get() : STDERR_FILENO) == 1; }
