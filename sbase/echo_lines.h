#pragma once
// Inside the engine: its lines to the console and the log as the switches (ConsoleEcho,
// LogToFile) say, and the echoes of the values that enter the base.
#include <cstdint>
#include <string>
#include <string_view>

#include "sbase/SBase2.h"
#include "sbase/batch_log.h"

// The console line of the engine: its echoes and the log's notices.
void ConsoleLine(std::string_view Line);

// A line to the console and the log as the switches say.
void EchoLine(const TBaseRec& Base, const std::string& Line);

// The line being composed; reused so that a batch's millions of lines allocate nothing.
std::string& ScratchLine();

// A line composed by Compose(std::string& line), which appends it: straight into the batch log's
// block when it goes there alone, else to the console and the log as the switches say.
template <class Composer>
void EmitComposed(const TBaseRec& Base, Composer&& Compose) {
  if (BatchLog* log = LogOnlySink(Base)) {
    Compose(log->Block());
    log->EndLine();
    return;
  }
  std::string& line = ScratchLine();
  Compose(line);
  EchoLine(Base, line);
}

// "Col" + Col + ": " + Value, the value turned from UTF-8 into the source code page, to the
// console and the log as the switches say: the echo of a value that enters the base.
void EchoCellLine(const TBaseRec& Base, std::int32_t Col, std::string_view Value);
// "Col" + Col + ": OLD=" + Old + " / NEW=" + New, both turned likewise: a changed value.
void EchoCellChange(const TBaseRec& Base, std::int32_t Col, std::string_view Old,
                    std::string_view New);
