#include "converter/Unit1.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <algorithm>
#include <chrono>

#include "converter/dates_prices.h"
#include "converter/saved_base_check.h"
#include "converter/run_error.h"
#include "converter/source_file_check.h"
#include "converter/target_schema.h"
#include "converter/tracked_calls.h"
#include "fileutil/fd_io.h"
#include "fileutil/file_utils.h"
#include "fileutil/terminal.h"
#include "fileutil/unique_fd.h"

TBaseRec TargetBase;
std::string SourcePassword = "2804417";
std::unique_ptr<TForm1> Form1;

namespace {

const char* const SourceFileName = "Tarnvik2.dat";
const char* const TargetBaseName = "KXBase.sdb";
const char* const DataSourceFileName = "base.dsn";

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every console write is checked: a console that cannot be written ends the run.
void WriteLine(const std::string& line) {
  if (std::fputs(line.c_str(), stdout) < 0 || std::fputc('\n', stdout) == EOF ||
      std::fflush(stdout) != 0)
    throw IoError("WriteLn", "standard output", errno);
}

// Written as a new file beside path and renamed over it, so that a path that is a symbolic link
// is replaced itself and whatever it points at is never written.
void WriteWholeFile(const std::string& path, const std::string& text) {
  const std::string fresh = path + "_NEW";
  ::unlink(fresh.c_str());  // a leftover of a killed run; never followed if it is a link
  UniqueFd fd(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.Valid()) throw IoError("Rewrite", fresh, errno);
  try {
    WriteAll(fd.Get(), text.data(), text.size(), "WriteLn", fresh);
    if (const int err = fd.Close(); err != 0) throw IoError("Close", fresh, err);
    if (::rename(fresh.c_str(), path.c_str()) != 0) throw IoError("Rename", path, errno);
  } catch (...) {
    ::unlink(fresh.c_str());
    throw;
  }
}

// The run writes a new base; through a link it would replace whatever the link points at.
void RefuseLinkedBase() {
  struct stat st {};
  if (::lstat(TargetBaseName, &st) == 0 && S_ISLNK(st.st_mode))
    throw RunError(std::string(TargetBaseName) +
                   " is a symbolic link; the converter will not replace what it points at");
}

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) throw IoError("GetCurrentDir", ".", errno);
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string AbsolutePath(const std::string& name) {
  std::string path = CurrentFolder();
  if (path.empty() || path.back() != '/') path += '/';
  return path + name;
}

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

int TForm1::FormShow() {
  EngineCalls = TEngineCallTally();
  // Nothing of the engine or the file utilities reaches the console; the log keeps it all.
  SFPSUMessages = false;
  ConsoleEcho = false;
  WriteLine(std::string("Tarnvik2 to Korvex 1.4 base converter ") + ConverterVersion + ".");
  WriteLine("");
  if (!Exists(SourceFileName)) {
    WriteLine("Tarnvik2.dat not found!");
    // A run that converted nothing is no success to a script.
    ErrorOutput.WriteLine(std::string(SourceFileName) + " not found in the folder " +
                          CurrentFolder());
    ReadKeyCode();
    return 1;
  }

  RefuseLinkedBase();
  WriteWholeFile(DataSourceFileName, DataSourceFileText());
  CheckSourceFile(SourceFileName);
  // Read directly, the tables are read ahead in a thread of their own, in the order copied.
  std::vector<std::string> tables;
  for (const TableCopy& copy : TableCopies) tables.emplace_back(copy.Table);
  ODBCConnection1 =
      UseOdbc ? OpenOdbcSource("admin", SourcePassword, AbsolutePath(DataSourceFileName), Warnings)
              : OpenMdbSourceReadAhead(AbsolutePath(SourceFileName), std::move(tables), Warnings);

  WriteLine("Creating KXBase...");
  // The whole run is one batch: the marker held from before the creation to the end, one save.
  // It reads no old base, so an old base that is empty, foreign or broken is replaced as well.
  InitBase(TargetBase, TargetBaseName);
  if (!SaveEachRow && !BeginBatch(TargetBase, TBatchStart::CreateBase))
    throw RunError(EngineErrorText());
  CreateTargetBase();
  // The one service; every copied order refers to it as "1".
  TStringArray service(2);
  service[1] = "Ремонт";
  TrackedAddRow("SERVICES", service);
  // From here on every copied row keeps its source ID.
  UseRowDataID = true;

  RunSummary summary;
  for (const TableCopy& copy : TableCopies)
    summary.Tables.push_back(CopyTable(copy.Table, copy.Category, copy.RowLength, copy.Mapping));

  WriteLine("Setting dates and prices...");
  const auto passStart = std::chrono::steady_clock::now();
  SetDatesAndPrices();
  summary.PassSeconds = SecondsSince(passStart);
  summary.OrdersCompleted = EngineCalls.RowsRewritten["ORDERS"];
  summary.PartsDated = EngineCalls.RowsRewritten["ADDEDDETAILS"];
  if (InBatch(TargetBase) && !EndBatch(TargetBase)) throw RunError(EngineErrorText());
  if (AfterSave) AfterSave();

  // The check of the result: the saved file holds the rows written to each category.
  summary.BasePath = AbsolutePath(TargetBaseName);
  summary.BaseBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(FileSizeOf(TargetBaseName), 0));
  summary.CheckProblems = CheckSavedBase(TargetBaseName, EngineCalls.RowsWritten);
  for (const std::string& problem : summary.CheckProblems) ErrorOutput.WriteLine(problem);
  if (ShowSummary || ErrorOutput.IsTerminal())
    for (const std::string& line : FormatRunSummary(summary)) ErrorOutput.WriteLine(line);

  WriteLine("");
  WriteLine("Done! Press any key...");
  int exitCode = 0;
  const auto checkFailures = static_cast<int>(summary.CheckProblems.size());
  if (EngineCalls.Failed > 0 || Warnings.Count() > 0 || checkFailures > 0) {
    ErrorOutput.WriteLine(RunEndSummary(Warnings.Count(), EngineCalls.Failed,
                                        EngineCalls.FirstFailure, checkFailures,
                                        TargetBase.LogFN));
    exitCode = 2;
  }
  // A key typed during the run must not dismiss the end unseen.
  DiscardTypedKeys();
  ReadKeyCode();
  return exitCode;
}

