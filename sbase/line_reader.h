#pragma once
// The load's input: the whole base file in one buffer, split into lines in place. A line ends
// at CR LF, LF or CR; the reader hands out views into the buffer, so no line is copied until
// its cell is stored.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Bytes kept readable after the data, so the line scan may load 16 bytes at a time.
inline constexpr std::size_t LineScanPadding = 64;

struct FileBytes {
  std::unique_ptr<char[]> Data;  // Size bytes, then LineScanPadding zero bytes
  std::size_t Size = 0;
};

// Reads an open file whole: one fstat for the size, then reads until the end (a file that grew
// meanwhile is read to its new end). A failing fstat or read raises IoError(routine, path).
FileBytes ReadWholeFile(int fd, const std::string& routine, const std::string& path);

class LineReader {
 public:
  // Splits [begin, end). end[0] is overwritten with a sentinel, and LineScanPadding bytes from
  // end must lie inside the same buffer.
  LineReader(char* begin, char* end) : pos_(begin), end_(end) { *end = '\n'; }

  bool AtEnd() const { return pos_ == end_; }
  std::uint64_t BytesLeft() const { return static_cast<std::uint64_t>(end_ - pos_); }

  // The next line without its line end; an empty line once the data is used up.
  std::string_view Next() {
    if (pos_ == end_) return {};
    const char* start = pos_;
    const char* stop = FindLineEnd(start);
    if (stop >= end_) {
      pos_ = end_;
      return {start, static_cast<std::size_t>(end_ - start)};
    }
    pos_ = stop + 1;
    if (*stop == '\r' && pos_ != end_ && *pos_ == '\n') ++pos_;
    return {start, static_cast<std::size_t>(stop - start)};
  }

 private:
  // First CR or LF from p on; the sentinel at end_ stops the scan.
  static const char* FindLineEnd(const char* p) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (;; p += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const int mask =
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
      if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#else
    while (*p != '\n' && *p != '\r') ++p;
    return p;
#endif
  }

  const char* pos_;
  const char* end_;
};
