#include "converter/conversion_run.h"

#include <algorithm>
#include <new>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "converter/dates_prices.h"
#include "converter/mdb_source.h"
#include "converter/odbc_source.h"
#include "converter/read_ahead_source.h"
#include "converter/run_error.h"
#include "converter/run_folder.h"
#include "converter/run_prechecks.h"
#include "converter/saved_base_check.h"
#include "converter/seen_ids.h"
#include "converter/source_file_check.h"
#include "converter/target_schema.h"
#include "fileutil/exit_codes.h"
#include "fileutil/atomic_file.h"
#include "fileutil/fd_io.h"
#include "fileutil/file_utils.h"
#include "fileutil/io_error.h"
#include "fileutil/whole_number.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "sbase/SBase2.h"
#include "sbase/base_files.h"
#include "sbase/reserve_rows.h"

namespace {

const char* const DataSourceFileName = "base.dsn";
// The user name of the source connection.
const char* const SourceUser = "admin";

// The rows to make room for before a table's rows arrive: as many as the table counts, but no
// more than cells (8 bytes each) as large as the source file, which no real table needs: a
// damaged count reserves no memory that the run may need elsewhere.
std::int32_t RowsToReserve(std::int64_t counted, std::int32_t rowLength, std::int64_t sourceBytes) {
  if (counted <= 0 || rowLength <= 0 || sourceBytes <= 0) return 0;
  const std::int64_t plausible = sourceBytes / (8 * static_cast<std::int64_t>(rowLength));
  return static_cast<std::int32_t>(std::min({counted, plausible, std::int64_t{INT32_MAX}}));
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every console write is checked: a console that cannot be written ends the run.
void WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  WriteAll(platform::StandardStream::Output, text.data(), text.size(), "WriteLn", "standard output");
}

std::string CurrentFolder() {
  std::optional<std::string> folder = platform::WorkingFolder();
  if (!folder) throw IoError("GetCurrentDir", ".", platform::LastError());
  return *folder;
}

// Written whole by the atomic writer, so that a path that is a symbolic link is replaced itself
// and whatever it points at is never written, and a file the run goes on with is on disk.
void WriteWholeFile(const std::string& path, const std::string& text) {
  const ReplaceOutcome done = WriteFileAtomically(
      path,
      [&text](platform::File& file, const std::string& side) {
        WriteAll(file, text.data(), text.size(), "WriteLn", side);
      },
      0644);
  if (done.State == ReplaceState::NotReplaced)
    throw RunError("the folder " + CurrentFolder() + " cannot be written: " +
                       platform::ErrorText(done.Error) + " (" + done.Path + ")",
                   NextStep::FreeAndRunAgain);
  // Before the work: a disk that fails here would fail the save.
  if (done.State == ReplaceState::ReplacedNotFlushed)
    throw RunError(path + " was written, but it may not have reached the disk: flushing the folder failed (" +
                       done.Reason() + ")",
                   NextStep::FreeAndRunAgain);
}

std::string AbsolutePath(const std::string& name) {
  std::string path = CurrentFolder();
  if (path.empty() || !platform::IsFolderSeparator(path.back())) path += platform::FolderSeparator();
  return path + name;
}

// What to do about an engine failure that ends the run, by its code.
std::string EngineNextStep(std::int32_t code) {
  switch (code) {
    case ecBusy:
      return "Another program (kxconvert, sbase) is working on the base, on this computer or on "
             "another one sharing the folder (sbase KXBase.sdb info names it): wait for it to end "
             "and run again.";
    case ecSetBusy:
    case ecUnSetBusy:
      return "KXBase.sdb_BUSY must be a file this user may make and remove (one left by another "
             "user is removed by that user or an administrator); then run again.";
    default:
      return NextStep::FreeAndRunAgain;
  }
}

// The engine's error, with what the checks before the work find now: a folder that cannot be
// written (any more) named with the reason, which the engine's message does not give.
RunError EngineFailure() {
  std::string text = FailureLine(LastFailure);
  const auto add = [&text](void (*check)()) {
    try {
      check();
    } catch (const RunError& error) {
      text += "; ";
      text += error.what();
    }
  };
  add([] { CheckRunFolderWritable(); });
  add([] { ProbeTempFolder(TargetBaseName); });
  return RunError(text, EngineNextStep(LastFailure.Code));
}

// The base's busy marker, taken with SetBaseBusy before the old base is looked at; released on
// the way out unless a batch takes it over.
class MarkerHold {
 public:
  explicit MarkerHold(TBaseRec& base) : base_(base) {}
  MarkerHold(const MarkerHold&) = delete;
  MarkerHold& operator=(const MarkerHold&) = delete;
  ~MarkerHold() {
    if (!held_) return;
    try {
      UnSetBaseBusy(base_, "BeginBatch");
    } catch (...) {
    }
  }

