/*
 * Builds one line of advice for a category name that was not found. The name asked for and the
 * names held are folded before they are compared, so names that differ only in letter case meet.
 * When none meets it, the line lists categories instead; both answers shorten long names the same
 * way.
 */
#include "app/category_hint.h"

#include "app/name_case.h"
#include "fileutil/utf8.h"

namespace {

constexpr std::size_t MaxListed = 20;
constexpr std::size_t MaxNameBytes = 80;

// A name as the line shows it: its first 80 bytes at most, cut where a character begins, then
// "...".
std::string Shown(const std::string& name) {
  if (name.size() <= MaxNameBytes) return name;
  return std::string(Utf8Prefix(name, MaxNameBytes)) + "...";
}

// "A", "A or B", "A, B or C".
std::string Alternatives(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The test for the last name comes first: with two names, i = 1 is already the last, giving "A
    // or B" without a comma.
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += Shown(names[i]);
  }
  return text;
}

}  // namespace

std::string CategoryHint(const std::vector<std::string>& categories, const std::string& asked,
                         const std::string& baseName) {
  const std::string folded = FoldedCase(asked);
  std::vector<std::string> matches;
  for (const std::string& name : categories)
    if (FoldedCase(name) == folded) matches.push_back(name);
  if (!matches.empty()) return "did you mean " + Alternatives(matches) + "?";
  if (categories.empty()) return baseName + " holds no categories";
  std::string line = "the categories of " + baseName + ": ";
  for (std::size_t i = 0; i < categories.size() && i < MaxListed; ++i) {
    if (i > 0) line += ", ";
    line += Shown(categories[i]);
  }
  if (categories.size() > MaxListed)
    line += ", ... (" + std::to_string(categories.size()) + " in all)";
  return line;
}
