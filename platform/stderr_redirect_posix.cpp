// Standard error captured on POSIX: descriptor 2 (and 1) duplicated from the writing end of a
// pipe; a thread polls the reading end and a second pipe, closed to tell it that the capture is
// over.
#include "platform/stderr_redirect.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

namespace platform {

namespace {

// A descriptor closed with its owner.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() { Reset(); }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Reads the pipe into receive as it is written, until every writer is gone (its end of the pipe
// closed) or the stop pipe is closed; then what is left in the pipe, and ends.
void ReadPipe(Descriptor pipe, Descriptor stop, const StderrRedirect::Receiver& receive) {
  char buffer[16384];
  const auto drain = [&] {
    for (;;) {
      const ssize_t n = ::read(pipe.Get(), buffer, sizeof buffer);
      if (n > 0) {
        receive(buffer, static_cast<std::size_t>(n));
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

// A copy of descriptor fd above the standard ones, closed at an exec.
Descriptor Saved(int fd) { return Descriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

}  // namespace

struct StderrRedirect::State {
  Receiver Receive;
  Descriptor SavedErr;  // descriptor 2 as it was
  Descriptor SavedOut;  // descriptor 1 as it was, when it is captured too
  Descriptor StopWrite;  // closed to tell the reading thread that no writer is left
  std::thread Reader;
};

StderrRedirect::StderrRedirect(bool stdoutToo, Receiver receive)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.Receive = std::move(receive);
  int pipeFds[2], stopFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return;
  Descriptor readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  if (::pipe2(stopFds, O_CLOEXEC) != 0) return;
  Descriptor stopRead(stopFds[0]);
  s.StopWrite = Descriptor(stopFds[1]);
  if (::fcntl(readEnd.Get(), F_SETFL, O_NONBLOCK) != 0) return;
  // The thread takes no signal meant for the program (Ctrl+C ends it as before).
  sigset_t all, previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    s.Reader = std::thread(ReadPipe, std::move(readEnd), std::move(stopRead), std::cref(s.Receive));
  } catch (const std::system_error&) {
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!s.Reader.joinable()) {
    s.StopWrite.Reset();
    return;
  }
  std::fflush(stderr);
  s.SavedErr = Saved(STDERR_FILENO);
  // From here descriptor 2 (and 1) hold the pipe's only writing ends.
  if (!s.SavedErr.Valid() || ::dup2(writeEnd.Get(), STDERR_FILENO) < 0) {
    s.SavedErr.Reset();
    return;
  }
  if (stdoutToo) {
    std::fflush(stdout);
    s.SavedOut = Saved(STDOUT_FILENO);
    if (s.SavedOut.Valid() && ::dup2(writeEnd.Get(), STDOUT_FILENO) < 0) s.SavedOut.Reset();
  }
}

StderrRedirect::~StderrRedirect() { Restore(); }

bool StderrRedirect::Active() const { return state_->SavedErr.Valid(); }

void StderrRedirect::Restore() {
  State& s = *state_;
  if (s.SavedOut.Valid()) {
    std::fflush(stdout);
    ::dup2(s.SavedOut.Get(), STDOUT_FILENO);
    s.SavedOut.Reset();
  }
  if (s.SavedErr.Valid()) {
    std::fflush(stderr);
    ::dup2(s.SavedErr.Get(), STDERR_FILENO);
    s.SavedErr.Reset();
  }
  s.StopWrite.Reset();
  if (s.Reader.joinable()) s.Reader.join();
}

}  // namespace platform
