#pragma once
// The lines of a loaded base file, held whole in memory. A line ends at CR LF, LF or CR; the
// data ends at the file's end or at its first 0x1A. Lines are handed out as views into the
// bytes, which the cells then keep referring to.
#include <cstddef>
#include <cstdint>
#include <string_view>

// Bytes asked for per read while the file is loaded. The fuzz build makes it tiny so that
// every input crosses many read boundaries.
#ifdef SBASE_LINE_READ_CHUNK
inline constexpr std::size_t LineReadChunk = SBASE_LINE_READ_CHUNK;
#else
inline constexpr std::size_t LineReadChunk = std::size_t{1} << 20;
#endif

class LineReader {
 public:
  // data[0, size) followed by a line end and the scan padding of a cell block.
  LineReader(const char* data, std::size_t size) : pos_(data), end_(data + size) {}

  // True when no line is left.
  bool AtEnd() const { return pos_ == end_; }
  // Bytes after the lines read so far.
  std::uint64_t BytesLeft() const { return static_cast<std::uint64_t>(end_ - pos_); }
  // The next line without its line end; once the data is used up, an empty line (whose first
  // byte is the line end after the data, so that a cell may refer to it).
  std::string_view Next();

 private:
  const char* pos_;
  const char* end_;
};
