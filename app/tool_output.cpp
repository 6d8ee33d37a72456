/*
 * Gathers bytes in memory until a block is full; callers must end with Flush, since destruction
 * writes nothing.
 */
#include "app/tool_output.h"

#include "fileutil/fd_io.h"

namespace {
constexpr std::size_t BlockSize = 64 * 1024;
}

ToolOutput::ToolOutput() : file_(nullptr), name_(StandardOutputName) {}

ToolOutput::ToolOutput(platform::File& file, std::string name) : file_(&file), name_(std::move(name)) {}

ToolOutput& ToolOutput::operator<<(std::string_view bytes) {
  buffer_.append(bytes);
  FlushWhenFull();
  return *this;
}

ToolOutput& ToolOutput::operator<<(char byte) {
  buffer_.push_back(byte);
  FlushWhenFull();
  return *this;
}

void ToolOutput::FlushWhenFull() {
  // Tested after the append, so 65,000 bytes held plus 1,000 leave as one write of 66,000.
  if (buffer_.size() >= BlockSize) Flush();
}

void ToolOutput::Flush() {
  std::string block;
  // Emptied before the write, so a later Flush does not repeat a block whose write threw.
  block.swap(buffer_);
  if (file_)
    WriteAll(*file_, block.data(), block.size(), "sbase", name_);
  else
    WriteAll(platform::StandardStream::Output, block.data(), block.size(), "sbase", name_);
}
