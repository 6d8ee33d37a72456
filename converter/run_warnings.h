#pragma once
// The warnings of a run: what the source layer could not read whole. Each is shown on the
// program's standard error as it comes, and a run that had any ends with exit code 2.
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

// The last line of a run that did not end cleanly: how many warnings there were and how many
// engine calls failed, with the log that holds those. Empty when there was neither.
std::string RunEndSummary(int warnings, int failedEngineCalls, const std::string& logName);
