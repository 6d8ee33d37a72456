// The engine's unit-wide switches and variables, and the set-up and state of a handle.
#include <optional>

#include "SBase2.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "sbase/base_files.h"

bool ConsoleEcho = true;
bool LogToFile = true;
bool TraceGetValue = false;
bool LogReadBase = false;
bool UseRowDataID = false;
ConsoleStream ConsoleTarget = ConsoleStream::StdOut;

std::string LastErrorText;
FailureRecord LastFailure;
std::int64_t LineNo = 0;
std::string TempFN;

namespace {

// As many links in a row as the kernel follows itself; a longer chain is left to fail its opens.
constexpr int MaxLinkHops = 40;

// A base named through symbolic links is the file at the end of the chain (existing or not), so
// that its marker, backup, log and the replace live beside that file and every name of one base
// shares one marker. A relative target counts from the link's own folder, as the kernel does.
std::string ResolveBaseName(const std::string& FileName) {
  std::string path = FileName;
  for (int hop = 0; hop < MaxLinkHops; ++hop) {
    std::optional<std::string> target = platform::LinkTarget(path);
    if (!target || target->empty()) return path;
    if (platform::IsAbsolutePath(*target)) {
      path = std::move(*target);
    } else {
      path.erase(platform::LastFolderSeparator(path) + 1);  // npos + 1 == 0: no folder part
      path.append(*target);
    }
  }
  return path;
}

}  // namespace

void InitBase(TBaseRec& Base, const std::string& FileName) {
  Base.BaseFN = ResolveBaseName(FileName);
  Base.LogFN = LogName(Base.BaseFN);
  Base.Loaded = false;
  Base.NeverLoaded = true;
  Base.Opening = false;
  Base.Reading = false;
  Base.NoBusyMarker = false;
  Base.LogLinesLost = 0;
  Base.Aftermath = {};
  // Categories and CatData stay as they are: a reload overwrites them in place.
}

bool InBatch(const TBaseRec& Base) { return Base.Batch != nullptr; }
