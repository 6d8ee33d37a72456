#include "line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fileutil/io_error.h"

namespace {
// Readable bytes after the data, so the line scan may load 16 bytes at a time.
constexpr std::size_t ScanPadding = 32;
constexpr char EndOfFileMark = 0x1A;
}  // namespace

LineReader::LineReader(int fd, std::uint64_t fileSize, const std::string& routine,
                       const std::string& path)
    : fd_(fd), fileSize_(fileSize), routine_(routine), path_(path) {
  // A small file gets a buffer of its own size (plus one byte to see its end in one read).
  capacity_ = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize + 1, LineReadChunk));
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity_ + ScanPadding);
  std::memset(buffer_.get() + capacity_, 0, ScanPadding);
  pos_ = end_ = buffer_.get();
  Refill();
}

std::uint64_t LineReader::BytesLeft() const {
  if (eof_) return static_cast<std::uint64_t>(end_ - pos_);
  const std::uint64_t consumed = bufferStart_ + static_cast<std::uint64_t>(pos_ - buffer_.get());
  const std::uint64_t known =
      std::max(fileSize_, bufferStart_ + static_cast<std::uint64_t>(end_ - buffer_.get()));
  return known - consumed;
}

void LineReader::Refill() {
  char* base = buffer_.get();
  const std::size_t keep = static_cast<std::size_t>(end_ - pos_);
  bufferStart_ += static_cast<std::uint64_t>(pos_ - base);
  const bool moreExpected = bufferStart_ + keep < fileSize_;
  if (keep == capacity_ || (keep > capacity_ / 2 && moreExpected)) {
    // A long line: grow, so that each read adds at least as much as the line already holds.
    const std::size_t bigger = std::max(capacity_ * 2, LineReadChunk);
    auto grown = std::make_unique_for_overwrite<char[]>(bigger + ScanPadding);
    std::memcpy(grown.get(), pos_, keep);
    std::memset(grown.get() + bigger, 0, ScanPadding);
    buffer_ = std::move(grown);
    capacity_ = bigger;
    base = buffer_.get();
  } else if (pos_ != base) {
    std::memmove(base, pos_, keep);
  }
  pos_ = base;
  end_ = base + keep;
  for (;;) {
    const ssize_t n = ::read(fd_, end_, capacity_ - keep);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError(routine_, path_, errno);
    }
    if (n == 0) {
      eof_ = true;
    } else if (char* mark = static_cast<char*>(std::memchr(end_, EndOfFileMark, static_cast<std::size_t>(n)))) {
      end_ = mark;  // the reader takes 0x1A for the end of the file
      eof_ = true;
    } else {
      end_ += n;
    }
    break;
  }
  *end_ = '\n';  // sentinel: stops the line scan at the end of the data
}

std::string_view LineReader::Next() {
  for (;;) {
    if (pos_ == end_) {
      if (eof_) return {};
      Refill();
      continue;
    }
    char* start = pos_;
    const char* stop = FindLineEnd(start);
    // A line is complete when its end lies inside the data, and a CR is not the last byte read
    // (its LF may follow in the next read).
    const bool inside = stop < end_ && !(*stop == '\r' && stop + 1 == end_);
    if (!inside && !eof_) {
      Refill();
      continue;
    }
    if (stop >= end_) {
      pos_ = end_;
      return {start, static_cast<std::size_t>(end_ - start)};
    }
    pos_ = const_cast<char*>(stop) + 1;
    if (*stop == '\r' && pos_ != end_ && *pos_ == '\n') ++pos_;
    return {start, static_cast<std::size_t>(stop - start)};
  }
}

// First CR or LF from p on; the sentinel at end_ stops the scan.
const char* LineReader::FindLineEnd(const char* p) {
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
