#pragma once
// Names compared without regard to letter case: a category name typed in another case, and file
// names on a file system that ignores case (Windows). Latin (ASCII, Latin-1, Latin Extended-A),
// Greek and Cyrillic capitals are folded to their small letters; every other character, and
// bytes that are not UTF-8, stay as they are.
#include <string>
#include <string_view>

std::string FoldedCase(std::string_view text);
