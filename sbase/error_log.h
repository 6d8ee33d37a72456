#pragma once
// Inside the engine: its one reporting channel, ErrorLog and FunctionLog (declared in SBase2.h),
// and where their lines go. Outside a batch every line is appended to the log with an
// open-append-close of its own (log_file.h), so that the lines of several processes and
// computers sharing the base stay whole; inside a batch the log stays open (batch_log.h). The
// echoes of values are in echo_lines.h, the texts of the numbered errors in error_texts.cpp.
#include <cstdint>
#include <string>

#include "sbase/SBase2.h"
#include "sbase/batch_log.h"
#include "sbase/echo_lines.h"

// "stamp computer - ": the head of every log line, composed now.
std::string ComposeLinePrefix();

// ErrorLog with the reason of the failure after the detail: "Func: Message (Detail): Reason",
// so that the line without a reason stays a prefix of the line with one.
void ErrorLogWithReason(const TBaseRec& Base, const std::string& FuncName, std::int32_t Code,
                        const std::string& Detail, const std::string& Reason);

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
