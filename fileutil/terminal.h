#pragma once
// The little the utilities need from the console: whether a stream is a terminal, the ANSI
// codes for red text and for keeping the cursor in place, a "key waiting" poll, and raw mode
// for reading single keys.
#include <string_view>
#include <termios.h>

bool StdoutIsTerminal();
bool StdinIsTerminal();

// Written only when standard output is a terminal; redirected output stays plain text.
inline constexpr std::string_view AnsiRed = "\x1b[31m";
inline constexpr std::string_view AnsiDefaultColour = "\x1b[39m";  // foreground only
inline constexpr std::string_view AnsiSaveCursor = "\x1b" "7";
inline constexpr std::string_view AnsiRestoreCursor = "\x1b" "8";

// Drops the keys typed so far on a terminal's standard input; nothing otherwise.
void DiscardTypedKeys();

// True when a byte can be read from fd within timeoutMs milliseconds (0 = just look).
bool InputWithin(int fd, int timeoutMs);
// True when a key press is waiting on standard input.
bool KeyWaiting();

// While it lives, the keys typed at a terminal on standard input are not echoed (the rest of
// its mode unchanged), so that they do not land in the program's output. The former mode comes
// back at its end, and also when SIGINT, SIGTERM or SIGHUP ends the process: the signal then
// ends it as it would have without the guard. One at a time; nothing for a non-terminal.
class EchoOffGuard {
 public:
  EchoOffGuard();
  EchoOffGuard(const EchoOffGuard&) = delete;
  EchoOffGuard& operator=(const EchoOffGuard&) = delete;
  ~EchoOffGuard();

 private:
  bool active_ = false;
};

// Gives the terminal at once the mode that the active EchoOffGuard found: for a process that
// ends without unwinding (std::_Exit from another thread). Nothing when no guard is active.
void RestoreTerminalEcho();

// Puts a terminal into raw mode (no line editing, no echo, no signals from keys, Enter as 13)
// and gives it back its former mode on every way out. Does nothing for a non-terminal.
class RawModeGuard {
 public:
  explicit RawModeGuard(int fd);
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;
  ~RawModeGuard();

 private:
  int fd_;
  bool active_ = false;
  termios saved_{};
};
