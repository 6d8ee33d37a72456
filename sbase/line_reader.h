#pragma once
// The load's input: the base file read in chunks into one reused buffer and split into lines in
// place. A line ends at CR LF, LF or CR; 0x1A ends the data. Lines are handed out as views into
// the buffer, so nothing is copied until a cell is stored, and the load never holds the whole
// file besides its cells.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Bytes asked for per read; the buffer grows only for a line longer than this. The fuzz build
// makes it tiny so that every input crosses many read boundaries.
#ifdef SBASE_LINE_READ_CHUNK
inline constexpr std::size_t LineReadChunk = SBASE_LINE_READ_CHUNK;
#else
inline constexpr std::size_t LineReadChunk = 128 * 1024;
#endif

class LineReader {
 public:
  // Reads from fd, whose size fstat gave as fileSize. The first chunk is read at once. A failing
  // read raises IoError(routine, path).
  LineReader(int fd, std::uint64_t fileSize, const std::string& routine, const std::string& path);

  // True when no line is left: the file's end, or 0x1A, has been reached.
  bool AtEnd() const { return eof_ && pos_ == end_; }

  // Bytes of the file after the lines read so far (up to 0x1A, once that has been seen).
  std::uint64_t BytesLeft() const;

  // The next line without its line end; an empty line once the data is used up. The view is
  // valid until the next call.
  std::string_view Next();

 private:
  // Keeps the unread bytes, moved to the front, and appends what the next read gives.
  void Refill();
  static const char* FindLineEnd(const char* p);

  int fd_;
  std::uint64_t fileSize_;
  std::string routine_;
  std::string path_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;     // usable bytes; the padding lies beyond
  std::uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
  char* pos_ = nullptr;
  char* end_ = nullptr;  // end of the data read; holds a sentinel line end
  bool eof_ = false;
};