  // The name of the failing call is the batch's, since the marker is taken for it.
  bool Take() { return held_ = SetBaseBusy(base_, "BeginBatch"); }
  void HandOver() { held_ = false; }
  void Release() {
    held_ = false;
    if (!UnSetBaseBusy(base_, "BeginBatch")) throw EngineFailure();
  }

 private:
  TBaseRec& base_;
  bool held_ = false;
};

// Trouble past the save's point of no return, each a sentence: the conversion is done, and
// running it again would put its new base into the backup in place of the old one.
std::vector<std::string> AftermathLines(const TBaseRec& base) {
  std::vector<std::string> lines = SaveAftermathText(base);
  for (std::string& line : lines) line += '.';
  if (!base.Aftermath.NotFlushed.empty())
    lines.front() += std::string(" Do not run the conversion again; copy ") + TargetBaseName +
                     " to another disk to keep it safe.";
  return lines;
}

// The rows of a base file over all its categories; nullopt when it does not load.
std::optional<std::int64_t> BaseRows(const std::string& path) {
  std::vector<CatRowCount> counts;
  std::string problem;
  if (!CountBaseRows(path, counts, problem)) return std::nullopt;
  std::int64_t rows = 0;
  for (const CatRowCount& count : counts) rows += count.Rows;
  return rows;
}

std::string Plural(std::int64_t n, const char* one, const char* many) {
  return Thousands(n) + " " + (n == 1 ? one : many);
}

// A text and the sentence after it: a full stop between them where the text has none.
std::string WithSentence(const std::string& text, const std::string& sentence) {
  if (sentence.empty()) return text;
  if (text.empty()) return sentence;
  const bool ended = text.back() == '.' || text.back() == '!';
  return text + (ended ? " " : ". ") + sentence;
}

// "Nothing was saved: ..." as it reads after "Base: ".
std::string AfterAColon(std::string sentence) {
  if (sentence.size() > 1 && sentence[0] >= 'A' && sentence[0] <= 'Z' && sentence[1] >= 'a' &&
      sentence[1] <= 'z')
    sentence[0] = static_cast<char>(sentence[0] - 'A' + 'a');
  if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
  return sentence;
}

// The next step of an error that ends the run: its own, or one by what it is.
std::string NextStepOf(const std::exception& error) {
  if (const auto* run = dynamic_cast<const RunError*>(&error)) return run->NextStep();
  if (const auto* io = dynamic_cast<const IoError*>(&error);
      io && (io->Path() == "standard output" || io->Path() == "standard error"))
    return NextStep::WriteableOutput;
  return NextStep::FreeAndRunAgain;
}

// Memory ran out (the address space of a 32-bit program, or a limit set for the process): the
// line names the source's size and how far the run got, never the bare "std::bad_alloc".
std::string OutOfMemoryText(const RunSummary& summary) {
  std::string text = "Out of memory: converting ";
  text += SourceFileName;
  const platform::PathStatus source = platform::StatusOf(SourceFileName, platform::Links::Follow);
  if (source.Exists()) text += " (" + Plural(static_cast<std::int64_t>(source.Size), "byte", "bytes") + ")";
  text += " needed more memory than this program could get";
  std::int64_t rows = 0;
  for (const TableTally& tally : summary.Tables) rows += tally.Written + tally.Refused;
  if (!summary.Tables.empty()) text += ", after " + Plural(rows, "row", "rows") + " converted";
  return text;
}

constexpr const char* OutOfMemoryStep =
    "Close other programs to free memory and run again, or run it on a computer with more memory.";

// The last line of a check that went on past values the run would end at.
constexpr const char* ValuesNotConvertedEnd =
    "A run stops at the first of them. Nothing was written: this was a check. Correct those "
    "values in the Access file and run again.";

// The Access files named at most when the source is not found.
constexpr std::size_t AccessFilesShown = 5;

// The name of the data source file's driver, for a connection without the file.
const char* const DriverName = "Microsoft Access Driver (*.mdb)";

}  // namespace

