// The console on Windows: text goes to it through WriteConsoleW (the program's text is UTF-8,
// which a console shows whole only through its UTF-16 call), and comes from it through
// ReadConsoleW. Redirected streams carry bytes; standard output and error there get CR LF line
// ends, as Windows text files have them (a CR LF written whole stays one).
#include "platform/console.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/wide_text.h"

namespace platform {

namespace {

HANDLE StandardHandle(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input:
      return ::GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::Output:
      return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::Error:
      return ::GetStdHandle(STD_ERROR_HANDLE);
  }
  return INVALID_HANDLE_VALUE;
}

bool ConsoleMode(HANDLE handle, DWORD& mode) { return ::GetConsoleMode(handle, &mode) != 0; }

// What is left of a stream's text between writes: the start of a UTF-8 character cut by the
// end of a write (console), or a CR that ended the last write (redirected).
struct StreamCarry {
  std::string PartialCharacter;
  bool EndedWithCr = false;
};
std::array<StreamCarry, 3> carries;

// How many bytes at the end of text are the start of a UTF-8 character that is not whole yet.
std::size_t CutCharacterBytes(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

bool WriteToConsole(HANDLE console, StreamCarry& carry, const char* data, std::size_t size) {
  std::string text = std::move(carry.PartialCharacter);
  carry.PartialCharacter.clear();
  text.append(data, size);
  const std::size_t cut = CutCharacterBytes(text);
  carry.PartialCharacter = text.substr(text.size() - cut);
  text.resize(text.size() - cut);
  const std::wstring wide = WideFromUtf8(text);
  for (std::size_t done = 0; done < wide.size();) {
    DWORD written = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16384));
    if (!::WriteConsoleW(console, wide.data() + done, ask, &written, nullptr)) return false;
    done += written;
  }
  return true;
}

bool WriteBytes(HANDLE handle, const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    DWORD written = 0;
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size - done, 1 << 20));
    if (!::WriteFile(handle, data + done, ask, &written, nullptr)) return false;
    if (written == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    done += written;
  }
  return true;
}

// Lone LFs become CR LF.
bool WriteWithCrLf(HANDLE handle, StreamCarry& carry, const char* data, std::size_t size) {
  std::string text;
  text.reserve(size + size / 16);
  bool afterCr = carry.EndedWithCr;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n' && !afterCr) text += '\r';
    text += data[i];
    afterCr = data[i] == '\r';
  }
  carry.EndedWithCr = afterCr;
  return WriteBytes(handle, text.data(), text.size());
}

// Text read from the console, as UTF-8, not yet handed out.
std::string consoleInput;

// The console input mode to give back from the control handler.
volatile LONG echoArmed = 0;
DWORD echoSavedMode = 0;

// Runs in a thread of its own when Ctrl+C, Ctrl+Break or the window's close ends the run: the
// echo comes back, and the default handler then ends the process as before.
BOOL WINAPI RestoreEchoOnInterrupt(DWORD) {
  if (echoArmed) ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), echoSavedMode);
  return FALSE;
}

// A stream buffer that hands what it holds to WriteStandard.
class StandardStreamBuffer : public std::streambuf {
 public:
  explicit StandardStreamBuffer(StandardStream stream) : stream_(stream) { setp(buffer_, buffer_ + sizeof buffer_); }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_, buffer_ + sizeof buffer_);
    return n == 0 || WriteStandard(stream_, buffer_, n) >= 0 ? 0 : -1;
  }

 private:
  StandardStream stream_;
  char buffer_[4096];
};

WORD savedAttributes = 0;
bool attributesSaved = false;
COORD savedCursor{};

}  // namespace

bool IsTerminal(StandardStream stream) {
  DWORD mode = 0;
  return ConsoleMode(StandardHandle(stream), mode);
}

std::int64_t ReadStandardInput(void* buffer, std::size_t size) {
  const HANDLE input = StandardHandle(StandardStream::Input);
  DWORD mode = 0;
  if (ConsoleMode(input, mode)) {
    if (consoleInput.empty()) {
      wchar_t wide[4096];
      DWORD got = 0;
      if (!::ReadConsoleW(input, wide, 4096, &got, nullptr)) return -1;
      // Ctrl+Z at the start of a line ends the input, as it ends a typed file.
      if (got > 0 && wide[0] == 0x1A) return 0;
      consoleInput = Utf8FromWide(std::wstring_view(wide, got));
      if (consoleInput.empty()) return 0;
    }
    const std::size_t n = std::min(size, consoleInput.size());
    consoleInput.copy(static_cast<char*>(buffer), n);
    consoleInput.erase(0, n);
    return static_cast<std::int64_t>(n);
  }
  DWORD got = 0;
  const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
  if (::ReadFile(input, buffer, ask, &got, nullptr)) return got;
  if (::GetLastError() == ERROR_BROKEN_PIPE) return 0;
  return -1;
}

