/*
 * Turns a loaded base into its file text, gathered in one buffer that goes to the file whenever it
 * reaches a block. The last partial block goes out only when the caller calls Flush after
 * WriteWholeBase.
 */
#include "sbase/base_writer.h"

#include <charconv>

#include "fileutil/fd_io.h"

namespace {
// Large enough that a base of a few megabytes goes out in a few system calls.
constexpr std::size_t BlockSize = 1 << 20;
}  // namespace

BaseWriter::BaseWriter(platform::File& file, std::string routine, std::string path)
    : file_(file), routine_(std::move(routine)), path_(std::move(path)) {
  // The spare 4096 bytes take the line that crosses BlockSize, so the buffer regrows only for a
  // longer one.
  buffer_.reserve(BlockSize + 4096);
}

void BaseWriter::Line(std::string_view text) {
  buffer_.append(text);
  buffer_.append("\r\n", 2);
  if (buffer_.size() >= BlockSize) Flush();
}

void BaseWriter::Key(std::string_view key, std::int64_t value) {
  // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of
  // room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  buffer_.append(key);
  buffer_.append(digits, static_cast<std::size_t>(end - digits));
  buffer_.append("\r\n", 2);
  if (buffer_.size() >= BlockSize) Flush();
}

void BaseWriter::Flush() {
  WriteAll(file_, buffer_.data(), buffer_.size(), routine_, path_);
  buffer_.clear();
}

namespace {

// A whole category block.
void WriteCategory(BaseWriter& Out, const CatDataRec& Cat) {
  Out.Line("NAME=" + Cat.CatName);
  Out.Key("LASTID=", Cat.LastID);
  Out.Key("COLS=", Cat.Cols);
  Out.Key("ROWS=", Cat.Rows);
  // Both bounds are inclusive, for header row 0 and ID column 0: ROWS=2 with COLS=3 gives 3 * 4 =
  // 12 lines.
  for (std::int32_t r = 0; r <= Cat.Rows; ++r)
    for (std::int32_t c = 0; c <= Cat.Cols; ++c) Out.Line(Cat.Cells[c][r]);
}

}  // namespace

void WriteWholeBase(BaseWriter& Out, const TBaseRec& Base) {
  Out.Key("CATEGORIES=", Base.Categories);
  for (std::int32_t i = 1; i <= Base.Categories; ++i) WriteCategory(Out, Base.CatData[i]);
}
