#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string_view>

namespace platform {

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

// Written only when standard output is a terminal; redirected output stays plain text.
constexpr std::string_view AnsiRed = "\x1b[31m";
constexpr std::string_view AnsiDefaultColour = "\x1b[39m";  // foreground only
constexpr std::string_view AnsiSaveCursor = "\x1b" "7";
constexpr std::string_view AnsiRestoreCursor = "\x1b" "8";

}  // namespace

bool IsTerminal(StandardStream stream) { return ::isatty(static_cast<int>(stream)) == 1; }

std::int64_t ReadStandardInput(void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::int64_t WriteStandard(StandardStream stream, const void* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::write(static_cast<int>(stream), data, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::int64_t WriteStandardCopy(File& copy, const void* data, std::size_t size) {
  return copy.Write(data, size);
}

void WriteLineBytes(StandardStream stream, std::string_view line) {
  std::FILE* console = stream == StandardStream::Error ? stderr : stdout;
  std::fwrite(line.data(), 1, line.size(), console);
  std::fputc('\n', console);
  std::fflush(console);
}

void RouteTextStreams() {}

bool OwnsConsoleWindow() { return false; }

void DiscardTypedKeys() {
  if (IsTerminal(StandardStream::Input)) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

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

struct RawModeGuard::Saved {
  termios Mode{};
};

RawModeGuard::RawModeGuard() {
  termios saved{};
  if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  // Ctrl+C arrives as key 3 instead of killing the process in raw mode with the
  // terminal left unusable; output processing stays on so line ends still work.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) saved_ = std::make_unique<Saved>(Saved{saved});
}

RawModeGuard::~RawModeGuard() {
  if (saved_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_->Mode);
}

void SetOutputColour(TextColour colour) {
  std::cout << (colour == TextColour::Red ? AnsiRed : AnsiDefaultColour);
}

void SaveOutputCursor() { std::cout << AnsiSaveCursor; }

void RestoreOutputCursor() { std::cout << AnsiRestoreCursor; }

}  // namespace platform
