#pragma once
// Output of the sbase tool (standard output, or a file it writes), written in blocks and
// checked: output that cannot be written whole (a full disk, a closed pipe) raises IoError, so
// the tool never ends as if a cut answer were complete.
#include <string>
#include <string_view>

inline constexpr const char* StandardOutputName = "standard output";

class ToolOutput {
 public:
  // Standard output.
  ToolOutput();
  // The descriptor fd (not owned), named name in errors.
  ToolOutput(int fd, std::string name);
  ToolOutput(const ToolOutput&) = delete;
  ToolOutput& operator=(const ToolOutput&) = delete;

  ToolOutput& operator<<(std::string_view bytes);
  ToolOutput& operator<<(char byte);
  // Writes out what is held; IoError when the descriptor refuses it.
  void Flush();

 private:
  void FlushWhenFull();
  int fd_;
  std::string name_;
  std::string buffer_;
};
