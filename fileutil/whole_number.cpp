#include "fileutil/whole_number.h"

#include <charconv>

// from_chars takes exactly this form: an optional "-" (never "+", never a blank) and decimal
// digits, refusing a value beyond the type; the whole text must be used.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}
