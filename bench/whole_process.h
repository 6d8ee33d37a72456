#pragma once
// Loads measured as whole processes: `sbase check` of each base beside `wc -l` and a fresh read
// of its bytes in a child process, with their peak memory against an empty base's.
#include <string>
#include <utility>
#include <vector>

void MeasureWholeProcesses(const std::string& sbaseTool, const std::string& emptyBase,
                           const std::vector<std::pair<std::string, std::string>>& labelledBases);