std::int64_t WriteStandard(StandardStream stream, const void* data, std::size_t size) {
  const HANDLE handle = StandardHandle(stream);
  StreamCarry& carry = carries[static_cast<int>(stream)];
  const char* bytes = static_cast<const char*>(data);
  DWORD mode = 0;
  const bool written = ConsoleMode(handle, mode) ? WriteToConsole(handle, carry, bytes, size)
                                                 : WriteWithCrLf(handle, carry, bytes, size);
  return written ? static_cast<std::int64_t>(size) : -1;
}

std::int64_t WriteStandardCopy(File& copy, const void* data, std::size_t size) {
  // File's own write gives a console the text through WriteConsoleW.
  if (copy.IsTerminal()) return copy.Write(data, size);
  const char* bytes = static_cast<const char*>(data);
  std::string text;
  text.reserve(size + size / 16);
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) text += '\r';
    text += bytes[i];
  }
  for (std::size_t done = 0; done < text.size();) {
    const std::int64_t n = copy.Write(text.data() + done, text.size() - done);
    if (n < 0) return -1;
    if (n == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(size);
}

void WriteLineBytes(StandardStream stream, std::string_view line) {
  std::fflush(stream == StandardStream::Error ? stderr : stdout);
  const HANDLE handle = StandardHandle(stream);
  WriteBytes(handle, line.data(), line.size());
  WriteBytes(handle, "\r\n", 2);
}

void RouteTextStreams() {
  static StandardStreamBuffer output(StandardStream::Output), error(StandardStream::Error);
  std::cout.flush();
  std::cerr.flush();
  std::cout.rdbuf(&output);
  std::cerr.rdbuf(&error);
  std::cerr.setf(std::ios::unitbuf);  // each message at once, as before
}

bool OwnsConsoleWindow() {
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

void DiscardTypedKeys() {
  const HANDLE input = StandardHandle(StandardStream::Input);
  DWORD mode = 0;
  if (ConsoleMode(input, mode)) ::FlushConsoleInputBuffer(input);
}

EchoOffGuard::EchoOffGuard() {
  const HANDLE input = StandardHandle(StandardStream::Input);
  if (echoArmed || !ConsoleMode(input, echoSavedMode)) return;
  ::SetConsoleCtrlHandler(RestoreEchoOnInterrupt, TRUE);
  echoArmed = 1;
  active_ = true;
  ::SetConsoleMode(input, echoSavedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
}

EchoOffGuard::~EchoOffGuard() {
  if (!active_) return;
  ::SetConsoleMode(StandardHandle(StandardStream::Input), echoSavedMode);
  echoArmed = 0;
  ::SetConsoleCtrlHandler(RestoreEchoOnInterrupt, FALSE);
}

void RestoreTerminalEcho() {
  if (echoArmed) ::SetConsoleMode(StandardHandle(StandardStream::Input), echoSavedMode);
}

struct RawModeGuard::Saved {
  DWORD Mode = 0;
};

RawModeGuard::RawModeGuard() {
  const HANDLE input = StandardHandle(StandardStream::Input);
  DWORD mode = 0;
  if (!ConsoleMode(input, mode)) return;
  // Ctrl+C arrives as key 3, Enter as 13, nothing is echoed.
  const DWORD raw = mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
  if (::SetConsoleMode(input, raw)) saved_ = std::make_unique<Saved>(Saved{mode});
}

RawModeGuard::~RawModeGuard() {
  if (saved_) ::SetConsoleMode(StandardHandle(StandardStream::Input), saved_->Mode);
}

void SetOutputColour(TextColour colour) {
  std::cout.flush();
  const HANDLE output = StandardHandle(StandardStream::Output);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(output, &info)) return;
  if (!attributesSaved) {
    savedAttributes = info.wAttributes;
    attributesSaved = true;
  }
  const WORD red = static_cast<WORD>((savedAttributes & ~0x0F) | FOREGROUND_RED | FOREGROUND_INTENSITY);
  ::SetConsoleTextAttribute(output, colour == TextColour::Red ? red : savedAttributes);
}

void SaveOutputCursor() {
  std::cout.flush();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(StandardHandle(StandardStream::Output), &info))
    savedCursor = info.dwCursorPosition;
}

void RestoreOutputCursor() {
  std::cout.flush();
  ::SetConsoleCursorPosition(StandardHandle(StandardStream::Output), savedCursor);
}

}  // namespace platform
