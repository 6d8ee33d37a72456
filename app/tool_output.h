#pragma once
// Output of the sbase tool (standard output, or a file it writes), written in blocks and
// checked: output that cannot be written whole (a full disk, a closed pipe) raises IoError, so
// the tool never ends as if a cut answer were complete.
#include <string>
#include <string_view>

#include "platform/file.h"

inline constexpr const char* StandardOutputName = "standard output";

class ToolOutput {
 public:
  // Standard output.
  ToolOutput();
  // The open file (not owned), named name in errors.
  ToolOutput(platform::File& file, std::string name);
  ToolOutput(const ToolOutput&) = delete;
  ToolOutput& operator=(const ToolOutput&) = delete;

  ToolOutput& operator<<(std::string_view bytes);
  ToolOutput& operator<<(char byte);
  // Writes out what is held; IoError when the output refuses it.
  void Flush();

 private:
  void FlushWhenFull();
  platform::File* file_;  // null: standard output
  std::string name_;
  std::string buffer_;
};
