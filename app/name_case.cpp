#include "app/name_case.h"

#include "fileutil/utf8.h"

namespace {

char32_t SmallLetter(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;  // À to Þ, but ×
  // Latin Extended-A: capitals and small letters alternate, from an even or an odd start.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  if (c == 0x178) return 0xFF;                                     // Ÿ
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;     // Greek
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;                  // Ѐ to Џ
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;                   // А to Я
  return c;
}

}  // namespace

std::string FoldedCase(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = DecodeUtf8(text.substr(i));
    if (c.Length == 0) {
      folded += text[i++];
      continue;
    }
    AppendUtf8(folded, SmallLetter(c.CodePoint));
    i += c.Length;
  }
  return folded;
}
