#pragma once
// The program's own standard error. A library's output to descriptor 2 may be captured for a
// while (StderrCapture); the program's messages must still reach the console then, so they go
// through a copy of the stream taken before any capture began.
#include <string_view>

#include "platform/file.h"

class ErrorConsole {
 public:
  // Takes the copy of standard error: make it before any capture starts.
  ErrorConsole();
  ErrorConsole(const ErrorConsole&) = delete;
  ErrorConsole& operator=(const ErrorConsole&) = delete;

  // Writes text and a line end in one write; a failing write raises IoError.
  void WriteLine(std::string_view text);
  // Writes text as it is (a line rewritten in place); a failing write raises IoError.
  void Write(std::string_view text);
  // True when it is a terminal.
  bool IsTerminal() const;

 private:
  platform::File copy_;
};
