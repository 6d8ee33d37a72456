#include "converter/run_warnings.h"

void RunWarnings::Warn(const std::string& text) {
  ++count_;
  console_.WriteLine("warning: " + text);
}

std::string RunEndSummary(int warnings, int failedEngineCalls, const std::string& logName) {
  std::string text;
  if (warnings > 0)
    text = std::to_string(warnings) + " warning" + (warnings == 1 ? "" : "s") +
           ": the source was not read whole";
  if (failedEngineCalls > 0) {
    if (!text.empty()) text += "; ";
    text += std::to_string(failedEngineCalls) + " engine operation" +
            (failedEngineCalls == 1 ? "" : "s") + " failed; see the log " + logName;
  }
  return text;
}
