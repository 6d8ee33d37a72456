// The engine's one reporting channel: numbered error texts, BEGIN/OK lines, and the per-base
// log file that takes every line whole.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "SBase2.h"
#include "fileutil/code_page.h"
#include "fileutil/fd_io.h"
#include "fileutil/file_utils.h"
#include "fileutil/line_breaks.h"
#include "fileutil/open_file_facts.h"
#include "fileutil/regional.h"
#include "fileutil/path_names.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "sbase/base_files.h"
#include "sbase/error_log.h"

namespace {

constexpr int MaxErrorCode = ecBaseNotFlushed;

// Indexed by code; codes 20 to 29 get "Line " + LineNo in front of their text.
constexpr std::array<const char*, MaxErrorCode + 1> ErrorTexts = [] {
  std::array<const char*, MaxErrorCode + 1> t{};
  for (auto& s : t) s = "";
  t[ecNoBaseName] = "Specify base name!";
  t[ecCreateFailed] = "Base creating error!";
  t[ecFileNotFound] = "Base file not found!";
  t[ecOpenFailed] = "Base opening error!";
  t[ecEmptyFile] = "Empty base file!";
  t[ecNoCategories] = "No categories in base!";
  t[ecCatNotFound] = "Category not found!";
  t[ecCatExists] = "Category name exists!";
  t[ecRowNotFound] = "Row ID not found!";
  t[ecColNameNotFound] = "Column name not found!";
  t[ecColNameExists] = "Column name exists!";
  t[ecNoCols] = "No cols in category!";
  t[ecArrayLength] = "Array length error!";
  t[ecNoCategoriesTag] = ": Categories tag not found! Base file closed.";
  t[ecNoCatNameTag] = ": CatName tag not found! Base file closed.";
  t[ecNoLastIDTag] = ": LastID tag not found! Base file closed.";
  t[ecNoColsTag] = ": Cols tag not found! Base file closed.";
  t[ecNoRowsTag] = ": Rows tag not found! Base file closed.";
  t[ecBadCategories] = ": Invalid Categories value! Base file closed.";
  t[ecBadLastID] = ": Invalid LastID value! Base file closed.";
  t[ecBadCols] = ": Invalid Cols value! Base file closed.";
  t[ecBadRows] = ": Invalid Rows value! Base file closed.";
  t[ecBadRowID] = ": Invalid RowID value! Base file closed.";
  t[ecBusy] = "BASE IS BUSY!";
  t[ecTempRewrite] = "TempFN rewrite error!";
  t[ecBaseRewrite] = "Base rewrite error!";
  t[ecSetBusy] = "SetBaseBusy error!";
  t[ecUnSetBusy] = "UnSetBaseBusy error!";
  t[ecBackupRewrite] = "BaseBackUp rewrite error!";
  t[ecInvalidChar] = "Invalid character in value!";
  t[ecBatchBegun] = "Batch already begun!";
  t[ecNoBatch] = "No batch begun!";
  t[ecInvalidRowID] = "Invalid RowID value!";
  t[ecLinesAfterCategories] = ": lines after the last category! A save would drop them.";
  t[ecBaseNotFlushed] = "Base saved, not flushed to disk!";
  return t;
}();

// "stamp computer - "
std::string ComposeLinePrefix() { return StampText(LocalNow()) + " " + ComputerName() + " - "; }

void AppendLinePrefix(std::string& Out, const TBaseRec& Base) {
  if (BatchLog* log = Base.LogSink) Out.append(log->LinePrefix());
  else Out.append(ComposeLinePrefix());
}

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

// The base's log, or, when it is held or unusable, this computer's own file beside it.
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

// Whole lines (each ending in CR LF) appended to an open log, after a line end when the file
// ends inside a line (one that a full disk cut), so that no line is glued onto another. The
// number of lines that did not reach the file whole.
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

// A line to the console and the log as the switches say.
void EchoLine(const TBaseRec& Base, const std::string& Line) {
  if (ConsoleEcho) ConsoleLine(Line);
  if (LogToFile) LogFileWrite(Base, Line);
}

// Appends a value turned from UTF-8 into the source code page; plain ASCII is copied as it is.
void AppendSourceText(std::string& Out, std::string_view Utf8) { AppendUtf8ToSource(Out, Utf8); }

void AppendNumber(std::string& Out, std::int32_t Value) {
  char digits[12];
  Out.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, Value).ptr - digits));
}


// The line being composed; reused so that a batch's millions of lines allocate nothing.
std::string& ScratchLine() {
  static std::string line;
  line.clear();
  return line;
}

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

}  // namespace

BatchLog* LogOnlySink(const TBaseRec& Base) {
  return !ConsoleEcho && LogToFile ? Base.LogSink : nullptr;
}

std::string FailureLine(const FailureRecord& Failure) {
  if (Failure.Operation.empty() && Failure.Code == 0) return "";
  std::string text = Failure.Operation + ": " + Failure.Message;
  if (!Failure.Detail.empty()) text += " (" + Failure.Detail + ")";
  if (!Failure.Reason.empty()) text += ": " + Failure.Reason;
  return text;
}

void ConsoleLine(std::string_view Line) {
  platform::WriteLineBytes(ConsoleTarget == ConsoleStream::StdErr ? platform::StandardStream::Error
                                                                  : platform::StandardStream::Output,
                           Line);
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

std::string ErrorMessage(std::int32_t Code) {
  if (Code < 0 || Code > MaxErrorCode) return "";
  if ((Code >= ecNoCategoriesTag && Code <= ecBadRowID) || Code == ecLinesAfterCategories)
    return "Line " + std::to_string(LineNo) + ErrorTexts[Code];
  return ErrorTexts[Code];
}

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

std::string ToCp866(const std::string& Text) {
  std::string out(Text);
  for (char& ch : out) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) continue;
    if (b >= 0xF0)
      ch = static_cast<char>(b - 0x10);
    else if (b == 0xA8)
      ch = static_cast<char>(0xF0);
    else if (b == 0xB8)
      ch = static_cast<char>(0xF1);
    else
      ch = static_cast<char>(b - 0x40);
  }
  return out;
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

void EchoCellLine(const TBaseRec& Base, std::int32_t Col, std::string_view Value) {
  if (!ConsoleEcho && !LogToFile) return;
  const auto compose = [&](std::string& line) {
    // "Col" + Col + ": " in one append: this line comes for every cell written.
    char head[20] = {'C', 'o', 'l'};
    char* end = std::to_chars(head + 3, head + sizeof head - 2, Col).ptr;
    *end++ = ':';
    *end++ = ' ';
    line.append(head, static_cast<std::size_t>(end - head));
    AppendSourceText(line, Value);
  };
  EmitComposed(Base, compose);
}

void EchoCellChange(const TBaseRec& Base, std::int32_t Col, std::string_view Old,
                    std::string_view New) {
  if (!ConsoleEcho && !LogToFile) return;
  const auto compose = [&](std::string& line) {
    line.append("Col");
    AppendNumber(line, Col);
    line.append(": OLD=");
    AppendSourceText(line, Old);
    line.append(" / NEW=");
    AppendSourceText(line, New);
  };
  EmitComposed(Base, compose);
}
