#pragma once
// What a person sees of a run besides its 13 lines: a progress line while a table is copied,
// and at the end a summary of what was read and written, the way migration tools end. Both go
// to the program's own standard error; the progress line only to a terminal.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fileutil/error_console.h"

// One source table's copy. Read = Written + Refused + Skipped: every row read is written,
// refused by the engine, or skipped (read but not converted, such as a row without a single
// value). Counted is the table's own count of its rows, when the source gives one: a table read
// in part has fewer rows Read.
struct TableTally {
  std::string Table;
  std::string Category;
  std::optional<std::int64_t> Counted;
  std::int64_t Read = 0;
  std::int64_t Written = 0;
  std::int64_t Refused = 0;
  std::int64_t Skipped = 0;
  double Seconds = 0;
};

// How far the dates and prices pass got.
enum class PassReached { No, StoppedByError, Done };

struct RunSummary {
  // The tables begun, in order; the last one read only up to the error that ended the run.
  std::vector<TableTally> Tables;
  PassReached Pass = PassReached::Done;
  std::int64_t OrdersCompleted = 0;
  std::int64_t PartsDated = 0;
  double PassSeconds = 0;
  // When the base was not saved (a check, or an error ended the run): the last line says what
  // became of it instead of naming the saved base.
  std::string NotSaved;
  std::string BasePath;
  std::uint64_t BaseBytes = 0;
  // Empty when every category holds the rows written to it; else what differs.
  std::vector<std::string> CheckProblems;
};

// 1234567 as "1,234,567".
std::string Thousands(std::int64_t value);

// The summary's lines, columns aligned.
std::vector<std::string> FormatRunSummary(const RunSummary& summary);

// One line rewritten in place while a table is copied: the rows done, and the table's total
// when the driver counts it. At most ten times a second, and only on a terminal; erased
// before anything else is written.
class ProgressLine {
 public:
  explicit ProgressLine(ErrorConsole& console) : console_(console), shown_(console.IsTerminal()) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine();

  void Show(const std::string& table, std::int64_t done, std::optional<std::size_t> total);
  void Clear();

 private:
  ErrorConsole& console_;
  bool shown_;  // a terminal to show it on
  bool visible_ = false;
  std::chrono::steady_clock::time_point last_{};
};
