// The rows of each category of a base file, counted by reading it through once with a small
// buffer and keeping nothing: a check of a saved base that costs no second copy of it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "fileutil/io_error.h"
#include "fileutil/unique_fd.h"
#include "fileutil/whole_number.h"
#include "sbase/SBase2.h"
#include "sbase/line_reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr const char* OpName = "CountBaseRows";

// The first CR or LF in [p, end), or end: sixteen bytes at a time, a check reads every byte.
const char* FindCrOrLf(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (p != end && *p != '\r' && *p != '\n') ++p;
  return p;
}

// The lines of a file through one reused buffer; the same line ends and 0x1A as a load.
class StreamedLines {
 public:
  StreamedLines(int fd, const std::string& path) : fd_(fd), path_(path), buffer_(1 << 20) {}

  // The next line; false once the data is used up.
  bool Next(std::string_view& line) {
    for (;;) {
      const char* begin = data_.data();
      const std::size_t end =
          static_cast<std::size_t>(FindCrOrLf(begin + pos_, begin + data_.size()) - begin);
      // A CR as the last byte read may have its LF in the next read.
      const bool complete = end < data_.size() && !(data_[end] == '\r' && end + 1 == data_.size() && !eof_);
      if (!complete && Refill()) continue;
      if (pos_ == data_.size() && end == data_.size()) return false;
      line = std::string_view(data_).substr(pos_, end - pos_);
      pos_ = std::min(end + 1, data_.size());
      if (end < data_.size() && data_[end] == '\r' && pos_ < data_.size() && data_[pos_] == '\n')
        ++pos_;
      return true;
    }
  }

 private:
  // Keeps the unread bytes and appends the next read; false at the end of the data.
  bool Refill() {
    if (eof_) return false;
    data_.erase(0, pos_);
    pos_ = 0;
    for (;;) {
      const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw IoError(OpName, path_, errno);
      if (n == 0) {
        eof_ = true;
        return false;
      }
      const char* begin = buffer_.data();
      const char* mark = static_cast<const char*>(std::memchr(begin, 0x1A, static_cast<std::size_t>(n)));
      data_.append(begin, mark ? mark : begin + n);
      if (mark) eof_ = true;
      return true;
    }
  }

  int fd_;
  std::string path_;
  std::vector<char> buffer_;
  std::string data_;
  std::size_t pos_ = 0;
  bool eof_ = false;
};

bool KeyValue(StreamedLines& lines, std::string_view key, std::int32_t& value) {
  std::string_view line;
  if (!lines.Next(line) || !HasBaseKey(line, key)) return false;
  const auto number = ParseWholeNumber(line.substr(key.size()));
  if (!number || *number < 0) return false;
  value = *number;
  return true;
}

}  // namespace

bool CountBaseRows(const std::string& FileName, std::vector<CatRowCount>& Counts,
                   std::string& Problem) {
  Counts.clear();
  UniqueFd file(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.Valid()) {
    Problem = FileName + ": " + std::strerror(errno);
    return false;
  }
  StreamedLines lines(file.Get(), FileName);
  std::string_view line;
  if (!lines.Next(line)) {
    Problem = "the file is empty";
    return false;
  }
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);  // a UTF-8 byte-order mark
  constexpr std::string_view CategoriesKey = "CATEGORIES=";
  const auto categories =
      HasBaseKey(line, CategoriesKey) ? ParseWholeNumber(line.substr(CategoriesKey.size())) : std::nullopt;
  if (!categories || *categories < 0) {
    Problem = "no category count on its first line";
    return false;
  }
  for (std::int32_t i = 1; i <= *categories; ++i) {
    CatRowCount count;
    std::int32_t lastID = 0, cols = 0, rows = 0;
    if (!lines.Next(line) || !HasBaseKey(line, "NAME=") || !KeyValue(lines, "LASTID=", lastID) ||
        !KeyValue(lines, "COLS=", cols) || !KeyValue(lines, "ROWS=", rows)) {
      Problem = "category " + std::to_string(i) + " has no complete key lines";
      return false;
    }
    count.CatName = std::string(line.substr(5));
    // Line by line, header first: a row counts once its ID line is there and whole.
    for (std::int64_t r = 0; r <= rows; ++r) {
      for (std::int64_t c = 0; c <= cols; ++c) {
        const bool present = lines.Next(line);
        if (c == 0 && r > 0) {
          if (!present || !ParseWholeNumber(line)) {
            Counts.push_back(count);
            Problem = "category " + count.CatName + " ends at row " + std::to_string(count.Rows) +
                      " of " + std::to_string(rows);
            return false;
          }
          ++count.Rows;
        }
      }
    }
    Counts.push_back(count);
  }
  return true;
}
