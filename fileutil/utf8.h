#pragma once
// The program's one UTF-8 decoder, the encoder beside it, and UTF-16 on top of both. Everything
// that reads UTF-8 (code-page conversion, key reading, ODBC texts) goes through DecodeUtf8.
#include <cstddef>
#include <string>
#include <string_view>

struct Utf8Char {
  char32_t CodePoint = 0;
  std::size_t Length = 0;  // 0: the bytes are not valid UTF-8
};

// The character at the start of text. Valid means the shortest form of a code point up to
// U+10FFFF that is not a surrogate, all of its bytes present; anything else has Length 0.
Utf8Char DecodeUtf8(std::string_view text);

// How many bytes the sequence that lead starts has: 1 for ASCII, 2 to 4 for a lead byte that can
// start a valid sequence, 0 for any other byte (continuation bytes, 0xC0, 0xC1, 0xF5 to 0xFF).
std::size_t Utf8SequenceLength(unsigned char lead);

inline bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// True when the whole text is valid UTF-8 (as DecodeUtf8 takes it); the empty text is.
bool IsUtf8(std::string_view text);

// The text cut to at most maxBytes bytes, where a character begins (never inside one).
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes);

void AppendUtf8(std::string& out, char32_t codePoint);

// Bytes that are not valid UTF-8 become U+FFFD, one for each byte.
std::u16string Utf8ToUtf16(std::string_view text);

// Host-order UTF-16 (as ODBC's SQLWCHAR); an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
