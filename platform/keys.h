#pragma once
// Single keys from standard input. At a terminal (a console on Windows) one key is read
// without Enter: its character, or for a function or cursor key 300 + its extended code (Up 72,
// Down 80, Left 75, Right 77, Home 71, End 79, PgUp 73, PgDn 81, Ins 82, Del 83, F1-F10 59-68,
// F11 133, F12 134), or 27 for Esc. Anything else gives one byte, and the end of input at once.
#include <string>

namespace platform {

struct Key {
  enum class Kind {
    End,   // the end of standard input (or an error reading it)
    Code,  // Code: a byte, a key code as above, or "?" for a key that arrived damaged
    Text,  // Text: the UTF-8 of one character beyond ASCII, typed as one key
  };
  Kind What = Kind::End;
  int Code = -1;
  std::string Text;
};

Key ReadKey();

// True when a key press is waiting on standard input.
bool KeyWaiting();

}  // namespace platform
