#pragma once
// "Whole number": the whole text is an optional "-" followed by decimal digits, within the
// 32-bit signed range. No blanks, no "+", no hexadecimal.
#include <cstdint>
#include <optional>
#include <string_view>

std::optional<std::int32_t> ParseWholeNumber(std::string_view text);
