#pragma once
// The conversion run: the old workshop program's Access file "Tarnvik2.dat" in the working
// directory becomes the category base "KXBase.sdb" of the new one. The run owns everything it
// works with: the base handle, the tally of its engine calls, the source connection, its
// console and warnings, and how far it got. Its steps (the schema, the mappings, the final
// pass) are handed the target's handle and tally, never reach them on their own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "converter/mappings.h"
#include "converter/run_stage.h"
#include "converter/run_summary.h"
#include "converter/run_warnings.h"
#include "converter/source_db.h"
#include "converter/tracked_calls.h"
#include "converter/value_problems.h"
#include "fileutil/error_console.h"
#include "fileutil/file_stamp.h"
#include "platform/build_info.h"
#include "sbase/SBase2.h"

// The version in the banner and the answer to --version.
inline constexpr const char* ConverterVersion = platform::ProgramVersion;

// The source file that a run converts, in the folder it works in.
inline constexpr const char* SourceFileName = "Tarnvik2.dat";

// The source database's password when KXCONVERT_PASSWORD is not set.
inline constexpr const char* DefaultSourcePassword = "2804417";

// The 13 lines of the data source file, each ended by CR LF.
std::string DataSourceFileText();

class ConversionRun {
 public:
  ConversionRun() = default;
  // The writer handed to the steps refers to the run's own handle and tally.
  ConversionRun(const ConversionRun&) = delete;
  ConversionRun& operator=(const ConversionRun&) = delete;

  // One save per change, as the old program did, instead of one batch for the whole run.
  bool SaveEachRow = false;
  // The summary also when standard error is not a terminal.
  bool ShowSummary = false;
  // Replace a KXBase.sdb that is there and not empty.
  bool Force = false;
  // The source read through the ODBC driver that base.dsn names instead of directly through
  // MDB Tools' library.
  bool UseOdbc = false;
  // A check: the whole source read, mapped and passed over in memory, and nothing written at
  // all (no base, log, data source file, marker or temporary file; a base that is there is not
  // looked at); the summary on standard output, no key wait. It goes on past each value that
  // the run would end at (its row left out, or its order left as it is), lists them, and ends
  // with the run's exit code, 1.
  bool Check = false;
  // The source database's password. It goes into the connection string only.
  std::string SourcePassword = DefaultSourcePassword;
  // Through --odbc: this many lines of the driver's complaints with no row between them mean
  // that the driver loops (DriverLoopWatch), and end the run. No file that the driver reads
  // gives more than a few hundred lines; the driver writes about a hundred thousand a second
  // when it loops, its memory growing by some 70 bytes a line.
  std::size_t DriverLoopLines = 200000;
  // Called right after the final save, before its check; a seam for tests.
  std::function<void()> AfterSave;
  // Called right after the checks made before the work; a seam for tests.
  std::function<void()> AfterChecks;

  // The whole run. Returns the exit code (fileutil/exit_codes.h): ExitDone, ExitFailed when the
  // source is missing, ExitIncomplete. An error that ends the run is thrown (RunError, IoError).
  int Run();

  // After an error ended the run: cancels the batch, so that the base in the folder stays as
  // it was, and says in one sentence what became of the base (empty before the work began).
  std::string EndAfterError() noexcept;

  // An error ended the run: the batch cancelled (EndAfterError), the summary of what was read
  // and converted up to the error where one is shown, then the error's one line on standard
  // error: what failed, what became of the base, and what to do. Returns ExitFailed.
  int EndWithError(const std::exception& error) noexcept;
  // After an error, in a console window that only this program uses (Windows: started by a
  // double-click), the prompt on standard error and a wait for a key; nothing anywhere else.
  void WaitInOwnWindow() noexcept;

 private:
  // The start of a check: the handle made an in-memory base that nothing is ever saved from.
  void PrepareToCheck();
  // The source opened through the reader chosen.
  void OpenSource();
  // On a thread of its own, while the run's own thread is inside the looping ODBC driver: ends
  // the process as Ctrl+C would, with the batch cancelled (its marker released, the base in the
  // folder as it was) and the terminal's echo given back; one line says why. Never returns.
  [[noreturn]] void StopLoopingDriver(const std::string& table, const std::string& complaint) noexcept;
  // Tarnvik2.dat is not in the folder: says so, naming the folder and the Access files that
  // are there, and waits for a key.
  int SourceNotFound();
  // A key wait (none in a check). The wait is said on standard error wherever a person can
  // press a key (standard input a terminal) and sees standard error, unless prompt is already on
  // standard output and standard output is that terminal (the old program's "Done! Press any
  // key..."); promptOnOutput tells which.
  void WaitForKey(const std::string& prompt, bool promptOnOutput);
  // The summary's lines, to standard output in a check and to standard error otherwise, when
  // one is shown: in a check always, else on a terminal or with ShowSummary.
  void ShowRunSummary();
  bool SummaryShown() const;


  // Under the busy marker: a KXBase.sdb that is there and not empty is replaced only with
  // Force; else the run ends (RunError) naming it, its size and rows, and what to do.
  void RefuseUnforcedReplace();
  // The run replaces only the base it saw when it began (Force means that base, never one that
  // another run wrote meanwhile): ends the run (RunError) when KXBase.sdb is no longer what it
  // was then.
  void RefuseBaseWrittenMeanwhile();
  // With one save per change every save replaces the backup: a run over an empty or missing
  // base would replace a former backup, perhaps the only copy of a worked base. Ends the run
  // (RunError) naming it.
  void RefuseReplacingTheBackup();

  // One table copied; its tally is the last of summary_'s, kept up to date row by row. Where
  // the table's own index makes its Id unique (idIsKey), an Id read again is damage and warned
  // about; elsewhere Access allows it, and each such row is a row of its own, as the old
  // program made it.
  void CopyTable(const TableCopy& copy, bool idIsKey);
  // The row mapped into rowData. In a check, a value that the run would end at is listed and
  // the row left out: false.
  bool MapRow(const TableCopy& copy, const SourceRow& row, TStringArray& rowData);

  // The one base handle of the run; every engine call is made on it.
  TBaseRec TargetBase;
  EngineCallTally EngineCalls;
  TargetWriter Target{TargetBase, EngineCalls};
  // The program's own standard error, also while the driver's output is captured.
  ErrorConsole ErrorOutput;
  RunWarnings Warnings{ErrorOutput};
  // In a check, the values that the run would end at, each listed as it is found.
  ValueProblems ValuesNotConverted{ErrorOutput};
  std::unique_ptr<SourceDb> ODBCConnection1;
  // For each table of TableCopies, in order: whether its Id is its key (a unique index on it).
  std::vector<bool> idIsKey_;
  // KXBase.sdb as the run found it when it began, before it waited for the marker.
  FileStamp baseAtStart_;
  // What was read and written so far, for the summary at the end or after an error.
  RunSummary summary_;
  std::chrono::steady_clock::time_point tableStart_{};
  // How far the run got, for what an error leaves behind; moved only by MoveTo.
  RunStage stage_ = RunStage::Starting;
  // Facts met on the way, not stages of it.
  bool hadBase_ = false;           // a KXBase.sdb was there before the run
  bool emptyBaseRemoved_ = false;  // an empty KXBase.sdb removed for the save (not backed up)
  bool writtenMeanwhile_ = false;  // another run wrote KXBase.sdb after this one began

  // The one place where the stage changes: a move that RunStageMoveAllowed does not allow is
  // a fault of the program, and ends the run (std::logic_error) before it does anything more.
  void MoveTo(RunStage next);
};
