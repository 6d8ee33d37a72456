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

std::optional<std::int32_t> ParseWrittenNumber(std::string_view text) {
  const std::optional<std::int32_t> value = ParseWholeNumber(text);
  if (!value) return value;
  const std::string_view digits = text.substr(text.front() == '-' ? 1 : 0);
  if (digits.front() == '0' && (digits.size() > 1 || digits.size() < text.size())) return std::nullopt;
  return value;
}
