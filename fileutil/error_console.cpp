#include "fileutil/error_console.h"

#include <cstdio>
#include <string>

#include "fileutil/fd_io.h"
#include "platform/console.h"

ErrorConsole::ErrorConsole() : copy_(platform::File::DuplicateStandard(2)) {}

void ErrorConsole::WriteLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  Write(line);
}

void ErrorConsole::Write(std::string_view text) {
  std::fflush(stderr);  // whatever stdio holds for standard error comes first
  // Without a copy (no descriptor was free), standard error itself.
  if (copy_.Valid())
    WriteAllToStandardCopy(copy_, text.data(), text.size(), "Write", "standard error");
  else
    WriteAll(platform::StandardStream::Error, text.data(), text.size(), "Write", "standard error");
}

bool ErrorConsole::IsTerminal() const {
  return copy_.Valid() ? copy_.IsTerminal() : platform::IsTerminal(platform::StandardStream::Error);
}
