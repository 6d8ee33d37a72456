#pragma once
// Standard error redirected into a memory file for the object's life, so that what a library
// writes there (the Access driver writes some complaints only there) is collected instead of
// reaching the console. The program's own messages go through an ErrorConsole meanwhile.
#include <cstddef>
#include <string>

#include "platform/stderr_capture.h"

class StderrCapture {
 public:
  // Starts at once. When no memory file can be made, nothing is captured.
  StderrCapture() = default;
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Ends the capture (standard error is itself again) and gives what was written: its lines
  // without trailing blanks, empty lines dropped, joined with "; ", the first MaxLines of them
  // and how many more there were. Later calls give "".
  std::string Finish();

  static constexpr std::size_t MaxLines = 20;

 private:
  platform::StderrRedirect redirect_;
  bool finished_ = false;
};
