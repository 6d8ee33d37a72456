#include "converter/Unit1.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "converter/dates_prices.h"
#include "converter/run_error.h"
#include "converter/source_file_check.h"
#include "converter/target_schema.h"
#include "converter/tracked_calls.h"
#include "fileutil/fd_io.h"
#include "fileutil/file_utils.h"
#include "fileutil/unique_fd.h"

TBaseRec TargetBase;
std::string SourcePassword = "2804417";
std::unique_ptr<TForm1> Form1;

namespace {

const char* const SourceFileName = "Tarnvik2.dat";
const char* const DataSourceFileName = "base.dsn";

// Every console write is checked: a console that cannot be written ends the run.
void WriteLine(const std::string& line) {
  if (std::fputs(line.c_str(), stdout) < 0 || std::fputc('\n', stdout) == EOF ||
      std::fflush(stdout) != 0)
    throw IoError("WriteLn", "standard output", errno);
}

void WriteWholeFile(const std::string& path, const std::string& text) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd.Valid()) throw IoError("Rewrite", path, errno);
  WriteAll(fd.Get(), text.data(), text.size(), "WriteLn", path);
  if (const int err = fd.Close(); err != 0) throw IoError("Close", path, err);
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
  FailedEngineCalls = 0;
  // Nothing of the engine or the file utilities reaches the console; the log keeps it all.
  SFPSUMessages = false;
  ConsoleEcho = false;
  WriteLine("Tarnvik2 to Korvex 1.4 base converter 1.0 beta.");
  WriteLine("");
  if (!Exists(SourceFileName)) {
    WriteLine("Tarnvik2.dat not found!");
    // A run that converted nothing is no success to a script.
    ErrorOutput.WriteLine(std::string(SourceFileName) + " not found in the folder " +
                          CurrentFolder());
    ReadKeyCode();
    return 1;
  }

  WriteWholeFile(DataSourceFileName, DataSourceFileText());
  CheckSourceFile(SourceFileName);
  ODBCConnection1 =
      OpenOdbcSource("admin", SourcePassword, AbsolutePath(DataSourceFileName), Warnings);

  WriteLine("Creating KXBase...");
  CreateTargetBase();
  // The one service; every copied order refers to it as "1".
  TStringArray service(2);
  service[1] = "Ремонт";
  TrackedAddRow("SERVICES", service);
  // From here on every copied row keeps its source ID.
  UseRowDataID = true;

  for (const TableCopy& copy : TableCopies)
    CopyTable(copy.Table, copy.Category, copy.RowLength, copy.Mapping);

  WriteLine("Setting dates and prices...");
  SetDatesAndPrices();

  WriteLine("");
  WriteLine("Done! Press any key...");
  int exitCode = 0;
  if (FailedEngineCalls > 0 || Warnings.Count() > 0) {
    ErrorOutput.WriteLine(RunEndSummary(Warnings.Count(), FailedEngineCalls, TargetBase.LogFN));
    exitCode = 2;
  }
  ReadKeyCode();
  return exitCode;
}

void TForm1::CopyTable(std::string_view table, std::string_view category, std::int32_t rowLength,
                       TableMapping mapping) {
  WriteLine("Copying " + std::string(table) + " table...");
  // Rows are fetched and mapped one at a time.
  const std::unique_ptr<SourceCursor> source = ODBCConnection1->Select(std::string(table));
  // Made once per table and reused for every row.
  TStringArray rowData(static_cast<size_t>(rowLength));
  const std::string categoryName(category);
  while (source->Next()) {
    mapping(source->Row(), rowData);
    TrackedAddRow(categoryName, rowData);
  }
}

int RunApplication() {
  if (const char* password = std::getenv("KXCONVERT_PASSWORD")) SourcePassword = password;
  Form1 = std::make_unique<TForm1>();
  try {
    return Form1->FormShow();
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", error.what());
    std::fflush(stderr);
    return 1;
  }
}
