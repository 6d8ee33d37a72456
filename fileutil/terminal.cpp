#include "fileutil/terminal.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace {

// The mode to give back from a signal handler, which can reach nothing but static storage.
struct EchoRestore {
  volatile std::sig_atomic_t Armed = 0;
  termios Mode{};
  struct sigaction Previous[3]{};
};
EchoRestore echoRestore;
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only async-signal-safe calls: the mode set back, the signal's former action restored and
// raised again, which ends the process once this handler returns.
void RestoreEchoAndRaise(int signal) {
  if (echoRestore.Armed) ::tcsetattr(STDIN_FILENO, TCSANOW, &echoRestore.Mode);
  for (int i = 0; i < 3; ++i)
    if (EndingSignals[i] == signal) ::sigaction(signal, &echoRestore.Previous[i], nullptr);
  ::raise(signal);
}

}  // namespace

EchoOffGuard::EchoOffGuard() {
  if (::isatty(STDIN_FILENO) != 1 || echoRestore.Armed) return;
  if (::tcgetattr(STDIN_FILENO, &echoRestore.Mode) != 0) return;
  struct sigaction action {};
  action.sa_handler = RestoreEchoAndRaise;
  ::sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) {
    ::sigaction(EndingSignals[i], nullptr, &echoRestore.Previous[i]);
    // An ignored signal (SIGHUP under nohup) stays ignored.
    if (echoRestore.Previous[i].sa_handler != SIG_IGN)
      ::sigaction(EndingSignals[i], &action, nullptr);
  }
  echoRestore.Armed = 1;
  termios quiet = echoRestore.Mode;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  active_ = true;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
}

EchoOffGuard::~EchoOffGuard() {
  if (!active_) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &echoRestore.Mode);
  echoRestore.Armed = 0;
  for (int i = 0; i < 3; ++i) ::sigaction(EndingSignals[i], &echoRestore.Previous[i], nullptr);
}

void RestoreTerminalEcho() {
  if (echoRestore.Armed) ::tcsetattr(STDIN_FILENO, TCSANOW, &echoRestore.Mode);
}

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
