#pragma once
// A pipe for one-byte signals between a test and the child it forked (POSIX).
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

class SignalPipe {
 public:
  SignalPipe() {
    if (::pipe(fds_) != 0) throw std::runtime_error("pipe failed");
  }
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;
  ~SignalPipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void Send(char c = 'x') { (void)!::write(fds_[1], &c, 1); }
  // The next byte; 0 when none came within a minute (a child that died), so no test hangs.
  char Receive() {
    pollfd p{fds_[0], POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, 60000) == 1 && ::read(fds_[0], &c, 1) == 1) return c;
    return 0;
  }

 private:
  int fds_[2];
};
