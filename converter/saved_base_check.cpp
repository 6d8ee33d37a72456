/*
 * Counts the rows of each category in the saved base and compares them with what the run wrote.
 * Categories found are struck off a copy of the written counts, so what remains there is missing
 * from the base.
 */
#include "converter/saved_base_check.h"

#include "converter/run_summary.h"
#include "sbase/SBase2.h"

std::vector<std::string> CheckSavedBase(const std::string& path,
                                        const std::map<std::string, std::int64_t>& written) {
  std::vector<std::string> problems;
  std::vector<CatRowCount> counts;
  std::string problem;
  if (!CountBaseRows(path, counts, problem))
    problems.push_back("check of the saved base " + path + ": it does not load: " + problem);
  std::map<std::string, std::int64_t> expected = written;
  for (const CatRowCount& count : counts) {
    const auto at = expected.find(count.CatName);
    // A category the run did not write to is expected to hold 0 rows, so an empty one is no
    // difference.
    const std::int64_t wrote = at == expected.end() ? 0 : at->second;
    if (at != expected.end()) expected.erase(at);
    if (count.Rows != wrote)
      problems.push_back("check of the saved base: " + count.CatName + " holds " +
                         Thousands(count.Rows) + " rows, " + Thousands(wrote) + " were written");
  }
  // Asked only when nothing else was found: a base that does not load is not also reported as
  // lacking its categories.
  if (problems.empty())
    for (const auto& [name, wrote] : expected)
      problems.push_back("check of the saved base: " + name + " is missing; " + Thousands(wrote) +
                         " rows were written to it");
  return problems;
}
