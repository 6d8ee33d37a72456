// The rows of each category of a base file, counted by reading it through once with a small
// buffer and keeping nothing: a check of a saved base that costs no second copy of it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fileutil/io_error.h"
#include "platform/file.h"
#include "sbase/SBase2.h"
#include "sbase/base_walker.h"
#include "sbase/cell_store.h"


namespace {

constexpr const char* OpName = "CountBaseRows";

// The lines of a file through one reused buffer; the same line ends and 0x1A as a load.
class StreamedLines {
 public:
  StreamedLines(platform::File& file, const std::string& path)
      : file_(file), path_(path), buffer_(1 << 20) {}

  // The next line; once the data is used up, an empty line that Missing tells apart.
  std::string_view Next() {
    // Up to scanFrom the line holds no line end: a line across many reads is scanned once.
    for (std::size_t scanFrom = pos_;;) {
      const char* begin = data_.data();
      const std::size_t end =
          static_cast<std::size_t>(FindLineEndBefore(begin + scanFrom, begin + data_.size()) - begin);
      // A CR as the last byte read may have its LF in the next read.
      const bool complete = end < data_.size() && !(data_[end] == '\r' && end + 1 == data_.size() && !eof_);
      if (!complete) {
        const std::size_t dropped = pos_;
        if (Refill()) {
          scanFrom = end - dropped;
          continue;
        }
      }
      if (pos_ == data_.size() && end == data_.size()) return {};
      const std::string_view line = std::string_view(data_).substr(pos_, end - pos_);
      pos_ = std::min(end + 1, data_.size());
      if (end < data_.size() && data_[end] == '\r' && pos_ < data_.size() && data_[pos_] == '\n')
        ++pos_;
      return line;
    }
  }

  // A line of the file always points into the buffer.
  bool Missing(std::string_view line) const { return line.data() == nullptr; }

 private:
  // Keeps the unread bytes and appends the next read, or learns that the data has ended: either
  // way the caller looks at the unread bytes again (they have moved, and a CR that ends them is
  // now a whole line end). False once the end was known before.
  bool Refill() {
    if (eof_) return false;
    data_.erase(0, pos_);
    pos_ = 0;
    const std::int64_t n = file_.Read(buffer_.data(), buffer_.size());
    if (n < 0) throw IoError(OpName, path_, platform::LastError());
    if (n == 0) {
      eof_ = true;
      return true;
    }
    const char* begin = buffer_.data();
    const char* mark = static_cast<const char*>(std::memchr(begin, 0x1A, static_cast<std::size_t>(n)));
    data_.append(begin, mark ? mark : begin + n);
    if (mark) eof_ = true;
    return true;
  }

  platform::File& file_;
  std::string path_;
  std::vector<char> buffer_;
  std::string data_;
  std::size_t pos_ = 0;
  bool eof_ = false;
};

// The walk's steps for a count: a row counts once its ID line is there and whole; everything
// else the walk reads is passed over.
class CountSteps {
 public:
  CountSteps(std::vector<CatRowCount>& counts, std::string& problem)
      : counts_(counts), problem_(problem) {}

  bool Fail(const BaseFault& fault) {
    switch (fault.What) {
      case BaseFault::Empty:
        problem_ = "the file is empty";
        break;
      case BaseFault::NoCategoriesKey:
      case BaseFault::BadCategories:
        problem_ = "no category count on its first line";
        break;
      case BaseFault::BadRowId: {
        CatRowCount& count = counts_.back();
        const std::int64_t rows = count.Rows;
        count.Rows = static_cast<std::int64_t>(fault.Row) - 1;
        problem_ = "category " + count.CatName + " ends at row " + std::to_string(count.Rows) +
                   " of " + std::to_string(rows);
        break;
      }
      default:
        problem_ = "category " + std::to_string(category_) + " has no complete key lines";
    }
    return false;
  }

  bool Categories(std::int32_t) { return true; }
  void StartCategory(std::int32_t index) { category_ = index; }
  bool Cols(const CategoryHead&, std::string_view) { return true; }

  bool Head(const CategoryHead& head, std::string_view) {
    // A saved base never holds a negative last ID.
    if (head.LastId < 0) return Fail({BaseFault::BadLastId, {}});
    counts_.push_back({head.Name, head.Rows});
    return true;
  }

  bool HeaderCell(std::size_t, std::string_view, bool) { return true; }
  void Cell(std::size_t, std::size_t, std::string_view) {}

 private:
  std::vector<CatRowCount>& counts_;
  std::string& problem_;
  std::int32_t category_ = 0;
};

}  // namespace

bool CountBaseRows(const std::string& FileName, std::vector<CatRowCount>& Counts,
                   std::string& Problem) {
  Counts.clear();
  platform::File file = platform::File::Open(FileName, platform::File::Mode::Read, platform::File::Share::All);
  if (!file.Valid()) {
    Problem = FileName + ": " + platform::ErrorText(file.OpenError());
    return false;
  }
  StreamedLines lines(file, FileName);
  CountSteps steps(Counts, Problem);
  return WalkBase(lines, steps);
}
