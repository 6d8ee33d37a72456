/*
 * Counts and prints warnings as they come, and joins the kinds of trouble a run had into one
 * closing line.
 */
#include "converter/run_warnings.h"

void RunWarnings::Warn(const std::string& text) {
  // Counted before it is written, so a warning whose output throws still counts.
  ++count_;
  console_.WriteLine("warning: " + text);
}

std::string RunEndSummary(int warnings, int failedEngineCalls, const std::string& firstFailure,
                          int checkFailures, const std::string& logName,
                          std::int64_t lostLogLines) {
  // Stays empty when all four counts are zero; otherwise the parts are joined by "; ".
  std::string text;
  const auto add = [&text](const std::string& part) {
    if (!text.empty()) text += "; ";
    text += part;
  };
  if (warnings > 0)
    add(std::to_string(warnings) + " warning" + (warnings == 1 ? "" : "s") +
        ": the source was not read whole");
  if (failedEngineCalls > 0) {
    // One failure reads "1 engine operation failed: X", three read "3 engine operations failed;
    // the first: X".
    std::string part = std::to_string(failedEngineCalls) + " engine operation" +
                       (failedEngineCalls == 1 ? "" : "s") + " failed";
    if (!firstFailure.empty())
      part += std::string(failedEngineCalls == 1 ? "" : "; the first") + ": " + firstFailure;
    add(logName.empty() ? part : part + "; see " + logName);
  }
  if (checkFailures > 0)
    add("the saved base does not hold what was written (" + std::to_string(checkFailures) +
        " difference" + (checkFailures == 1 ? "" : "s") + ")");
  if (lostLogLines > 0)
    add(std::to_string(lostLogLines) + " line" + (lostLogLines == 1 ? "" : "s") +
        " of the log could not be written (" + logName + " is not whole)");
  return text;
}