std::string DataSourceFileText() {
  static const char* const lines[] = {
      "[ODBC]",        "DRIVER=Microsoft Access Driver (*.mdb)", "UID=admin",
      "UserCommitSync=Yes", "Threads=3",  "SafeTransactions=0", "PageTimeout=5",
      "MaxScanRows=8", "MaxBufferSize=2048", "FIL=MS Access", "DriverId=25",
      "DefaultDir=",   "DBQ=Tarnvik2.dat"};
  std::string text;
  for (const char* line : lines) (text += line) += "\r\n";
  return text;
}

int ConversionRun::Run() {
  // Before anything else, and before the marker is waited for: what follows may replace only
  // this base.
  baseAtStart_ = StampOf(TargetBaseName);
  EngineCalls = EngineCallTally();
  summary_ = RunSummary();
  summary_.Tables.reserve(TableCopies.size());
  // Nothing of the engine or the file utilities reaches the console; the log keeps it all. A
  // check keeps no log.
  SFPSUMessages = false;
  ConsoleEcho = false;
  if (Check) LogToFile = false;
  WriteLine(std::string("Tarnvik2 to Korvex 1.4 base converter ") + ConverterVersion + ".");
  WriteLine("");
  if (!Exists(SourceFileName)) return SourceNotFound();

  CheckSourceKind(SourceFileName);
  if (UseOdbc) {
    // A check names no data source file: only the password must fit the string.
    if (const std::string problem = ConnectionStringProblem(
            SourceUser, SourcePassword, Check ? "" : AbsolutePath(DataSourceFileName));
        !problem.empty())
      throw RunError(problem);
  }
  if (Check) {
    PrepareToCheck();
  } else {
    // What the run needs, looked at before anything is written.
    CheckRunFolderWritable();
    CheckTargetFiles(TargetBaseName, DataSourceFileName);
    CheckFilesToReplace(TargetBaseName, DataSourceFileName, SaveEachRow);
    InitBase(TargetBase, TargetBaseName);
    // Taken first, so that two runs started together cannot both find no base to keep.
    MarkerHold marker(TargetBase);
    if (!marker.Take()) throw EngineFailure();
    RefuseBaseWrittenMeanwhile();
    RefuseUnforcedReplace();
    RefuseReplacingTheBackup();
    // Done, not asked: the only way to know that the save will find its folder.
    ProbeTempFolder(TargetBaseName);
    CheckSourceFile(SourceFileName);
    if (UseOdbc) CheckSourceOpensDirectly(AbsolutePath(SourceFileName));
    if (AfterChecks) AfterChecks();
    // Written under the marker: two runs in one folder never race on it.
    WriteWholeFile(DataSourceFileName, DataSourceFileText());
    MoveTo(RunStage::WorkBegun);
    if (SaveEachRow) {
      // One save per change takes the marker for each save itself.
      marker.Release();
    } else {
      // The whole run is one batch: the marker held on to the end, one save. It reads no old
      // base, so an old base that is foreign or broken is replaced as well.
      if (!BeginBatch(TargetBase, BatchStart::CreateBase)) throw EngineFailure();
      marker.HandOver();
    }
  }
  OpenSource();

  // One save per change holds no marker until its first save: the base is looked at again.
  if (SaveEachRow) RefuseBaseWrittenMeanwhile();
  WriteLine("Creating KXBase...");
  MoveTo(RunStage::Writing);
  summary_.Pass = PassReached::No;
  CreateTargetBaseForCopies(Target);
  // The schema's InitBase cleared it; the handle of a check must never reach a marker.
  if (Check) TargetBase.NoBusyMarker = true;

  for (std::size_t t = 0; t < TableCopies.size(); ++t) CopyTable(TableCopies[t], idIsKey_.at(t));

  WriteLine("Setting dates and prices...");
  const auto passStart = std::chrono::steady_clock::now();
  summary_.Pass = PassReached::StoppedByError;
  try {
    SetDatesAndPrices(Target, Check ? &ValuesNotConverted : nullptr);
  } catch (...) {
    summary_.PassSeconds = SecondsSince(passStart);
    summary_.OrdersCompleted = EngineCalls.RowsRewritten["ORDERS"];
    summary_.PartsDated = EngineCalls.RowsRewritten["ADDEDDETAILS"];
    throw;
  }
  summary_.Pass = PassReached::Done;
  summary_.PassSeconds = SecondsSince(passStart);
  summary_.OrdersCompleted = EngineCalls.RowsRewritten["ORDERS"];
  summary_.PartsDated = EngineCalls.RowsRewritten["ADDEDDETAILS"];
  if (Check) {
    // Nothing to save: the in-memory base goes with the process.
    summary_.NotSaved = "not written (--check writes nothing)";
  } else {
    if (InBatch(TargetBase)) {
      // Held off by the marker all along; looked at again all the same, right before the save.
      RefuseBaseWrittenMeanwhile();
      // The save backs up the base it replaces: an empty one goes first, so that a former
      // backup stays as it is (it is put back if the save fails).
      MoveTo(RunStage::Saving);
      emptyBaseRemoved_ = RemoveEmptyFile(TargetBaseName, baseAtStart_);
      if (!EndBatch(TargetBase)) throw EngineFailure();
    }
    MoveTo(RunStage::Saved);
    if (AfterSave) AfterSave();

    // The check of the result: the saved file holds the rows written to each category.
    summary_.BasePath = AbsolutePath(TargetBaseName);
    summary_.BaseBytes =
        static_cast<std::uint64_t>(std::max<std::int64_t>(FileSizeOf(TargetBaseName), 0));
    summary_.CheckProblems = CheckSavedBase(TargetBaseName, EngineCalls.RowsWritten);
    for (const std::string& problem : summary_.CheckProblems) ErrorOutput.WriteLine(problem);
  }
  if (SummaryShown()) ShowRunSummary();

  WriteLine("");
  WriteLine(Check ? "Check done: nothing was written." : "Done! Press any key...");
  int exitCode = ExitDone;
  // Trouble after the base was replaced: the conversion is done, and that is what is said.
  if (!Check && TargetBase.Aftermath.Any()) {
    for (const std::string& line : AftermathLines(TargetBase)) ErrorOutput.WriteLine(line);
    exitCode = ExitSavedWithTrouble;
  }
  const auto checkFailures = static_cast<int>(summary_.CheckProblems.size());
  const std::int64_t lostLogLines = TargetBase.LogLinesLost;
  if (EngineCalls.Failed > 0 || Warnings.Count() > 0 || checkFailures > 0 || lostLogLines > 0) {
    // A check keeps no log to send the person to.
    ErrorOutput.WriteLine(RunEndSummary(Warnings.Count(), EngineCalls.Failed,
                                        EngineCalls.FirstFailure, checkFailures,
                                        Check ? "" : TargetBase.LogFN, lostLogLines));
    exitCode = ExitIncomplete;
  }
  if (ValuesNotConverted.Count() > 0) {
    for (const std::string& line : ValuesNotConverted.Closing()) ErrorOutput.WriteLine(line);
    ErrorOutput.WriteLine(ValuesNotConvertedEnd);
    exitCode = 1;
  }
  WaitForKey("Done! Press any key...", true);
  return exitCode;
}

