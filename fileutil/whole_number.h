#pragma once
// "Whole number": the whole text is an optional "-" followed by decimal digits, within the
// 32-bit signed range. No blanks, no "+", no hexadecimal.
#include <cstdint>
#include <optional>
#include <string_view>

std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

// The number, when text is also exactly how that number is written in decimal (std::to_string):
// no leading zero, no "-0". Two such texts are equal exactly when their numbers are.
std::optional<std::int32_t> ParseWrittenNumber(std::string_view text);
