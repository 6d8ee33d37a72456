// Windows-1251 text in the DOS Cyrillic code page (866), for a console that shows that one.
#include <string>

#include "sbase/SBase2.h"

std::string ToCp866(const std::string& Text) {
  std::string out(Text);
  for (char& ch : out) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) continue;
    if (b >= 0xF0)
      ch = static_cast<char>(b - 0x10);
    else if (b == 0xA8)
      ch = static_cast<char>(0xF0);
    else if (b == 0xB8)
      ch = static_cast<char>(0xF1);
    else
      ch = static_cast<char>(b - 0x40);
  }
  return out;
}