void ConversionRun::PrepareToCheck() {
  CheckSourceFile(SourceFileName);
  if (UseOdbc) CheckSourceOpensDirectly(AbsolutePath(SourceFileName));
  if (AfterChecks) AfterChecks();
  // The engine's own switches for a base in memory: no marker is taken or looked for, no log
  // line is written, nothing is read (the batch creates the base), and the batch is never ended
  // or cancelled, so nothing is saved or loaded.
  InitBase(TargetBase, TargetBaseName);
  TargetBase.NoBusyMarker = true;
  if (!BeginBatch(TargetBase, BatchStart::CreateBase)) throw EngineFailure();
}

void ConversionRun::OpenSource() {
  std::vector<std::string> tables;
  for (const TableCopy& copy : TableCopies) tables.emplace_back(copy.Table);
  // Through the library whichever reader reads the rows: the ODBC driver gives no indexes.
  idIsKey_ = TablesKeyedById(AbsolutePath(SourceFileName), tables);
  if (!UseOdbc) {
    // Read directly, the tables are read ahead in a thread of their own, in the order copied.
    ODBCConnection1 = OpenMdbSourceReadAhead(AbsolutePath(SourceFileName), std::move(tables), Warnings);
    return;
  }
  // The capture's thread must go on reading the driver's output, or the driver would stop in a
  // write holding the lock of stderr's stream: the run is ended from a thread of its own.
  DriverLoopWatch watch{DriverLoopLines, [this](const std::string& table, const std::string& complaint) {
                          std::thread([this, table, complaint] { StopLoopingDriver(table, complaint); })
                              .detach();
                        }};
  // A check connects with the data source file's settings given in the connection string.
  ODBCConnection1 =
      Check ? OpenOdbcSourceWithoutFile(SourceUser, SourcePassword, DriverName, SourceFileName,
                                        Warnings, std::move(watch))
            : OpenOdbcSource(SourceUser, SourcePassword, AbsolutePath(DataSourceFileName), Warnings,
                             std::move(watch));
}

