#pragma once
// Descriptor 2 redirected into a memory file for the object's life, so that what a library writes
// to standard error (the Access driver writes some complaints only there) is collected instead
// of reaching the console. The program's own messages go through an ErrorConsole meanwhile.
#include <cstddef>
#include <string>

#include "fileutil/unique_fd.h"

class StderrCapture {
 public:
  // Starts at once. When no memory file can be made, nothing is captured.
  StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  ~StderrCapture();

  // Ends the capture (descriptor 2 is standard error again) and gives what was written: its
  // lines without trailing blanks, empty lines dropped, joined with "; ", the first MaxLines of
  // them and how many more there were. Later calls give "".
  std::string Finish();

  static constexpr std::size_t MaxLines = 20;

 private:
  void Restore();

  UniqueFd memory_;
  UniqueFd saved_;
};
