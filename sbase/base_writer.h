#pragma once
// Buffered writing of the base file format: every key, count and cell on a line of its own,
// ended with CR LF, written out in large blocks in one pass.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "sbase/SBase2.h"

class BaseWriter {
 public:
  // Writes to file (not owned); failures raise IoError naming routine and path.
  BaseWriter(platform::File& file, std::string routine, std::string path);
  BaseWriter(const BaseWriter&) = delete;
  BaseWriter& operator=(const BaseWriter&) = delete;

  // text + CR LF.
  void Line(std::string_view text);
  // key + value in plain decimal + CR LF ("COLS=" 3).
  void Key(std::string_view key, std::int64_t value);
  // Writes out what is buffered; call once at the end (nothing is written on destruction).
  void Flush();

 private:
  platform::File& file_;
  std::string routine_;
  std::string path_;
  std::string buffer_;
};

// The whole base as the handle holds it.
void WriteWholeBase(BaseWriter& Out, const TBaseRec& Base);