void ConversionRun::StopLoopingDriver(const std::string& table, const std::string& complaint) noexcept {
  // The run's own thread stays inside the driver, which never returns to it: nothing else uses
  // the handle, the log or the marker meanwhile.
  std::string line = "the ODBC driver loops on this file";
  if (!table.empty()) line += " while it reads " + table;
  line += ": " + Thousands(static_cast<std::int64_t>(DriverLoopLines)) +
          " lines of its complaints with no row (the last: \"" + complaint + "\"); it was stopped";
  line = WithSentence(WithSentence(line, EndAfterError()),
                      "Run without --odbc: the default reader does not loop on this file.");
  try {
    ErrorOutput.WriteLine(line);
  } catch (...) {
  }
  platform::RestoreTerminalEcho();
  std::_Exit(1);
}

int ConversionRun::SourceNotFound() {
  WriteLine("Tarnvik2.dat not found!");
  // A run that converted nothing is no success to a script.
  std::string where = std::string(SourceFileName) + " not found in the folder " + CurrentFolder();
  const std::vector<std::string> others = NamesInOtherCase(".", SourceFileName);
  for (std::size_t i = 0; i < others.size(); ++i)
    where += (i == 0 ? "; there is " : " and ") + others[i];
  if (!others.empty()) {
    where += std::string(" (the name must be ") + SourceFileName + "): rename it";
  } else {
    // Any name: the old program's file may have been copied under another.
    const AccessFilesFound access = AccessFilesIn(".", AccessFilesShown);
    if (access.Count == 0) {
      where += std::string("; put the old program's Access file there as ") + SourceFileName +
               ", or name the folder that holds it (kxconvert FOLDER)";
    } else {
      where += access.Count == 1 ? "; the Access file there: " : "; the Access files there: ";
      for (std::size_t i = 0; i < access.Names.size(); ++i)
        where += (i == 0 ? "" : i + 1 == access.Count ? " and " : ", ") + access.Names[i];
      if (access.Count > access.Names.size())
        where += " and " + std::to_string(access.Count - access.Names.size()) + " more";
      where += std::string(access.Count == 1 ? ": rename it to " : ": rename the one to convert to ") +
               SourceFileName;
    }
  }
  ErrorOutput.WriteLine(where);
  WaitForKey(CloseWindowPrompt, false);
  return ExitFailed;
}

void ConversionRun::WaitForKey(const std::string& prompt, bool promptOnOutput) {
  if (Check) return;
  // A key typed during the run must not dismiss the end unseen.
  platform::DiscardTypedKeys();
  // A wait with nothing said looks like a hang; said only where a key can be pressed (input
  // from a file, a pipe or NUL ends the wait at once).
  if (platform::IsTerminal(platform::StandardStream::Input) &&
      !(promptOnOutput && platform::IsTerminal(platform::StandardStream::Output)) &&
      ErrorOutput.IsTerminal())
    ErrorOutput.WriteLine(prompt);
  ReadKeyCode();
}

bool ConversionRun::SummaryShown() const { return Check || ShowSummary || ErrorOutput.IsTerminal(); }

void ConversionRun::ShowRunSummary() {
  // The table that an error ended is timed to the error.
  if (!summary_.Tables.empty() && summary_.Tables.back().Seconds == 0)
    summary_.Tables.back().Seconds = SecondsSince(tableStart_);
  for (const std::string& line : FormatRunSummary(summary_)) {
    if (Check) WriteLine(line);
    else ErrorOutput.WriteLine(line);
  }
}

