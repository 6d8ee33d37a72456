// Keys at a terminal arrive as bytes: a key beyond ASCII as the bytes of its UTF-8, function
// and cursor keys as escape sequences.
#include "platform/keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace platform {

namespace {

constexpr int EscKey = 27;
// A lone Esc is told from the start of a sequence by the silence after it.
constexpr int SequenceGapMs = 50;
// Longest parameter run accepted in a sequence; beyond it the sequence is unknown.
constexpr int MaxSequenceBytes = 16;

Key CodeKey(int code) { return {Key::Kind::Code, code, {}}; }

// True when a byte can be read from standard input within timeoutMs milliseconds (0 = just look).
bool InputWithin(int timeoutMs) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs);
    if (r > 0) return (p.revents & (POLLIN | POLLHUP)) != 0;
    if (r == 0 || errno != EINTR) return false;
  }
}

// One byte, or -1 at the end of input or on an error.
int ReadByte() {
  unsigned char c = 0;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

// The next byte of a sequence if it comes soon enough, else -1.
int NextSequenceByte() { return InputWithin(SequenceGapMs) ? ReadByte() : -1; }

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
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

bool IsUtf8Continuation(int byte) { return (byte & 0xC0) == 0x80; }

// A UTF-8 terminal sends a letter such as a Cyrillic one as several bytes at once. They are read
// together, so that no part of the key is left for whoever reads the terminal next. A lead byte
// that nothing follows is a key of its own, as on a single-byte terminal.
Key DecodeUtf8Key(int lead) {
  const int count = Utf8ContinuationCount(lead);
  std::string bytes(1, static_cast<char>(lead));
  for (int i = 0; i < count; ++i) {
    const int c = NextSequenceByte();
    if (c < 0) return CodeKey(i == 0 ? lead : '?');
    if (!IsUtf8Continuation(c)) return CodeKey('?');
    bytes += static_cast<char>(c);
  }
  return {Key::Kind::Text, 0, bytes};
}

// Called after an Esc byte: decodes what follows it. Unknown sequences are read to their end
// so their tail does not come out as keys of its own, and give Esc.
int DecodeEscape() {
  const int intro = NextSequenceByte();
  if (intro < 0) return EscKey;
  if (intro == 'O') {
    const int final = NextSequenceByte();
    return final < 0 ? EscKey : SS3Key(final);
  }
  if (intro != '[') {  // Alt plus a key: the key is consumed with it, all of its bytes
    if (Utf8ContinuationCount(intro) > 0) DecodeUtf8Key(intro);
    return EscKey;
  }
  std::string params;
  for (int count = 0; count < MaxSequenceBytes; ++count) {
    const int c = NextSequenceByte();
    if (c < 0) return EscKey;
    if (c >= 0x40 && c <= 0x7E) {
      // The Linux console sends F1-F5 as ESC [ [ A..E: one more byte ends those.
      if (c == '[' && params.empty() && count == 0) {
        NextSequenceByte();
        return EscKey;
      }
      return CsiKey(params, c);
    }
    params += static_cast<char>(c);
  }
  return EscKey;
}

}  // namespace

Key ReadKey() {
  if (!IsTerminal(StandardStream::Input)) {
    const int c = ReadByte();
    return c < 0 ? Key{} : CodeKey(c);
  }
  const RawModeGuard raw;
  const int c = ReadByte();
  if (c < 0) return Key{};
  if (c == EscKey) return CodeKey(DecodeEscape());
  if (Utf8ContinuationCount(c) > 0) return DecodeUtf8Key(c);
  return CodeKey(c);
}

bool KeyWaiting() { return InputWithin(0); }

}  // namespace platform
