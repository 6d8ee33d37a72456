#pragma once
// What a line of the base file, of the log or of the busy marker cannot hold: line breaks (CR LF,
// lone CR, lone LF) become one blank each, and the byte 0x1A (the old end-of-file mark) is
// dropped.
#include <string>

void FoldLineBreaksInPlace(std::string& text);
std::string FoldLineBreaks(std::string text);
