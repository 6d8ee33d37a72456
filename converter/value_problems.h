#pragma once
// The values that a check goes on past (ValueError: a text that must be a whole number and is
// not), where the run ends at the first. Each is written to standard error as it is found, as
// the run's error names it with what to do, up to a number a person can read; all are counted,
// by kind. Memory does not grow with their number beyond one count per kind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "converter/run_error.h"
#include "fileutil/error_console.h"

class ValueProblems {
 public:
  static constexpr std::size_t DefaultListed = 200;

  explicit ValueProblems(ErrorConsole& console, std::size_t listed = DefaultListed)
      : console_(console), listed_(listed) {}

  // Notes one: its line ("<what>. <what to do>") written while fewer than the listed number were.
  void Add(const ValueError& error);
  std::int64_t Count() const { return count_; }

  // The lines that end the list: how many were not listed, then the count of each kind in the
  // order first found ("  12  Repaired field "Price": not a whole number"). None when no value
  // was noted.
  std::vector<std::string> Closing() const;

 private:
  ErrorConsole& console_;
  std::size_t listed_;
  std::int64_t count_ = 0;
  std::vector<std::pair<std::string, std::int64_t>> kinds_;
};
