#pragma once
// The lines of a batch as sbase reads them from its standard input: each byte
// looked at once however long the line, and a last line without its line end told apart from a
// whole one, so that a batch whose writer died mid-line is never applied.
#include <cstddef>
#include <string>

class BatchInput {
 public:
  BatchInput() = default;

  enum class Got {
    Line,          // a whole line, without its LF (or its CR LF)
    End,           // the input ended after a whole line (or held nothing)
    Unterminated,  // the input ended inside a line: Line holds what there was
    Failed,        // the input could not be read: Reason() says why
  };
  Got Next(std::string& Line);
  const std::string& Reason() const { return reason_; }

 private:
  std::string buffer_;
  std::size_t pos_ = 0;      // the start of the next line
  std::size_t scanned_ = 0;  // bytes from pos_ on that hold no LF are not looked at again
  bool end_ = false;
  std::string reason_;
};
