/*
 * Folds in one pass with a read and a write index over the same string, so no second buffer is
 * needed.
 */
#include "fileutil/line_breaks.h"

void FoldLineBreaksInPlace(std::string& text) {
  // Most texts hold none: nothing is moved before the first.
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\r' && text[i] != '\n' && text[i] != '\x1A') ++i;
  std::size_t out = i;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x1A') continue;
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      text[out++] = ' ';
      continue;
    }
    text[out++] = c;
  }
  // out never passes i, as each step writes at most one byte: "a\r\nb\x1A" shrinks from five bytes
  // to "a b".
  text.resize(out);
}

std::string FoldLineBreaks(std::string text) {
  FoldLineBreaksInPlace(text);
  return text;
}
