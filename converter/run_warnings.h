#pragma once
// The warnings of a run: what the source layer could not read whole. Each is shown on the
// program's standard error as it comes, and a run that had any ends with ExitIncomplete.
#include <cstdint>
#include <string>

#include "converter/source_db.h"
#include "fileutil/error_console.h"

class RunWarnings : public SourceWarnings {
 public:
  explicit RunWarnings(ErrorConsole& console) : console_(console) {}

  // Writes "warning: " + text.
  void Warn(const std::string& text) override;
  int Count() const { return count_; }

 private:
  ErrorConsole& console_;
  int count_ = 0;
};

// The last line of a run that did not end cleanly: how many warnings there were, how many
// engine calls failed (quoting the first, since busy errors never reach the log) with the log
// that holds them (logName; empty when no log was kept), how many differences the check of the
// saved base found, and how many lines of the log could not be written.
std::string RunEndSummary(int warnings, int failedEngineCalls, const std::string& firstFailure,
                          int checkFailures, const std::string& logName,
                          std::int64_t lostLogLines);
