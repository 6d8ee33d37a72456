/*
 * Collects redirected output in a Digest that the redirect's reading thread fills through Add. The
 * program's thread touches it meanwhile only through Progress, and takes the text in Finish once
 * the redirect is restored. Bytes gather in line_ until a line end, when EndLine trims, counts and
 * stores the line.
 */
#include "fileutil/stderr_capture.h"

#include <atomic>
#include <deque>
#include <string>
#include <vector>

// The lines written so far, as Finish gives them: bounded whatever is written.
class StderrCapture::Digest {
 public:
  explicit Digest(RunawayWatch watch) : watch_(std::move(watch)) {}

  // From the program's thread, while the reading thread adds.
  void Progress() { sinceProgress_.store(0, std::memory_order_relaxed); }

  void Add(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const char c = bytes[i];
      if (c == '\n') {
        EndLine();
      } else if (line_.size() < LineBytes) {
        line_ += c;
      } else if (c != ' ' && c != '\r') {
        // A line is marked cut only when something visible is lost.
        cut_ = true;  // blanks at the end of a line are dropped anyway
      }
    }
  }

  std::string Text() {
    watch_.MaxLines = 0;  // the writer is done: what is left is no loop
    // Takes in a last line that had no line end.
    EndLine();
    std::string text;
    const auto add = [&text](const std::string& part) {
      if (!text.empty()) text += "; ";
      text += part;
    };
    for (const std::string& line : first_) add(line);
    if (leftOut_ > 0) {
      std::string count(1, '(');
      count += std::to_string(leftOut_);
      count += leftOut_ == 1 ? " line left out)" : " lines left out)";
      add(count);
    }
    for (const std::string& line : last_) add(line);
    return text;
  }

 private:
  void EndLine() {
    while (!line_.empty() && (line_.back() == '\r' || line_.back() == ' ')) line_.pop_back();
    if (line_.empty()) {
      cut_ = false;
      return;
    }
    if (cut_) line_ += "...";
    // fetch_add gives the old count, hence the + 1: with MaxLines 3 the third non-empty line since
    // the last Progress triggers the call. runaway_ keeps it to one call, and OnRunaway must be
    // set whenever MaxLines is above 0.
    if (watch_.MaxLines > 0 && !runaway_ &&
        sinceProgress_.fetch_add(1, std::memory_order_relaxed) + 1 >= watch_.MaxLines) {
      runaway_ = true;
      watch_.OnRunaway(line_);
    }
    if (first_.size() < FirstLines) {
      first_.push_back(std::move(line_));
    } else {
      last_.push_back(std::move(line_));
      if (last_.size() > LastLines) {
        last_.pop_front();
        ++leftOut_;
      }
    }
    // A moved-from string has no specified content, so it is emptied before the next line.
    line_.clear();
    cut_ = false;
  }

  RunawayWatch watch_;
  // Atomic because two threads change it; relaxed order is enough, as it guards no other data.
  std::atomic<std::size_t> sinceProgress_{0};
  bool runaway_ = false;
  std::vector<std::string> first_;
  std::deque<std::string> last_;
  std::size_t leftOut_ = 0;
  std::string line_;
  bool cut_ = false;
};

StderrCapture::StderrCapture(AlsoStdout stdoutToo, RunawayWatch watch)
    : digest_(std::make_unique<Digest>(std::move(watch))),
      redirect_(stdoutToo == AlsoStdout::Yes,
                [digest = digest_.get()](const char* bytes, std::size_t count) {
                  digest->Add(bytes, count);
                }) {}

// Defined here, where Digest is complete, as unique_ptr needs to delete it.
StderrCapture::~StderrCapture() = default;

void StderrCapture::Progress() {
  if (digest_) digest_->Progress();
}

std::string StderrCapture::Finish() {
  // Must come first: Text changes the digest without a lock, so the reading thread has to be done
  // with it.
  redirect_.Restore();
  if (!digest_) return "";
  std::string text = digest_->Text();
  digest_.reset();
  return text;
}
