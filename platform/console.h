#pragma once
// The standard streams and the terminal (the console on Windows): whether a stream is one, its
// bytes read and written, the echo of typed keys, single keys without Enter, red text and the
// cursor kept in place.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/file.h"

namespace platform {

enum class StandardStream { Input = 0, Output = 1, Error = 2 };

bool IsTerminal(StandardStream stream);

// The bytes moved, 0 at the end of input, or -1 with the error in LastError(); an interrupted
// call is repeated.
std::int64_t ReadStandardInput(void* buffer, std::size_t size);
std::int64_t WriteStandard(StandardStream stream, const void* data, std::size_t size);

// Text written to a copy of standard output or error (File::DuplicateStandard) as WriteStandard
// writes it to the stream itself: on Windows a console gets it through WriteConsoleW and
// anything else CR LF line ends (for text written in whole lines); on POSIX the bytes. The bytes
// of data written, or -1 with the error in LastError().
std::int64_t WriteStandardCopy(File& copy, const void* data, std::size_t size);

// A line of bytes and its line end, as they are (an engine's echo may hold bytes of a single-byte
// code page), to standard output or error through the C library's stream, so that it keeps its
// place among what was printed there; flushed at once, failures ignored. On Windows a console
// shows the bytes in its own code page (the OEM one), and a redirected stream gets CR LF.
void WriteLineBytes(StandardStream stream, std::string_view line);

// std::cout and std::cerr write their UTF-8 text as WriteStandard does: on Windows through
// WriteConsoleW to a console, with CR LF line ends when redirected; on POSIX they already write
// the bytes, and nothing changes. Call once at the start, before anything is printed.
void RouteTextStreams();

// True when this program is the only one attached to its console window, which then closes as
// the program ends: on Windows, a program started by a double-click (GetConsoleProcessList
// counts 1). Never on POSIX, where a terminal outlives the programs run in it.
bool OwnsConsoleWindow();

// Drops the keys typed so far at a terminal on standard input; nothing otherwise.
void DiscardTypedKeys();

// While it lives, the keys typed at a terminal on standard input are not echoed (the rest of
// its mode unchanged), so that they do not land in the program's output. The former mode comes
// back at its end, and also when the run is interrupted (SIGINT, SIGTERM or SIGHUP on POSIX;
// Ctrl+C, Ctrl+Break or the console window closed on Windows): the interruption then ends the
// process as it would have without the guard. One at a time; nothing for a non-terminal.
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

// Puts a terminal on standard input into raw mode (no line editing, no echo, no signals from
// keys, Enter as 13) and gives it back its former mode on every way out. Does nothing for a
// non-terminal.
class RawModeGuard {
 public:
  RawModeGuard();
  RawModeGuard(const RawModeGuard&) = delete;
  RawModeGuard& operator=(const RawModeGuard&) = delete;
  ~RawModeGuard();

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// Text colour of standard output, for a terminal only (the caller asks IsTerminal first); what
// the program wrote to std::cout before comes out before the change.
enum class TextColour { Red, Default };
void SetOutputColour(TextColour colour);

// The cursor position on standard output (a terminal): kept, and gone back to.
void SaveOutputCursor();
void RestoreOutputCursor();

}  // namespace platform
