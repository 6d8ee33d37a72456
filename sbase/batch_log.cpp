#include "sbase/batch_log.h"

#include "sbase/echo_lines.h"
#include "sbase/error_log.h"
#include "sbase/log_file.h"

BatchLog* LogOnlySink(const TBaseRec& Base) {
  return !ConsoleEcho && LogToFile ? Base.LogSink : nullptr;
}

const std::string& BatchLog::LinePrefix() {
  const std::int64_t now = clock_.Now();
  if (now != prefixSecond_) {
    prefix_ = ComposeLinePrefix();
    prefixSecond_ = now;
  }
  return prefix_;
}

BatchLog::BatchLog(std::string LogFN) : logFN_(std::move(LogFN)) { buffer_.reserve(BlockRoom); }

BatchLog::~BatchLog() {
  try {
    Flush();
  } catch (...) {
  }
}

void BatchLog::Append(std::string_view Line) {
  buffer_.append(Line);
  EndLine();
}

void BatchLog::EndLine() {
  buffer_.append("\r\n", 2);
  if (buffer_.size() >= BlockSize) Flush();
}

void BatchLog::Flush() {
  if (buffer_.empty()) return;
  if (!file_.Valid()) file_ = OpenLog(logFN_);
  // A block that cannot be written costs only itself: its lines are counted as lost.
  if (!file_.Valid()) {
    linesLost_ += LineCount(buffer_);
  } else if (const std::int64_t lost = AppendLines(file_, buffer_); lost > 0) {
    ConsoleLine("LogFileWrite: APPEND error!");
    linesLost_ += lost;
  }
  buffer_.clear();
  // What a very long line (a memo's echo) made room for is not kept.
  if (buffer_.capacity() > BlockRoom) {
    std::string().swap(buffer_);
    buffer_.reserve(BlockRoom);
  }
}

void BatchLog::Close() {
  Flush();
  file_.Reset();
}
