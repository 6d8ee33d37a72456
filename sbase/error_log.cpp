// The engine's one reporting channel: a failure's line and the BEGIN/OK lines, each with the
// stamp and the computer's name in front.
#include "sbase/error_log.h"

#include <cstdlib>
#include <optional>

#include "fileutil/line_breaks.h"
#include "fileutil/regional.h"
#include "platform/environment.h"

namespace {

void AppendLinePrefix(std::string& Out, const TBaseRec& Base) {
  if (BatchLog* log = Base.LogSink) Out.append(log->LinePrefix());
  else Out.append(ComposeLinePrefix());
}

}  // namespace

std::string ComposeLinePrefix() { return StampText(LocalNow()) + " " + ComputerName() + " - "; }

std::string ComputerName() {
  std::string name;
  if (std::optional<std::string> variable = platform::GetEnv("COMPUTERNAME")) {
    name = std::move(*variable);
  } else {
    // On Linux the variable is rarely set; the lines and markers must still name the computer.
    name = platform::HostName();
  }
  // A name that held a line break would forge lines of the log and the marker.
  FoldLineBreaksInPlace(name);
  return name;
}

void ErrorLog(const TBaseRec& Base, const std::string& FuncName, std::int32_t Code,
              const std::string& Detail) {
  ErrorLogWithReason(Base, FuncName, Code, Detail, "");
}

void ErrorLogWithReason(const TBaseRec& Base, const std::string& FuncName, std::int32_t Code,
                        const std::string& Detail, const std::string& Reason) {
  LastFailure = {FuncName, Code, ErrorMessage(Code), Detail, Reason};
  std::string line;
  AppendLinePrefix(line, Base);
  line += FailureLine(LastFailure);
  LastErrorText = line;
  if (ConsoleEcho) ConsoleLine(line);
  // Busy and marker errors never reach the log; a load's own errors only when asked for.
  const bool quietCode = Code == ecBusy || Code == ecSetBusy || Code == ecUnSetBusy;
  if (!quietCode && (FuncName != "ReadBase" || LogReadBase) && LogToFile)
    LogFileWrite(Base, line);
}

void FunctionLog(const TBaseRec& Base, std::uint8_t State, const std::string& FuncName,
                 const std::string& Text) {
  if (State != 1 && State != 2) {
    ConsoleLine("Error in SBase2 FunctionLog procedure! State parameter is " +
                std::to_string(State) + "!");
    std::exit(0);
  }
  if (!ConsoleEcho && !LogToFile) return;
  EmitComposed(Base, [&](std::string& line) {
    AppendLinePrefix(line, Base);
    line.append(FuncName).append(State == 1 ? ": BEGIN: " : ": OK: ").append(Text);
  });
}
