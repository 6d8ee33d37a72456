/*
 * Strips the prefix from both the argument and each known option, then compares the rest without
 * regard to ASCII letter case; the first option in the list that matches is returned in its own
 * spelling.
 */
#include "converter/option_spelling.h"

#include <algorithm>

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameButForCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// The name without its leading dashes (or slash): "force" of "--force", "-force" and "/force".
std::string_view Bare(std::string_view arg, bool slashOptions) {
  if (slashOptions && arg.starts_with('/')) return arg.substr(1);
  // Tested before the single dash, or "--force" would leave "-force" and match nothing.
  if (arg.starts_with("--")) return arg.substr(2);
  if (arg.starts_with('-')) return arg.substr(1);
  return {};
}

}  // namespace

std::optional<std::string> MeantOption(std::string_view arg, std::span<const std::string_view> options,
                                       bool slashOptions) {
  const std::string_view bare = Bare(arg, slashOptions);
  // Bare is empty for a plain argument and for a lone "-" or "--", so none of these can match an
  // option.
  if (bare.empty() || std::find(options.begin(), options.end(), arg) != options.end())
    return std::nullopt;
  for (const std::string_view option : options)
    if (SameButForCase(bare, Bare(option, false))) return std::string(option);
  return std::nullopt;
}
