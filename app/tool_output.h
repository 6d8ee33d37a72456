#pragma once
// Standard output of the sbase tool, written in blocks and checked: output that cannot be
// written whole (a full disk, a closed pipe) raises IoError, so the tool never ends as if a cut
// answer were complete.
#include <string>
#include <string_view>

class ToolOutput {
 public:
  ToolOutput() = default;
  ToolOutput(const ToolOutput&) = delete;
  ToolOutput& operator=(const ToolOutput&) = delete;

  ToolOutput& operator<<(std::string_view bytes);
  ToolOutput& operator<<(char byte);
  // Writes out what is held; IoError when standard output refuses it.
  void Flush();

 private:
  void FlushWhenFull();
  std::string buffer_;
};
