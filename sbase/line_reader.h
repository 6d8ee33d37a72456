#pragma once
// The lines of a base file as a load reads them. The file is read in chunks into one block of
// the handle's cell store, which keeps every byte where it landed: lines are handed out as views
// into the block, and the cells then keep referring to them. Each chunk is split into lines
// right after it is read, while it is still in the cache. A line ends at CR LF, LF or CR; the
// data ends at the file's end or at its first 0x1A.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "sbase/cell_store.h"

// Bytes asked for per read. The fuzz build makes it tiny so that every input crosses many read
// boundaries.
#ifdef SBASE_LINE_READ_CHUNK
inline constexpr std::size_t LineReadChunk = SBASE_LINE_READ_CHUNK;
#else
inline constexpr std::size_t LineReadChunk = std::size_t{256} << 10;
#endif

class LineReader {
 public:
  // Reads file, whose size was fileSize when it was opened, into new blocks of store (one,
  // unless the file grows while it is read). A failing read raises IoError(routine, path).
  LineReader(platform::File& file, std::uint64_t fileSize, CellStore& store, std::string routine,
             std::string path);

  // True when the data holds no line at all: no bytes, or 0x1A first.
  bool Empty();
  // Bytes of the file after the lines read so far (up to 0x1A, once that has been seen).
  std::uint64_t BytesLeft() const;
  // The next line without its line end; once the data is used up, an empty line (whose first
  // byte is a line end, so that a cell may refer to it) that Missing tells apart.
  std::string_view Next();
  // True when line is what Next gave once the data was used up: no line of the file.
  bool Missing(std::string_view line) const { return line.data() == end_; }
  // True once a 0x1A has been read that is not the file's last byte: bytes follow the end of
  // the data.
  bool BytesAfterEndMark() const { return bytesAfterMark_; }

 private:
  // Appends the next chunk of the file; false at its end. The scan for line ends goes on from
  // rescan, the first byte not yet known to be none: each byte is looked at once, however
  // many chunks a line spans.
  bool ReadMore(const char* rescan);
  // The line ends of the 64-byte block that holds from, from there on.
  void ScanFrom(const char* from);

  platform::File& file_;
  std::uint64_t fileSize_;
  CellStore& store_;
  std::string routine_;
  std::string path_;
  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  char* pos_ = nullptr;
  char* end_ = nullptr;  // the end of the bytes read, where a line end stands guard
  bool eof_ = false;
  bool bytesAfterMark_ = false;
  // The line ends ahead: a 64-byte block (counted from data_) and its bits from pos_ on, so
  // that a chunk is split into lines a block at a time rather than a line at a time.
  const char* block_ = nullptr;
  std::uint64_t bits_ = 0;
};
