/*
 * Counts every value error in total and by kind, but writes out only the first listed_ of them.
 * Closing turns the counts into the final lines and changes nothing, so it belongs after the last
 * Add.
 */
#include "converter/value_problems.h"

#include <algorithm>

#include "converter/run_summary.h"

void ValueProblems::Add(const ValueError& error) {
  ++count_;
  // A linear search over a vector keeps the kinds in the order first found.
  const auto kind = std::find_if(kinds_.begin(), kinds_.end(),
                                 [&error](const auto& k) { return k.first == error.Kind(); });
  if (kind == kinds_.end()) kinds_.emplace_back(error.Kind(), 1);
  else ++kind->second;
  // count_ already includes this error: with 200 listed, the 200th is written and the 201st only
  // counted.
  if (static_cast<std::size_t>(count_) > listed_) return;
  std::string line = error.what();
  if (!error.NextStep().empty()) line += ". " + error.NextStep();
  console_.WriteLine(line);
}

std::vector<std::string> ValueProblems::Closing() const {
  std::vector<std::string> lines;
  if (count_ == 0) return lines;
  if (static_cast<std::size_t>(count_) > listed_)
    lines.push_back("... and " + Thousands(count_ - static_cast<std::int64_t>(listed_)) +
                    " more, not listed (the first " + Thousands(static_cast<std::int64_t>(listed_)) +
                    " are)");
  lines.push_back(Thousands(count_) + (count_ == 1 ? " value cannot" : " values cannot") +
                  " be converted, by kind:");
  std::size_t width = 0;
  // Widest number first, so counts 12 and 7 line up on the right.
  for (const auto& [kind, count] : kinds_) width = std::max(width, Thousands(count).size());
  for (const auto& [kind, count] : kinds_) {
    const std::string number = Thousands(count);
    lines.push_back("  " + std::string(width - number.size(), ' ') + number + "  " + kind);
  }
  return lines;
}
