#include "line_reader.h"

#include "sbase/cell_store.h"

std::string_view LineReader::Next() {
  const char* start = pos_;
  const char* stop = FindLineEnd(start);  // the line end after the data stops it at the latest
  if (stop >= end_) {
    pos_ = end_;
    return {start, static_cast<std::size_t>(end_ - start)};
  }
  pos_ = stop + 1;
  if (*stop == '\r' && pos_ != end_ && *pos_ == '\n') ++pos_;
  return {start, static_cast<std::size_t>(stop - start)};
}
