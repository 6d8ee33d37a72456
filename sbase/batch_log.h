#pragma once
// Inside the engine: the log of a batch (the handle's LogSink). The log stays open and takes
// whole lines in large blocks; the stamp and the computer's name are composed once a second.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file.h"
#include "sbase/SBase2.h"

class BatchLog {
 public:
  // Lines go out once this many bytes are taken; the block is reserved whole, and a line
  // longer than its spare room grows it only until that line is out.
  static constexpr std::size_t BlockSize = std::size_t{1} << 20;
  static constexpr std::size_t BlockRoom = BlockSize + (std::size_t{64} << 10);

  // The log of the base whose log file is LogFN.
  explicit BatchLog(std::string LogFN);
  BatchLog(const BatchLog&) = delete;
  BatchLog& operator=(const BatchLog&) = delete;
  // What is still taken goes to the log: a batch that its process leaves without an end keeps
  // its lines.
  ~BatchLog();

  // "stamp computer - ", composed again when the second changes.
  const std::string& LinePrefix();
  // Takes one line (without its line end); a full block goes to the log.
  void Append(std::string_view Line);
  // A line composed straight into the block: append its text to Block(), then EndLine().
  std::string& Block() { return buffer_; }
  void EndLine();
  // Everything taken so far goes to the log; the file stays open.
  void Flush();
  // Flushes and closes the log.
  void Close();
  // The lines taken that did not reach the log (or its fallback) whole.
  std::int64_t LinesLost() const { return linesLost_; }

 private:
  std::string logFN_;
  std::int64_t linesLost_ = 0;
  platform::File file_;
  std::string buffer_;
  platform::SecondClock clock_;
  std::int64_t prefixSecond_ = -1;  // seconds since the epoch
  std::string prefix_;
};

// The handle's log sink when a line goes there alone (a batch, the log on, no console echo): the
// line is then composed straight into the log's block. nullptr otherwise.
BatchLog* LogOnlySink(const TBaseRec& Base);
