#include "sbase/log_file.h"

#include <algorithm>
#include <optional>

#include "fileutil/fd_io.h"
#include "fileutil/open_file_facts.h"
#include "fileutil/path_names.h"
#include "platform/file_system.h"
#include "platform/system_error.h"
#include "sbase/SBase2.h"
#include "sbase/base_files.h"
#include "sbase/error_log.h"

namespace {

// What stands at a log's name: nothing, a regular file, or anything else (a link, even a
// dangling one, a folder, a pipe).
enum class NameHolds { Nothing, RegularFile, Other };

NameHolds WhatIsAt(const std::string& Path) {
  const platform::PathStatus status = platform::StatusOf(Path, platform::Links::NotFollowed);
  if (!status.Exists()) return NameHolds::Nothing;
  return status.Kind == platform::FileKind::Regular ? NameHolds::RegularFile : NameHolds::Other;
}

// Appends to an existing file, or creates a missing one; invalid when neither works.
platform::File OpenForAppend(const std::string& Path, NameHolds What) {
  using platform::File;
  // The open never waits: a pipe of that name fails at once (and the line falls back) instead
  // of waiting for a reader. A link is never followed: a planted one would take the lines (and
  // create its target) wherever it leads. Created without truncating: a file that another
  // process made in the meantime keeps its lines. Others may append too; a log that another
  // process holds without letting others write fails, and the line falls back.
  const bool create = What == NameHolds::Nothing;
  // A file is opened for reading too where that is allowed (never a pipe, which would open
  // without a reader), so that a line cut by an earlier write shows in its last byte.
  if (What != NameHolds::Other) {
    File file = File::Open(Path, create ? File::Mode::ReadAppendAlways : File::Mode::ReadAppend,
                           File::Share::ReadWrite);
    if (file.Valid() || !platform::IsAccessDenied(file.OpenError())) return file;
  }
  return File::Open(Path, create ? File::Mode::AppendAlways : File::Mode::Append, File::Share::ReadWrite);
}

// A log is appended to only while it is the one name of its file: through a hard link planted
// at its name the lines would go into whatever file that is.
bool SoleName(const platform::File& File) { return File.Valid() && NameCount(File) == 1; }

// Opens a log file for appending, creating it when it is missing; on failure prints the notice
// of the step that failed.
platform::File OpenOrReport(const std::string& Path) {
  const NameHolds what = WhatIsAt(Path);
  platform::File fd = OpenForAppend(Path, what);
  if (SoleName(fd)) return fd;
  ConsoleLine(what == NameHolds::Nothing && !fd.Valid() ? "LogFileWrite: REWRITE error!"
                                                        : "LogFileWrite: APPEND error!");
  return {};
}

}  // namespace

platform::File OpenLog(const std::string& LogFN) {
  const NameHolds what = WhatIsAt(LogFN);
  platform::File fd = OpenForAppend(LogFN, what);
  if (SoleName(fd)) return fd;
  if (!fd.Valid() && what == NameHolds::Nothing) {
    ConsoleLine("LogFileWrite: REWRITE error!");
    return fd;
  }
  fd.Reset();
  ConsoleLine(FolderPart(LogFN));
  return OpenOrReport(FallbackLogName(LogFN, ComputerName()));
}

std::int64_t LineCount(std::string_view Bytes) {
  return static_cast<std::int64_t>(std::count(Bytes.begin(), Bytes.end(), '\n'));
}

std::int64_t AppendLines(platform::File& File, std::string_view Lines) {
  std::string_view lead;
  if (const std::optional<char> last = LastByte(File); last && *last != '\n')
    lead = *last == '\r' ? "\n" : "\r\n";
  std::string joined;
  std::string_view bytes = Lines;
  if (!lead.empty()) {
    // One write, so that the lines of other processes appending meanwhile stay apart.
    joined.reserve(lead.size() + Lines.size());
    joined.append(lead).append(Lines);
    bytes = joined;
  }
  int err = 0;
  const std::size_t written = WriteAsMuchAsPossible(File, bytes.data(), bytes.size(), err);
  if (written == bytes.size()) return 0;
  return LineCount(Lines.substr(written > lead.size() ? written - lead.size() : 0));
}

void LogFileWrite(const TBaseRec& Base, const std::string& Line) {
  if (BatchLog* log = Base.LogSink) {
    log->Append(Line);
    return;
  }
  // A line that cannot be written costs only itself (counted on the handle); the operation goes
  // on.
  platform::File file = OpenLog(Base.LogFN);
  if (!file.Valid()) {
    ++Base.LogLinesLost;
    return;
  }
  const std::string bytes = Line + "\r\n";
  const bool whole = AppendLines(file, bytes) == 0;
  if (file.Close() != 0 || !whole) {
    ConsoleLine("LogFileWrite: APPEND error!");
    ++Base.LogLinesLost;
  }
}