TableTally TForm1::CopyTable(std::string_view table, std::string_view category,
                             std::int32_t rowLength, TableMapping mapping) {
  WriteLine("Copying " + std::string(table) + " table...");
  TableTally tally{std::string(table), std::string(category)};
  const auto start = std::chrono::steady_clock::now();
  // Rows are fetched and mapped one at a time.
  const std::unique_ptr<SourceCursor> source = ODBCConnection1->Select(tally.Table);
  ProgressLine progress(ErrorOutput);
  // Made once per table and reused for every row.
  TStringArray rowData(static_cast<size_t>(rowLength));
  while (source->Next()) {
    mapping(source->Row(), rowData);
    if (TrackedAddRow(tally.Category, rowData) == -1) ++tally.Refused;
    else ++tally.Written;
    progress.Show(tally.Table, tally.Written + tally.Refused, source->Counted());
  }
  progress.Clear();
  tally.Read = static_cast<std::int64_t>(source->Fetched());
  tally.Seconds = SecondsSince(start);
  return tally;
}

std::string EngineErrorText() {
  // The engine's line without its stamp and computer name: operation, message, detail.
  const std::string origin = std::string(1, ' ').append(ComputerName()).append(" - ");
  const auto at = LastErrorText.find(origin);
  return at == std::string::npos ? LastErrorText : LastErrorText.substr(at + origin.size());
}

namespace {

constexpr const char* UsageLine =
    "usage: kxconvert [--save-each-row] [--summary] [--odbc] [--help] [--version]";
constexpr const char* HelpText =
    "usage: kxconvert [--save-each-row] [--summary] [--odbc] [--help] [--version]\n"
    "Converts Tarnvik2.dat in the working folder into the category base KXBase.sdb.\n"
    "  --save-each-row  save the base after every change, as the old program did (slow: the\n"
    "                   time grows with the square of the rows; for reproducing its log and\n"
    "                   backup). By default the run is one batch, saved once at the end.\n"
    "  --summary        print the summary of the run on standard error also when it is not a\n"
    "                   terminal (on a terminal it is always printed)\n"
    "  --odbc           read the source through the ODBC driver that base.dsn names\n"
    "                   (\"Microsoft Access Driver (*.mdb)\") instead of directly through MDB\n"
    "                   Tools' library (through MDB Tools' driver some long texts and dates\n"
    "                   cannot be read whole: each such value is warned about)\n"
    "  --help           print this text\n"
    "  --version        print the version\n"
    "The source password is taken from KXCONVERT_PASSWORD (default 2804417).\n"
    "Exit codes: 0 done; 1 an error ended the run, or nothing was converted; 2 done, but\n"
    "something failed or was not read whole (see standard error); 64 a wrong command line.\n";

void PrintError(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

}  // namespace

int RunApplication(int argc, char** argv) {
  bool saveEachRow = false, showSummary = false, useOdbc = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(HelpText, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("kxconvert %s\n", ConverterVersion);
      return 0;
    }
    if (arg == "--save-each-row") {
      saveEachRow = true;
      continue;
    }
    if (arg == "--summary") {
      showSummary = true;
      continue;
    }
    if (arg == "--odbc") {
      useOdbc = true;
      continue;
    }
    PrintError(std::string("kxconvert: unknown argument \"") + arg + "\"; " + UsageLine);
    return 64;
  }
  if (const char* password = std::getenv("KXCONVERT_PASSWORD")) SourcePassword = password;
  Form1 = std::make_unique<TForm1>();
  Form1->SaveEachRow = saveEachRow;
  Form1->ShowSummary = showSummary;
  Form1->UseOdbc = useOdbc;
  try {
    return Form1->FormShow();
  } catch (const std::exception& error) {
    PrintError(error.what());
  }
  // The rows converted before the error stay: the batch is saved.
  try {
    if (InBatch(TargetBase) && !EndBatch(TargetBase)) PrintError(EngineErrorText());
  } catch (const std::exception& error) {
    PrintError(error.what());
  }
  return 1;
}
