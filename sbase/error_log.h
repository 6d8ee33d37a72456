#pragma once
// Inside the engine: where its log lines go. Outside a batch every line is appended to the log
// with an open-append-close of its own, so that the lines of several processes and computers
// sharing the base stay whole. Inside a batch (the handle's LogSink) the log stays open and
// takes whole lines in large blocks; the stamp and the computer's name are composed once a
// second.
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

// ErrorLog with the reason of the failure after the detail: "Func: Message (Detail): Reason",
// so that the line without a reason stays a prefix of the line with one.
void ErrorLogWithReason(const TBaseRec& Base, const std::string& FuncName, std::int32_t Code,
                        const std::string& Detail, const std::string& Reason);

// The handle's log sink when a line goes there alone (a batch, the log on, no console echo): the
// line is then composed straight into the log's block. nullptr otherwise.
BatchLog* LogOnlySink(const TBaseRec& Base);

// FunctionLog (State 1 or 2) with its text composed by Compose(std::string& out), which appends
// it: straight into the batch log's block when the line goes there alone.
template <class Compose>
void FunctionLogComposed(const TBaseRec& Base, std::uint8_t State, const std::string& FuncName,
                         Compose&& Text) {
  if (BatchLog* log = LogOnlySink(Base); log && (State == 1 || State == 2)) {
    std::string& out = log->Block();
    out.append(log->LinePrefix()).append(FuncName).append(State == 1 ? ": BEGIN: " : ": OK: ");
    Text(out);
    log->EndLine();
    return;
  }
  if ((State == 1 || State == 2) && !ConsoleEcho && !LogToFile) return;
  std::string text;
  Text(text);
  FunctionLog(Base, State, FuncName, text);
}

// The console line of the engine: its echoes and the log's notices.
void ConsoleLine(std::string_view Line);

// "Col" + Col + ": " + Value, the value turned from UTF-8 into the source code page, to the
// console and the log as the switches say: the echo of a value that enters the base.
void EchoCellLine(const TBaseRec& Base, std::int32_t Col, std::string_view Value);
// "Col" + Col + ": OLD=" + Old + " / NEW=" + New, both turned likewise: a changed value.
void EchoCellChange(const TBaseRec& Base, std::int32_t Col, std::string_view Old,
                    std::string_view New);