void ConversionRun::MoveTo(RunStage next) {
  if (!RunStageMoveAllowed(stage_, next, Check))
    throw std::logic_error("the conversion run cannot move from " + std::string(RunStageName(stage_)) +
                           " to " + std::string(RunStageName(next)));
  stage_ = next;
}

void ConversionRun::RefuseBaseWrittenMeanwhile() {
  if (StampOf(TargetBaseName).SameAs(baseAtStart_)) return;
  writtenMeanwhile_ = true;
  throw RunError(std::string(TargetBaseName) +
                     " was written by another run meanwhile; nothing was saved, and the base and "
                     "its backup are as that run left them",
                 "Look at that base (sbase KXBase.sdb info) before running again.");
}

void ConversionRun::RefuseUnforcedReplace() {
  const platform::PathStatus base = platform::StatusOf(TargetBaseName, platform::Links::Follow);
  hadBase_ = base.Exists();
  if (!hadBase_ || base.Size == 0 || Force) return;
  std::string what = Plural(static_cast<std::int64_t>(base.Size), "byte", "bytes");
  if (const auto rows = BaseRows(TargetBaseName)) what += ", " + Plural(*rows, "row", "rows");
  else what += ", not a base that loads";
  throw RunError(std::string(TargetBaseName) + " in the folder " + CurrentFolder() +
                 " already holds a base (" + what +
                 "); move it away, or run again with --force to replace it" +
                 (SaveEachRow ? " (with --save-each-row the old base is not kept)"
                              : " (the old base is then kept as " + BackupName(TargetBaseName) + ")"));
}

void ConversionRun::RefuseReplacingTheBackup() {
  const std::string backup = BackupName(TargetBaseName);
  const FileStamp former = StampOf(backup);
  if (!SaveEachRow || (hadBase_ && baseAtStart_.Size > 0) || !former.Exists() || former.Size == 0)
    return;
  std::string what = Plural(former.Size, "byte", "bytes");
  if (const auto rows = BaseRows(backup)) what += ", " + Plural(*rows, "row", "rows");
  throw RunError(backup + " in the folder " + CurrentFolder() + " holds a base (" + what + ") and " +
                 (hadBase_ ? std::string(TargetBaseName) + " is empty"
                           : "there is no " + std::string(TargetBaseName)) +
                 "; with --save-each-row every save replaces the backup, so it would be lost: "
                 "move it away, or run without --save-each-row (which leaves it as it is)");
}

std::string ConversionRun::EndAfterError() noexcept {
  // A check's batch is never ended or cancelled: a cancel would load the base in the folder.
  if (Check) return WritingBegan(stage_) ? "Nothing was written: this was a check." : "";
  try {
    if (InBatch(TargetBase)) CancelBatch(TargetBase);
  } catch (...) {
  }
  // The empty base goes back where it was; never over a base saved meanwhile.
  if (stage_ == RunStage::Saving && emptyBaseRemoved_) RestoreEmptyFile(TargetBaseName, baseAtStart_);
  if (stage_ == RunStage::Starting || writtenMeanwhile_) return "";
  std::string text =
      stage_ == RunStage::Saved ? std::string(TargetBaseName) + " was saved before the error."
      : SaveEachRow && stage_ == RunStage::Writing
          ? std::string("The rows converted before the error stay in ") + TargetBaseName + "."
      : hadBase_ ? std::string("Nothing was saved: ") + TargetBaseName + " is as it was before the run."
                 : std::string("Nothing was saved: no ") + TargetBaseName + " was written.";
  // What a save or the marker's release met after its point of no return is true as well.
  try {
    for (const std::string& line : AftermathLines(TargetBase)) text = WithSentence(text, line);
  } catch (...) {
  }
  return text;
}

