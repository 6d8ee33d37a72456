#include "sbase/line_reader.h"

#include <algorithm>
#include <cstring>

#include "fileutil/io_error.h"

namespace {
constexpr char EndOfFileMark = 0x1A;
}  // namespace

LineReader::LineReader(platform::File& file, std::uint64_t fileSize, CellStore& store,
                       std::string routine, std::string path)
    : file_(file), fileSize_(fileSize), store_(store), routine_(std::move(routine)),
      path_(std::move(path)) {
  // One byte more than the file holds, so that its end is seen without growing.
  capacity_ = static_cast<std::size_t>(fileSize) + 1;
  data_ = store_.AddBlock(capacity_);
  pos_ = end_ = data_;
  *end_ = '\n';
  ScanFrom(pos_);
}

void LineReader::ScanFrom(const char* from) {
  const auto offset = static_cast<std::size_t>(from - data_);
  block_ = data_ + (offset & ~std::size_t{63});
  bits_ = LineEndBits(block_) & (~std::uint64_t{0} << (offset & 63));
}

bool LineReader::ReadMore(const char* rescan) {
  if (eof_) return false;
  const auto rescanOffset = static_cast<std::size_t>(rescan - data_);
  if (end_ == data_ + capacity_) {
    // The file grew while it was read. The new block takes a copy; the old one stays, for the
    // cells that already refer to it.
    const std::size_t used = static_cast<std::size_t>(end_ - data_);
    const std::size_t read = static_cast<std::size_t>(pos_ - data_);
    capacity_ *= 2;
    char* grown = store_.AddBlock(capacity_);
    std::memcpy(grown, data_, used);
    data_ = grown;
    pos_ = data_ + read;
    end_ = data_ + used;
  }
  const std::size_t room = static_cast<std::size_t>(data_ + capacity_ - end_);
  const std::int64_t n = file_.Read(end_, std::min(room, LineReadChunk));
  if (n < 0) throw IoError(routine_, path_, platform::LastError());
  if (n == 0) {
    eof_ = true;
    *end_ = '\n';
    return false;
  }
  if (char* mark = static_cast<char*>(std::memchr(end_, EndOfFileMark, static_cast<std::size_t>(n)))) {
    bytesAfterMark_ = mark + 1 < end_ + n ||
                      static_cast<std::uint64_t>(end_ + n - data_) < fileSize_;
    end_ = mark;  // the reader takes 0x1A for the end of the file
    eof_ = true;
  } else {
    end_ += n;
  }
  *end_ = '\n';
  ScanFrom(data_ + rescanOffset);  // the new bytes replace the guard the last scan saw
  return true;
}

bool LineReader::Empty() {
  while (pos_ == end_ && !eof_) ReadMore(end_);
  return pos_ == end_;
}

std::uint64_t LineReader::BytesLeft() const {
  const auto consumed = static_cast<std::uint64_t>(pos_ - data_);
  if (eof_) return static_cast<std::uint64_t>(end_ - pos_);
  return std::max(fileSize_, static_cast<std::uint64_t>(end_ - data_)) - consumed;
}

std::string_view LineReader::Next() {
  for (;;) {
    // The guard at end_ stops this at the latest.
    while (bits_ == 0) {
      block_ += 64;
      bits_ = LineEndBits(block_);
    }
    const char* stop = block_ + __builtin_ctzll(bits_);
    // A line is complete when its end lies inside the data, and a CR is not the last byte read
    // (its LF may follow in the next read).
    const bool complete = stop < end_ && !(*stop == '\r' && stop + 1 == end_ && !eof_);
    // Up to stop (the guard, or a CR whose LF may follow) the line holds no line end.
    if (!complete && ReadMore(stop)) continue;
    char* start = pos_;
    if (stop >= end_) {
      pos_ = end_;
      return {start, static_cast<std::size_t>(end_ - start)};
    }
    pos_ = const_cast<char*>(stop) + 1;
    if (*stop == '\r' && pos_ != end_ && *pos_ == '\n') ++pos_;
    if (pos_ - block_ < 64)
      bits_ &= ~std::uint64_t{0} << (pos_ - block_);
    else
      ScanFrom(pos_);
    return {start, static_cast<std::size_t>(stop - start)};
  }
}
