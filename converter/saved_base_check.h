#pragma once
// The check of a run's result: the saved base read through once from its file and the rows of
// each category compared with the rows the run wrote there.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One line per difference (a category holding other rows than written, or a file that does
// not load); none when the base holds what was written.
std::vector<std::string> CheckSavedBase(const std::string& path,
                                        const std::map<std::string, std::int64_t>& written);