int ConversionRun::EndWithError(const std::exception& error) noexcept {
  const std::string sentence = EndAfterError();
  try {
    std::fflush(stdout);
    // What was read and converted up to the error, once the copies began.
    if (WritingBegan(stage_) && SummaryShown()) {
      summary_.NotSaved = AfterAColon(sentence);
      ShowRunSummary();
    }
  } catch (...) {
  }
  const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr;
  std::string line;
  try {
    // The values a check went on past come first, as the run would have ended at the first.
    if (Check)
      for (const std::string& closing : ValuesNotConverted.Closing()) ErrorOutput.WriteLine(closing);
    line = outOfMemory ? WithSentence(WithSentence(OutOfMemoryText(summary_), sentence), OutOfMemoryStep)
                       : WithSentence(WithSentence(error.what(), sentence), NextStepOf(error));
  } catch (...) {
  }
  std::fflush(stdout);
  if (line.empty() && outOfMemory) {
    // Not even the line could be made: what failed, without the sizes.
    std::fprintf(stderr, "Out of memory: converting %s needed more memory than this program could get.\n",
                 SourceFileName);
    std::fflush(stderr);
  } else {
    try {
      ErrorOutput.WriteLine(line);
    } catch (...) {
      std::fprintf(stderr, "%s\n", line.c_str());
      std::fflush(stderr);
    }
  }
  WaitInOwnWindow();
  return ExitFailed;
}

void ConversionRun::WaitInOwnWindow() noexcept {
  // A window that the program owns (started by a double-click) closes with it: it stays until a
  // key so that the person can read why the run ended. Input from NUL or a pipe ends at once.
  if (Check || !platform::OwnsConsoleWindow() || !platform::IsTerminal(platform::StandardStream::Input))
    return;
  try {
    ErrorOutput.WriteLine(CloseWindowPrompt);
    platform::DiscardTypedKeys();
    ReadKeyCode();
  } catch (...) {
  }
}

void ConversionRun::CopyTable(const TableCopy& copy, bool idIsKey) {
  WriteLine("Copying " + std::string(copy.Table) + " table...");
  TableTally& tally = summary_.Tables.emplace_back();
  tally.Table = copy.Table;
  tally.Category = copy.Category;
  tableStart_ = std::chrono::steady_clock::now();
  // Rows are fetched and mapped one at a time.
  const std::unique_ptr<SourceCursor> source = ODBCConnection1->Select(tally.Table);
  if (const auto counted = source->Counted()) tally.Counted = static_cast<std::int64_t>(*counted);
  RequireFields(source->Fields(), copy.Fields);
  if (tally.Counted)
    ReserveRows(Target.Base, tally.Category,
                RowsToReserve(*tally.Counted, copy.RowLength, FileSizeOf(SourceFileName)));
  ProgressLine progress(ErrorOutput);
  // Made once per table and reused for every row.
  TStringArray rowData(static_cast<size_t>(copy.RowLength));
  SeenIds ids;
  while (source->Next()) {
    const SourceRow row = source->Row();
    // The row is converted as well: it is what the file holds, and nothing tells which of the
    // two is the true one.
    if (const auto id = idIsKey ? ParseWholeNumber(row.Field("Id")) : std::nullopt;
        id && ids.Repeated(*id))
      Warnings.Warn(tally.Table + ": the Id " + std::to_string(*id) +
                    " is read again (a damaged file can repeat rows); this row is converted as "
                    "well, so " + tally.Category + " holds more than one row of ID " +
                    std::to_string(*id));
    if (MapRow(copy, row, rowData)) {
      if (TrackedAddRow(Target, tally.Category, rowData) == -1) ++tally.Refused;
      else ++tally.Written;
    }
    // Read up to this row: a row that an error ends is not counted.
    tally.Read = static_cast<std::int64_t>(source->Fetched());
    tally.Skipped = tally.Read - tally.Written - tally.Refused;
    progress.Show(tally.Table, tally.Written + tally.Refused, source->Counted());
  }
  progress.Clear();
  tally.Read = static_cast<std::int64_t>(source->Fetched());
  // Rows the source read but did not hand over (rows without a single value).
  tally.Skipped = tally.Read - tally.Written - tally.Refused;
  if (const auto counted = source->Counted()) tally.Counted = static_cast<std::int64_t>(*counted);
  tally.Seconds = SecondsSince(tableStart_);
}

bool ConversionRun::MapRow(const TableCopy& copy, const SourceRow& row, TStringArray& rowData) {
  try {
    copy.Mapping(row, TargetBase, rowData);
    return true;
  } catch (const ValueError& error) {
    if (!Check) throw;
    ValuesNotConverted.Add(error);
    return false;
  }
}
