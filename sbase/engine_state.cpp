// The engine's unit-wide switches and variables, and the set-up of a handle.
#include "SBase2.h"

bool ConsoleEcho = true;
bool LogToFile = true;
bool TraceGetValue = false;
bool LogReadBase = false;
bool UseRowDataID = false;
TConsoleTarget ConsoleTarget = TConsoleTarget::StdOut;

std::string LastErrorText;
std::int64_t LineNo = 0;
std::string TempFN;

void InitBase(TBaseRec& Base, const std::string& FileName) {
  Base.BaseFN = FileName;
  Base.LogFN = FileName + "_base.log";
  Base.Loaded = false;
  Base.NeverLoaded = true;
  Base.Opening = false;
  Base.Reading = false;
  Base.NoBusyMarker = false;
  // Categories and CatData stay as they are: a reload overwrites them in place.
}
