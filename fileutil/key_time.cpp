#include <algorithm>
#include <cerrno>
#include <ctime>
#include <exception>
#include <unistd.h>

#include "fileutil/code_page.h"
#include "fileutil/file_utils.h"
#include "fileutil/terminal.h"
#include "fileutil/utf8.h"

namespace {
constexpr int EscKey = 27;
// A lone Esc is told from the start of a sequence by the silence after it.
constexpr int SequenceGapMs = 50;
// Longest parameter run accepted in a sequence; beyond it the sequence is unknown.
constexpr int MaxSequenceBytes = 16;

// One byte from fd, or -1 at the end of input or on an error.
int ReadByte(int fd) {
  unsigned char c = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

// The next byte of a sequence if it comes soon enough, else -1.
int NextSequenceByte(int fd) {
  return InputWithin(fd, SequenceGapMs) ? ReadByte(fd) : -1;
}

int Extended(int code) { return 300 + code; }

// The cursor keys that ESC O and ESC [ both end with a letter: Up, Down, Right, Left, Home, End.
int CursorLetterKey(int final) {
  switch (final) {
    case 'A': return Extended(72);
    case 'B': return Extended(80);
    case 'C': return Extended(77);
    case 'D': return Extended(75);
    case 'H': return Extended(71);
    case 'F': return Extended(79);
    default: return EscKey;
  }
}

// ESC O <final>
int SS3Key(int final) {
  switch (final) {
    case 'P': return Extended(59);
    case 'Q': return Extended(60);
    case 'R': return Extended(61);
    case 'S': return Extended(62);
    default: return CursorLetterKey(final);
  }
}

// ESC [ <params> <final>
int CsiKey(const std::string& params, int final) {
  if (params.empty()) return CursorLetterKey(final);
  if (final != '~' || params.size() > 2 || params.find_first_not_of("0123456789") != std::string::npos) {
    return EscKey;
  }
  switch (std::stoi(params)) {
    case 1: case 7: return Extended(71);   // Home
    case 4: case 8: return Extended(79);   // End
    case 2: return Extended(82);           // Ins
    case 3: return Extended(83);           // Del
    case 5: return Extended(73);           // PgUp
    case 6: return Extended(81);           // PgDn
    case 11: return Extended(59);          // F1
    case 12: return Extended(60);
    case 13: return Extended(61);
    case 14: return Extended(62);
    case 15: return Extended(63);          // F5
    case 17: return Extended(64);          // F6
    case 18: return Extended(65);
    case 19: return Extended(66);
    case 20: return Extended(67);
    case 21: return Extended(68);          // F10
    case 23: return Extended(133);         // F11
    case 24: return Extended(134);         // F12
    default: return EscKey;
  }
}

// How many continuation bytes a UTF-8 lead byte announces; 0 for any other byte.
int Utf8ContinuationCount(int lead) {
  const std::size_t length = Utf8SequenceLength(static_cast<unsigned char>(lead));
  return length > 1 ? static_cast<int>(length) - 1 : 0;
}

// A UTF-8 terminal sends a letter such as a Cyrillic one as several bytes at once. They are read
// together, so that no part of the key is left for whoever reads the terminal next, and give the
// letter's code in the source code page ("?" when it lacks the letter). A lead byte that nothing
// follows is a key of its own, as on a single-byte terminal.
int DecodeUtf8Key(int fd, int lead) {
  const int count = Utf8ContinuationCount(lead);
  std::string bytes(1, static_cast<char>(lead));
  for (int i = 0; i < count; ++i) {
    const int c = NextSequenceByte(fd);
    if (c < 0) return i == 0 ? lead : '?';
    if (!IsUtf8Continuation(static_cast<unsigned char>(c))) return '?';
    bytes += static_cast<char>(c);
  }
  try {
    const std::string text = Utf8ToSource(bytes);
    return text.size() == 1 ? static_cast<unsigned char>(text[0]) : '?';
  } catch (const std::exception&) {
    return '?';  // no converter for the code page: a key wait never fails
  }
}

// Called after an Esc byte: decodes what follows it. Unknown sequences are read to their end
// so their tail does not come out as keys of its own, and give Esc.
int DecodeEscape(int fd) {
  const int intro = NextSequenceByte(fd);
  if (intro < 0) return EscKey;
  if (intro == 'O') {
    const int final = NextSequenceByte(fd);
    return final < 0 ? EscKey : SS3Key(final);
  }
  if (intro != '[') {  // Alt plus a key: the key is consumed with it, all of its bytes
    if (Utf8ContinuationCount(intro) > 0) DecodeUtf8Key(fd, intro);
    return EscKey;
  }
  std::string params;
  for (int count = 0; count < MaxSequenceBytes; ++count) {
    const int c = NextSequenceByte(fd);
    if (c < 0) return EscKey;
    if (c >= 0x40 && c <= 0x7E) {
      // The Linux console sends F1-F5 as ESC [ [ A..E: one more byte ends those.
      if (c == '[' && params.empty() && count == 0) {
        NextSequenceByte(fd);
        return EscKey;
      }
      return CsiKey(params, c);
    }
    params += static_cast<char>(c);
  }
  return EscKey;
}
}  // namespace

int ReadKeyCode() {
  if (!StdinIsTerminal()) return ReadByte(STDIN_FILENO);
  const RawModeGuard raw(STDIN_FILENO);
  const int c = ReadByte(STDIN_FILENO);
  if (c == EscKey) return DecodeEscape(STDIN_FILENO);
  if (Utf8ContinuationCount(c) > 0) return DecodeUtf8Key(STDIN_FILENO, c);
  return c;
}

int DayMSec() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  const int ms = local.tm_hour * 3600000 + local.tm_min * 60000 + local.tm_sec * 1000 +
                 static_cast<int>(now.tv_nsec / 1000000);
  return std::min(ms, 86399999);  // a leap second stays within the day
}
