#include "terminal.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

bool StdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool StdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool InputWithin(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs);
    if (r > 0) return (p.revents & (POLLIN | POLLHUP)) != 0;
    if (r == 0 || errno != EINTR) return false;
  }
}

bool KeyWaiting() { return InputWithin(STDIN_FILENO, 0); }

RawModeGuard::RawModeGuard(int fd) : fd_(fd) {
  if (::isatty(fd_) != 1 || ::tcgetattr(fd_, &saved_) != 0) return;
  termios raw = saved_;
  // Ctrl+C arrives as key 3 instead of killing the process in raw mode with the
  // terminal left unusable; output processing stays on so line ends still work.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
}

RawModeGuard::~RawModeGuard() {
  if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
}

void DiscardTypedKeys() {
  if (StdinIsTerminal()) ::tcflush(STDIN_FILENO, TCIFLUSH);
}
