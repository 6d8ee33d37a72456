#include "fileutil/stderr_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <deque>
#include <functional>
#include <system_error>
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
        cut_ = true;  // blanks at the end of a line are dropped anyway
      }
    }
  }

  std::string Text() {
    watch_.MaxLines = 0;  // the writer is done: what is left is no loop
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
    line_.clear();
    cut_ = false;
  }

  RunawayWatch watch_;
  std::atomic<std::size_t> sinceProgress_{0};
  bool runaway_ = false;
  std::vector<std::string> first_;
  std::deque<std::string> last_;
  std::size_t leftOut_ = 0;
  std::string line_;
  bool cut_ = false;
};

namespace {

// Reads the pipe into the digest as it is written, until every writer is gone (its end of the
// pipe closed) or the stop pipe is closed; then what is left in the pipe, and ends.
void ReadPipe(UniqueFd pipe, UniqueFd stop, StderrCapture::Digest& digest) {
  char buffer[16384];
  const auto drain = [&] {
    for (;;) {
      const ssize_t n = ::read(pipe.Get(), buffer, sizeof buffer);
      if (n > 0) {
        digest.Add(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      return n == 0;  // at its end; else nothing more for now
    }
  };
  pollfd waits[2] = {{pipe.Get(), POLLIN, 0}, {stop.Get(), POLLIN, 0}};
  for (;;) {
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (drain()) return;
    if (waits[1].revents != 0) break;
  }
  drain();
}

}  // namespace

StderrCapture::StderrCapture(AlsoStdout stdoutToo, RunawayWatch watch) {
  int pipeFds[2], stopFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
  UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  if (::pipe2(stopFds, O_CLOEXEC) != 0) return;
  UniqueFd stopRead(stopFds[0]);
  stopWrite_ = UniqueFd(stopFds[1]);
  if (::fcntl(readEnd.Get(), F_SETFL, O_NONBLOCK) != 0) return;
  digest_ = std::make_unique<Digest>(std::move(watch));
  // The thread takes no signal meant for the program (Ctrl+C ends it as before).
  sigset_t all, previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    reader_ = std::thread(ReadPipe, std::move(readEnd), std::move(stopRead), std::ref(*digest_));
  } catch (const std::system_error&) {
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!reader_.joinable()) {
    stopWrite_.Reset();
    digest_.reset();
    return;
  }
  std::fflush(stderr);
  saved_ = UniqueFd(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
  // From here descriptor 2 (and 1) hold the pipe's only writing ends.
  if (!saved_.Valid() || ::dup2(writeEnd.Get(), STDERR_FILENO) < 0) {
    saved_.Reset();
    return;
  }
  if (stdoutToo == AlsoStdout::Yes) {
    std::fflush(stdout);
    savedOut_ = UniqueFd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    if (savedOut_.Valid() && ::dup2(writeEnd.Get(), STDOUT_FILENO) < 0) savedOut_.Reset();
  }
}

StderrCapture::~StderrCapture() { Restore(); }

void StderrCapture::Restore() {
  if (savedOut_.Valid()) {
    std::fflush(stdout);
    ::dup2(savedOut_.Get(), STDOUT_FILENO);
    savedOut_.Reset();
  }
  if (saved_.Valid()) {
    std::fflush(stderr);
    ::dup2(saved_.Get(), STDERR_FILENO);
    saved_.Reset();
  }
  stopWrite_.Reset();
  if (reader_.joinable()) reader_.join();
}

void StderrCapture::Progress() {
  if (digest_) digest_->Progress();
}

std::string StderrCapture::Finish() {
  Restore();
  if (!digest_) return "";
  std::string text = digest_->Text();
  digest_.reset();
  return text;
}
