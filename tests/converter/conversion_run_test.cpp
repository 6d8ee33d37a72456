// End to end: kxconvert on real Access files through the real driver, each run in a fresh
// folder holding only its Tarnvik2.dat, with input from /dev/null.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <filesystem>

#include "converter/Unit1.h"
#include "run_support.h"
#include "sbase/SBase2.h"

namespace {

namespace fs = std::filesystem;

const char* const Banner = "Tarnvik2 to Korvex 1.4 base converter 1.0 beta.\n\n";
const char* const DataSourceFile =
    "[ODBC]\r\nDRIVER=Microsoft Access Driver (*.mdb)\r\nUID=admin\r\nUserCommitSync=Yes\r\n"
    "Threads=3\r\nSafeTransactions=0\r\nPageTimeout=5\r\nMaxScanRows=8\r\nMaxBufferSize=2048\r\n"
    "FIL=MS Access\r\nDriverId=25\r\nDefaultDir=\r\nDBQ=Tarnvik2.dat\r\n";
// The driver ignores the password; this one shows that it reaches no file and no message,
// and that a value with connection-string syntax in it is passed safely.
const char* const Password = "kx;Pw{7}=q";

std::string FixtureFile(const std::string& fixture, const std::string& file) {
  if (fixture == "large") return std::string(LARGE_FIXTURE_DIR) + "/" + file;
  if (fixture == "full_values") return std::string(FULL_VALUES_FIXTURE_DIR) + "/" + file;
  return std::string(FIXTURES_DIR) + "/" + fixture + "/" + file;
}

bool OneLine(const std::string& text) {
  return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1;
}

const char* const Computer = "TESTPC";

// The lines of a log without their stamps and computer name; without the lines of the run's
// batch when asked.
std::vector<std::string> LogBodies(const std::string& path, bool withoutBatchLines = false) {
  std::vector<std::string> lines;
  const std::string text = ReadFileBytes(path);
  const std::string origin = std::string(" ") + Computer + " - ";
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 2;
    if (const auto o = line.find(origin); o != std::string::npos) line.erase(0, o + origin.size());
    if (withoutBatchLines && (line.starts_with("BeginBatch: ") || line.starts_with("EndBatch: ") ||
                              line.starts_with("CancelBatch: ")))
      continue;
    lines.push_back(line);
  }
  return lines;
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver_ = AccessDriverLibrary();
    ASSERT_FALSE(driver_.empty()) << "the MDB Tools ODBC driver (odbc-mdbtools) is not installed";
    odbc_ = root_.Path() + "/odbc";
    run_ = root_.Path() + "/run";
    appData_ = root_.Path() + "/appdata";
    fs::create_directory(odbc_);
    fs::create_directory(run_);
    WriteDriverRegistration(odbc_, driver_);
  }

  RunSetup Setup(const std::vector<std::string>& args = {},
                 const std::vector<std::string>& extraEnv = {}) const {
    RunSetup setup{run_, odbc_, appData_, extraEnv, args};
    setup.ExtraEnv.push_back(std::string("KXCONVERT_PASSWORD=") + Password);
    setup.ExtraEnv.push_back(std::string("COMPUTERNAME=") + Computer);
    return setup;
  }

  RunResult Run(const std::vector<std::string>& args = {},
                const std::vector<std::string>& extraEnv = {}) {
    return RunKxconvert(Setup(args, extraEnv));
  }

  void CopySource(const std::string& fixture) {
    fs::copy_file(FixtureFile(fixture, "Tarnvik2.dat"), run_ + "/Tarnvik2.dat",
                  fs::copy_options::overwrite_existing);
  }

  void ExpectPasswordNowhere(const RunResult& result) {
    EXPECT_EQ(result.Stdout.find(Password), std::string::npos);
    EXPECT_EQ(result.Stderr.find(Password), std::string::npos);
    for (const std::string& file : FilesBelow(root_.Path()))
      EXPECT_EQ(ReadFileBytes(file).find(Password), std::string::npos) << file;
  }

  // Moves the run folder's results aside and starts again with an empty run folder.
  std::string SetAside(const std::string& name) {
    const std::string aside = root_.Path() + "/" + name;
    fs::rename(run_, aside);
    fs::create_directory(run_);
    fs::remove_all(appData_);
    return aside;
  }

  TestFolder root_;
  std::string driver_, odbc_, run_, appData_;
};

struct FixtureCase {
  const char* Name;
  int ExitCode;
  // What each line on standard error must say, in order; no lines for a clean run.
  std::vector<std::string> StderrLines;
  // Through the ODBC driver (--odbc), where it differs: the exit code and the lines.
  std::optional<int> OdbcExitCode = std::nullopt;
  std::vector<std::string> OdbcStderrLines = {};
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.Name; }

// The end of a message about the temporary folder.
const char* const ChosenBy = "; APPDATA or XDG_DATA_HOME may name a folder that can be written)";

// The sentence that ends the error line of a run that an error ends.
const char* const NothingSaved = "Nothing was saved: no KXBase.sdb was written.";
const char* const RowsStay = "The rows converted before the error stay in KXBase.sdb.";

class FixtureRunTest : public RunTest, public ::testing::WithParamInterface<FixtureCase> {
 protected:
  // Through --odbc a fixture's "*.odbc.expected" files hold where it has them. Where it has only
  // outcome.odbc.expected, the driver cuts at a place of its own: no base to compare.
  void ExpectConverted(const RunResult& result, const std::string& folder, bool eachRow,
                       bool odbc = false) {
    const FixtureCase& c = GetParam();
    const auto expected = [&](const std::string& name) {
      const std::string odbcName = name.substr(0, name.rfind('.')) + ".odbc.expected";
      return odbc && fs::exists(FixtureFile(c.Name, odbcName)) ? odbcName : name;
    };
    const bool odbcDiffers = odbc && c.OdbcExitCode.has_value();
    const int exitCode = odbcDiffers ? *c.OdbcExitCode : c.ExitCode;
    const std::vector<std::string>& stderrLines = odbcDiffers ? c.OdbcStderrLines : c.StderrLines;
    const bool failed = exitCode == 1;
    EXPECT_EQ(result.ExitCode, exitCode) << result.Stderr;
    if (const std::string outcome = expected("outcome.expected");
        fs::exists(FixtureFile(c.Name, outcome))) {
      EXPECT_EQ(ReadFileBytes(FixtureFile(c.Name, outcome)),
                result.ExitCode == 0 ? "ok\n" : "warn\n")
          << c.Name << "/" << outcome;
    }
    EXPECT_EQ(result.Stdout, ReadFileBytes(FixtureFile(c.Name, expected("console.expected"))));
    const std::string base = expected("KXBase.sdb.expected");
    // All or nothing by default; one save per change keeps the rows before the error.
    if (failed && !eachRow) {
      EXPECT_FALSE(fs::exists(folder + "/KXBase.sdb"));
    } else if (!odbc || base != "KXBase.sdb.expected" ||
               !fs::exists(FixtureFile(c.Name, "outcome.odbc.expected"))) {
      EXPECT_TRUE(ReadFileBytes(folder + "/KXBase.sdb") == ReadFileBytes(FixtureFile(c.Name, base)))
          << "the base differs from " << c.Name << "/" << base;
    }
    EXPECT_EQ(ReadFileBytes(folder + "/base.dsn"), DataSourceFile);
    const std::vector<std::string> lines = Lines(result.Stderr);
    EXPECT_TRUE(result.Stderr.empty() || result.Stderr.back() == '\n') << result.Stderr;
    EXPECT_EQ(lines.size(), stderrLines.size()) << result.Stderr;
    for (size_t i = 0; i < lines.size() && i < stderrLines.size(); ++i)
      EXPECT_NE(lines[i].find(stderrLines[i]), std::string::npos) << lines[i];
    if (failed && !lines.empty()) {
      EXPECT_TRUE(lines.back().ends_with(std::string(". ") + (eachRow ? RowsStay : NothingSaved)))
          << lines.back();
    }
    EXPECT_TRUE(fs::is_regular_file(folder + "/KXBase.sdb_base.log"));
    EXPECT_FALSE(fs::exists(folder + "/KXBase.sdb_BUSY"));
    ExpectPasswordNowhere(result);
  }
};

// Both ways of saving give the same base, output and log: one batch for the whole run (the
// default), and one save per change; a run that an error ends leaves no base in the batch and
// the rows before the error one save per change.
TEST_P(FixtureRunTest, ConvertsAsTheExpectedFilesSayInBothModes) {
  const bool failed = GetParam().ExitCode == 1;
  CopySource(GetParam().Name);
  const RunResult batch = Run();
  ExpectConverted(batch, run_, false);
  // The batch backs up only a base that was there before.
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BACKUP"));
  EXPECT_EQ(fs::is_regular_file(appData_ + "/Ubrel/SBASE/KXBase.sdb_TEMP"), !failed);
  const std::vector<std::string> batchLog = LogBodies(run_ + "/KXBase.sdb_base.log", true);
  const std::string batched = SetAside("batched");

  CopySource(GetParam().Name);
  const RunResult eachRow = Run({"--save-each-row"});
  ExpectConverted(eachRow, run_, true);
  EXPECT_TRUE(fs::is_regular_file(run_ + "/KXBase.sdb_BACKUP"));
  // The same lines, but for the last one's closing sentence.
  EXPECT_EQ(eachRow.Stderr.substr(0, eachRow.Stderr.rfind(". ")),
            batch.Stderr.substr(0, batch.Stderr.rfind(". ")));
  const std::vector<std::string> eachRowLog = LogBodies(run_ + "/KXBase.sdb_base.log");
  EXPECT_EQ(batchLog, eachRowLog);
  const std::vector<std::string> withBatch = LogBodies(batched + "/KXBase.sdb_base.log");
  EXPECT_EQ(withBatch.size(), eachRowLog.size() + 2);
  EXPECT_EQ(withBatch.front(), "BeginBatch: BEGIN: BASE=[KXBase.sdb] CREATE");
  EXPECT_TRUE(withBatch.back().starts_with(failed ? "CancelBatch: OK: " : "EndBatch: OK: "))
      << withBatch.back();
}

const FixtureCase FixtureCases[] = {
    FixtureCase{"edge", 0, {}}, FixtureCase{"sample", 0, {}}, FixtureCase{"empty", 0, {}},
    FixtureCase{"missing_table", 1, {"select * from Details"}},
    FixtureCase{"missing_field", 1, {"Users row 1: no field \"CashValue\""}},
    FixtureCase{"bad_status", 1, {"field \"Status\": \"3a\" is not a whole number"}},
    FixtureCase{"fraction_price", 1, {"DONEWORKS row 3 column 4: \"150,5\" is not a whole number"}},
    // Read directly, every date is in its cell. The driver cannot express these dates: empty
    // cells, each named, and exit code 2.
    FixtureCase{"old_dates", 0, {}, 2,
                {"warning: MainTable row 3 field \"GetDate\": a date that the Access driver "
                 "cannot give (before 30.12.1899 or a million days after it); the cell stays empty",
                 "warning: Repaired row 2 field \"RepairDate\": a date that the Access driver "
                 "cannot give",
                 "2 warnings: the source was not read whole"}}};

std::string FixtureCaseName(const ::testing::TestParamInfo<FixtureCase>& info) {
  return info.param.Name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureRunTest, ::testing::ValuesIn(FixtureCases), FixtureCaseName);

// Every fixture through either reader, in the default mode: read directly, and through the ODBC
// driver (--odbc), whose blind spots each give a warning naming table, row and field.
class ReaderFixtureRunTest : public FixtureRunTest {};

TEST_P(ReaderFixtureRunTest, ConvertsThroughEitherReaderAsItsExpectedFilesSay) {
  CopySource(GetParam().Name);
  ExpectConverted(Run(), run_, false);
  SetAside("direct");
  CopySource(GetParam().Name);
  ExpectConverted(Run({"--odbc"}), run_, false, true);
}

std::vector<FixtureCase> ReaderFixtureCases() {
  std::vector<FixtureCase> cases(std::begin(FixtureCases), std::end(FixtureCases));
  // Values that the driver cannot give whole: memos of 16,382 bytes of UTF-8 and more, and dates
  // before 30.12.1899. Its Numeric prices are read as numbers through the driver too.
  const std::string mayBeCut = "a text of 1638";
  const std::string dateLost = "a date that the Access driver cannot give";
  cases.push_back(FixtureCase{
      "full_values", 0, {}, 2,
      {"warning: MainTable row 2 field \"MemoField\": " + mayBeCut,
       "warning: MainTable row 3 field \"MemoField\": " + mayBeCut,
       "warning: MainTable row 4 field \"MemoField\": " + mayBeCut,
       "warning: MainTable row 6 field \"GetDate\": " + dateLost,
       "warning: MainTable row 8 field \"GetDate\": " + dateLost,
       "warning: MainTable row 9 field \"GetDate\": " + dateLost,
       "warning: MainTable row 10 field \"GetDate\": " + dateLost,
       "warning: Repaired row 1 field \"Diagnose\": " + mayBeCut,
       "warning: Repaired row 3 field \"RepairDate\": " + dateLost,
       "9 warnings: the source was not read whole"}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReaderFixtureRunTest, ::testing::ValuesIn(ReaderFixtureCases()),
                         FixtureCaseName);

// The large fixture in the default mode (one save per change would take a quarter of an hour).
TEST_F(RunTest, LargeFixtureConvertsExactly) {
  CopySource("large");
  const RunResult result = Run();
  EXPECT_EQ(result.ExitCode, 0) << result.Stderr;
  EXPECT_EQ(result.Stderr, "");
  EXPECT_EQ(result.Stdout, ReadFileBytes(FixtureFile("large", "console.expected")));
  EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") ==
              ReadFileBytes(FixtureFile("large", "KXBase.sdb.expected")));
}

// A damaged source: either reader gives half of "Details" (and rows without a value where its
// pages are missing) and ends it as if complete. Never a plain success: the warnings and exit 2.
TEST_F(RunTest, ASourceTheDriverReadsInPartEndsWithWarnings) {
  const std::string large = ReadFileBytes(FixtureFile("large", "Tarnvik2.dat"));
  for (const bool odbc : {false, true}) {
  SetAside(odbc ? "through_odbc" : "read_directly");
  WriteFileBytes(run_ + "/Tarnvik2.dat", large.substr(0, 2800000));
  const RunResult result = odbc ? Run({"--summary", "--odbc"}) : Run({"--summary"});
  EXPECT_EQ(result.ExitCode, 2) << result.Stderr;
  EXPECT_EQ(result.Stdout, ReadFileBytes(FixtureFile("large", "console.expected")));
  std::vector<std::string> lines = Lines(result.Stderr);
  // The summary: every line's rows read are written, refused or skipped; the table read in part
  // shows the rows it lacks against its own count.
  const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("Source table  Category");
  });
  ASSERT_NE(header, lines.end()) << result.Stderr;
  std::map<std::string, std::vector<long>> numbers;
  for (auto line = header + 1; line != lines.end() && !line->starts_with("Dates"); ++line) {
    std::istringstream in(std::regex_replace(*line, std::regex(","), ""));
    std::string table, category;
    in >> table;
    if (table != "Total") in >> category;
    std::vector<long> row(5);
    for (long& n : row) in >> n;
    EXPECT_EQ(row[1], row[2] + row[3] + row[4]) << *line;
    numbers[table] = row;
  }
  EXPECT_EQ(numbers["Details"][0], 11069);
  EXPECT_GT(numbers["Details"][4], 0);  // rows without a single value
  EXPECT_LT(numbers["Details"][1], 11069);
  EXPECT_EQ(numbers["Clients"], (std::vector<long>{3000, 3000, 3000, 0, 0}));
  lines.erase(header, std::find_if(header, lines.end(), [](const std::string& line) {
                        return line.starts_with("Base: ");
                      }) + 1);
  ASSERT_EQ(lines.size(), 4u) << result.Stderr;
  const std::string reader = odbc ? "driver" : "library";
  EXPECT_EQ(lines[0].rfind("warning: Details: the Access " + reader + " reports: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("is beyond EOF"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("rows without a single value skipped"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("of the 11069 rows that the " + std::string(odbc ? "driver" : "table") +
                          " counts were read"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "3 warnings: the source was not read whole");
  // What was read is in the base, and the base loads.
  TBaseRec base;
  InitBase(base, run_ + "/KXBase.sdb");
  ASSERT_TRUE(ReadBase(base)) << LastErrorText;
  EXPECT_EQ(GetRowCount(base, "ADDEDDETAILS"), numbers["Details"][2]);
  EXPECT_GT(GetRowCount(base, "ADDEDDETAILS"), 5000);
  }
}

// The summary of the edge fixture, its seconds as "S".
std::string EdgeSummary(const std::string& basePath) {
  return "Source table  Category      Counted  Read  Written  Refused  Skipped  Seconds\n"
         "Clients       CLIENTS             6     6        6        0        0 S\n"
         "Firms         FIRMS               4     4        4        0        0 S\n"
         "Types         DEVICES             3     3        3        0        0 S\n"
         "Users         MASTERS             5     5        5        0        0 S\n"
         "MainTable     ORDERS              9     9        9        0        0 S\n"
         "Repaired      DONEWORKS           7     7        7        0        0 S\n"
         "Details       ADDEDDETAILS        7     7        7        0        0 S\n"
         "Total                            41    41       41        0        0 S\n"
         "Dates and prices: 7 orders completed, 5 parts dated (S s)\n"
         "Base: " + basePath + ", 4,532 bytes, checked: every category holds the rows written to it\n";
}

// Seconds as "S", the padding before a column of them as one blank.
std::string WithoutSeconds(const std::string& text) {
  const std::string column = std::regex_replace(text, std::regex(R"( +[0-9]+\.[0-9][0-9]\n)"), " S\n");
  return std::regex_replace(column, std::regex(R"(\([0-9]+\.[0-9][0-9] s\))"), "(S s)");
}

// On a terminal: a progress line while each table is copied, erased before the next line of
// standard output; the summary with the fixture's numbers and the check of the saved base
// before the final empty line; a key typed during the run does not end the final wait.
TEST_F(RunTest, SummaryAndProgressOnATerminal) {
  CopySource("edge");
  const TerminalRun run = RunKxconvertOnTerminal(Setup());
  EXPECT_EQ(run.ExitCode, 0) << run.Screen;
  EXPECT_TRUE(run.WaitedForKey);
  // The key typed during the run is not echoed into the output, and echo is back at the end.
  EXPECT_FALSE(run.EchoDuringRun);
  EXPECT_TRUE(run.EchoAfterEnd);
  std::string screen = std::regex_replace(run.Screen, std::regex("\r\n"), "\n");
  // Each progress line is written over itself and erased: nothing of it stays on the screen.
  EXPECT_NE(screen.find("\r  Clients: 1 of 6 rows\x1b[K"), std::string::npos) << screen;
  screen = std::regex_replace(screen, std::regex("\r  [^\r\n]*\x1b\\[K"), "");
  screen = std::regex_replace(screen, std::regex("\r\x1b\\[K"), "");
  const std::string console = ReadFileBytes(FixtureFile("edge", "console.expected"));
  const std::size_t pass = console.find("Setting dates and prices...\n") + 28;
  const std::string summary = EdgeSummary(fs::canonical(run_).string() + "/KXBase.sdb");
  const std::string shown = WithoutSeconds(screen);
  EXPECT_EQ(shown, console.substr(0, pass) + summary + console.substr(pass)) << shown;
}

// Not on a terminal, the summary comes when asked for, and never on standard output.
TEST_F(RunTest, SummaryOnRequest) {
  CopySource("edge");
  const RunResult result = Run({"--summary"});
  EXPECT_EQ(result.ExitCode, 0);
  EXPECT_EQ(result.Stdout, ReadFileBytes(FixtureFile("edge", "console.expected")));
  EXPECT_EQ(WithoutSeconds(result.Stderr), EdgeSummary(fs::canonical(run_).string() + "/KXBase.sdb"));
}

// A category that loses rows between the save and the check (made here through the run's test
// seam) is named with both counts, and the run ends with exit code 2.
TEST_F(RunTest, CheckOfTheSavedBaseNamesACategoryThatLostRows) {
  CopySource("edge");
  const std::string out = root_.Path() + "/out", err = root_.Path() + "/err";
  const auto convert = [&] {
    // The child's own environment, gone with it.
    ::setenv("ODBCSYSINI", odbc_.c_str(), 1);
    ::setenv("APPDATA", appData_.c_str(), 1);
    ::setenv("COMPUTERNAME", Computer, 1);
    Form1 = std::make_unique<TForm1>();
    Form1->AfterSave = [] {
      // The last row of FIRMS (one column: an ID line and a value line) goes, its count too.
      std::string base = ReadFileBytes("KXBase.sdb");
      const std::size_t block = base.find("NAME=FIRMS\r\n");
      const std::size_t rows = base.find("ROWS=4\r\n", block);
      const std::size_t next = base.find("NAME=", rows);
      std::size_t cut = base.rfind("\r\n", next - 3);
      cut = base.rfind("\r\n", cut - 1) + 2;
      base.erase(cut, next - cut);
      base.replace(rows, 8, "ROWS=3\r\n");
      WriteFileBytes("KXBase.sdb", base);
    };
    return Form1->FormShow();
  };
  ChildProcess run(convert, {.In = ChildStream::File("/dev/null"), .Out = ChildStream::File(out),
                             .Err = ChildStream::File(err), .Folder = run_});
  const int status = run.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(FixtureFile("edge", "console.expected")));
  EXPECT_EQ(ReadFileBytes(err),
            "check of the saved base: FIRMS holds 3 rows, 4 were written\n"
            "the saved base does not hold what was written (1 difference)\n");
}

TEST_F(RunTest, CommandLine) {
  for (const char* option : {"--help", "-h"}) {
    const RunResult help = Run({option});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Stdout.rfind("usage: kxconvert [--force] [--save-each-row]", 0), 0u) << help.Stdout;
    EXPECT_NE(help.Stdout.find("[--odbc]"), std::string::npos) << help.Stdout;
    EXPECT_NE(help.Stdout.find("\n  --odbc "), std::string::npos) << help.Stdout;
  }
  for (const char* option : {"--version", "-V"}) {
    const RunResult version = Run({option});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Stdout, "kxconvert 1.0 beta\n");
  }
  const std::string usage =
      "; usage: kxconvert [--force] [--save-each-row] [--summary] [--odbc] [--help] [--version] "
      "[FOLDER]. Try --help.\n";
  const std::pair<std::vector<std::string>, std::string> wrong[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"a", "b"}, "more than one FOLDER (\"b\")"},
      {{"--save-each-row", "-x"}, "unknown option \"-x\""},
      {{"-H"}, "unknown option \"-H\""},
      {{""}, "an empty argument"},
  };
  for (const auto& [args, what] : wrong) {
    CopySource("edge");
    const RunResult result = Run(args);
    EXPECT_EQ(result.ExitCode, 64);
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(result.Stderr, "kxconvert: " + what + usage);
    // Nothing is written before the command line is read.
    EXPECT_FALSE(fs::exists(run_ + "/base.dsn"));
  }
  // The answers whose reader is gone: exit 1 and the reason, as for the run's own lines.
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  ::close(pipeFds[0]);
  for (const char* option : {"--help", "--version"}) {
    RunSetup setup = Setup({option});
    setup.Out = ChildStream::Fd(pipeFds[1]);
    const RunResult result = RunKxconvert(setup);
    EXPECT_EQ(result.ExitCode, 1) << option;
    EXPECT_EQ(result.Stderr, "kxconvert: standard output: Broken pipe\n") << option;
  }
  ::close(pipeFds[1]);
}

TEST_F(RunTest, WithoutSourceSaysSoNamesTheFolderAndWritesNothing) {
  const RunResult result = Run();
  // Nothing converted is no success to a script.
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Stdout, std::string(Banner) + "Tarnvik2.dat not found!\n");
  EXPECT_EQ(result.Stderr, "Tarnvik2.dat not found in the folder " +
                               fs::canonical(run_).string() + "\n");
  EXPECT_TRUE(fs::is_empty(run_));
  EXPECT_FALSE(fs::exists(appData_));
}

TEST_F(RunTest, DriverSettingsOfTheEnvironmentThatBreakItAreIgnored) {
  // MDBICONV=CP1251 crashes the driver on the first non-ASCII value and breaks the library's
  // names; an empty element of MDBPATH makes its search for a file loop forever; MDBOPTS turns
  // on the library's debug output. Neither reader heeds them.
  for (const bool odbc : {false, true}) {
    SetAside(odbc ? "through_odbc" : "read_directly");
    CopySource("edge");
    const RunResult result =
        Run(odbc ? std::vector<std::string>{"--odbc"} : std::vector<std::string>{},
            {"MDBICONV=CP1251", "MDBPATH=:/nonexistent", "MDB_JET3_CHARSET=CP1252",
             "MDBOPTS=debug_all"});
    EXPECT_EQ(result.ExitCode, 0) << result.Stderr;
    EXPECT_EQ(result.Stdout, ReadFileBytes(FixtureFile("edge", "console.expected")));
    EXPECT_EQ(result.Stderr, "");
    EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") ==
                ReadFileBytes(FixtureFile("edge", "KXBase.sdb.expected")));
  }
}

TEST_F(RunTest, APasswordHoldingDsnFailsTheConnectionWithoutShowingIt) {
  // The driver ignores the password, but finds "DSN" in it and then fails, showing the
  // connection string in its message.
  CopySource("edge");
  const std::string password = "kx" "DSN" "4417";
  const RunResult result =
      RunKxconvert(RunSetup{run_, odbc_, appData_, {"KXCONVERT_PASSWORD=" + password}, {"--odbc"}});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Stdout, Banner);
  EXPECT_TRUE(OneLine(result.Stderr)) << result.Stderr;
  EXPECT_NE(result.Stderr.find("cannot connect"), std::string::npos) << result.Stderr;
  EXPECT_NE(result.Stderr.find("PWD=***"), std::string::npos) << result.Stderr;
  EXPECT_EQ(result.Stderr.find(password), std::string::npos) << result.Stderr;
  for (const std::string& file : FilesBelow(root_.Path()))
    EXPECT_EQ(ReadFileBytes(file).find(password), std::string::npos) << file;
}

TEST_F(RunTest, ASourceThatIsNotAnAccessFileIsNamedAsSuch) {
  std::string randomBytes;
  for (unsigned state = 7; randomBytes.size() < 8192;) {
    state = state * 1103515245u + 12345u;
    randomBytes += static_cast<char>(state >> 16);
  }
  for (const std::string& bytes : {randomBytes, std::string("Id;Name\r\n1;Samsung\r\n")}) {
    WriteFileBytes(run_ + "/Tarnvik2.dat", bytes);
    const RunResult result = Run();
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Stdout, Banner);
    EXPECT_EQ(result.Stderr, "Tarnvik2.dat is not an Access database\n");
    EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb"));
  }
}

// A source that is not a regular file is refused, its kind named, before it is opened (a FIFO
// would block the run for ever); the base and the folder stay as they were.
TEST_F(RunTest, SourceThatIsNotAFileIsRefusedBeforeItIsOpened) {
  const std::pair<std::function<void(const std::string&)>, std::string> cases[] = {
      {[](const std::string& path) { fs::create_directory(path); }, "a folder"},
      {[](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
       "a FIFO (named pipe)"},
      {[](const std::string& path) { fs::create_symlink("/dev/null", path); },
       "a character device"},
  };
  for (const auto& [make, kind] : cases) {
    SCOPED_TRACE(kind);
    make(run_ + "/Tarnvik2.dat");
    WriteFileBytes(run_ + "/KXBase.sdb", "an older base\r\n");
    const RunResult result = Run({"--force"});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Stdout, Banner);
    EXPECT_EQ(result.Stderr,
              "Tarnvik2.dat is " + kind + ", not a file; the source must be the Access file itself\n");
    EXPECT_EQ(ReadFileBytes(run_ + "/KXBase.sdb"), "an older base\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(run_), fs::directory_iterator()), 2);
    SetAside(std::string("aside_") + kind.substr(2, 3));
  }
}

// A base that is there and not empty is replaced only with --force, and the refusal is made
// before anything is written or the source read (here a source that is no Access file at all).
struct ExistingBaseCase {
  const char* Name;
  std::string OldBase;
  std::vector<std::string> Args;
  int ExitCode;
  // What the refusal says after "KXBase.sdb in the folder F already holds a base (";
  // empty for a run that goes on.
  std::string Refusal;
};

void PrintTo(const ExistingBaseCase& c, std::ostream* os) { *os << c.Name; }

class ExistingBaseTest : public RunTest, public ::testing::WithParamInterface<ExistingBaseCase> {};

const std::string SampleBase = ReadFileBytes(std::string(FIXTURES_DIR) + "/sample/KXBase.sdb.expected");

TEST_P(ExistingBaseTest, IsReplacedOnlyWhenEmptyOrForced) {
  const ExistingBaseCase& c = GetParam();
  WriteFileBytes(run_ + "/KXBase.sdb", c.OldBase);
  WriteFileBytes(run_ + "/base.dsn", std::string(DataSourceFile) + "PWD=old\r\nEXTRA=1\r\n");
  if (c.Refusal.empty()) CopySource("edge");
  else WriteFileBytes(run_ + "/Tarnvik2.dat", "Id;Name\r\n1;Samsung\r\n");
  const RunResult result = Run(c.Args);
  EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Stderr;
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BUSY"));
  if (!c.Refusal.empty()) {
    EXPECT_EQ(result.Stdout, Banner);
    EXPECT_EQ(result.Stderr, "KXBase.sdb in the folder " + fs::canonical(run_).string() +
                                 " already holds a base (" + c.Refusal + "\n");
    EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") == c.OldBase);
    // Nothing written: the old data source file, no log, no backup, no temporary folder.
    EXPECT_EQ(ReadFileBytes(run_ + "/base.dsn"), std::string(DataSourceFile) + "PWD=old\r\nEXTRA=1\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(run_), fs::directory_iterator()), 3);
    EXPECT_FALSE(fs::exists(appData_));
    return;
  }
  EXPECT_EQ(result.Stderr, "");
  EXPECT_EQ(ReadFileBytes(run_ + "/base.dsn"), DataSourceFile);
  EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") ==
              ReadFileBytes(FixtureFile("edge", "KXBase.sdb.expected")));
  const bool eachRow = std::find(c.Args.begin(), c.Args.end(), "--save-each-row") != c.Args.end();
  // One batch keeps the old base whole; one save per change keeps the base before its last one.
  EXPECT_EQ(ReadFileBytes(run_ + "/KXBase.sdb_BACKUP") == c.OldBase, !eachRow);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingBaseTest,
    ::testing::Values(
        ExistingBaseCase{"base", SampleBase, {}, 1,
                         "163,620 bytes, 1,710 rows); move it away, or run again with --force to "
                         "replace it (the old base is then kept as KXBase.sdb_BACKUP)"},
        ExistingBaseCase{"base_each_row", SampleBase, {"--save-each-row"}, 1,
                         "163,620 bytes, 1,710 rows); move it away, or run again with --force to "
                         "replace it (with --save-each-row the old base is not kept)"},
        ExistingBaseCase{"foreign_file", "an older base\r\n", {}, 1,
                         "15 bytes, not a base that loads); move it away, or run again with "
                         "--force to replace it (the old base is then kept as KXBase.sdb_BACKUP)"},
        ExistingBaseCase{"empty_file", "", {}, 0, ""},
        ExistingBaseCase{"forced", SampleBase, {"--force"}, 0, ""},
        ExistingBaseCase{"forced_each_row", SampleBase, {"--save-each-row", "--force"}, 0, ""}),
    [](const ::testing::TestParamInfo<ExistingBaseCase>& info) { return std::string(info.param.Name); });

// All or nothing: a run that an error ends (a bad value, a source cut short) leaves the base in
// the folder as it was and says so; one save per change keeps the rows before the error.
struct FailingRunCase {
  const char* Name;
  const char* Fixture;
  std::size_t CutAt;  // the source cut to this many bytes; 0 for whole
  std::vector<std::string> Args;
  const char* Sentence;
};

void PrintTo(const FailingRunCase& c, std::ostream* os) { *os << c.Name; }

class FailingRunTest : public RunTest, public ::testing::WithParamInterface<FailingRunCase> {};

TEST_P(FailingRunTest, LeavesTheBaseAsItWas) {
  const FailingRunCase& c = GetParam();
  const std::string source = ReadFileBytes(FixtureFile(c.Fixture, "Tarnvik2.dat"));
  WriteFileBytes(run_ + "/Tarnvik2.dat", c.CutAt > 0 ? source.substr(0, c.CutAt) : source);
  WriteFileBytes(run_ + "/KXBase.sdb", SampleBase);
  const RunResult result = Run(c.Args);
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_TRUE(OneLine(result.Stderr)) << result.Stderr;
  EXPECT_TRUE(result.Stderr.ends_with(std::string(". ") + c.Sentence + "\n")) << result.Stderr;
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BUSY"));
  const bool eachRow = std::find(c.Args.begin(), c.Args.end(), "--save-each-row") != c.Args.end();
  if (eachRow) {
    EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") ==
                ReadFileBytes(FixtureFile(c.Fixture, "KXBase.sdb.expected")));
  } else {
    EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") == SampleBase);
    EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BACKUP"));
  }
}

const char* const AsBefore = "Nothing was saved: KXBase.sdb is as it was before the run.";

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingRunTest,
    ::testing::Values(
        FailingRunCase{"bad_value", "bad_status", 0, {"--force"}, AsBefore},
        FailingRunCase{"final_pass", "fraction_price", 0, {"--force"}, AsBefore},
        FailingRunCase{"missing_table", "missing_table", 0, {"--force"}, AsBefore},
        FailingRunCase{"cut_source", "large", 4096, {"--force"}, AsBefore},
        FailingRunCase{"each_row", "fraction_price", 0, {"--save-each-row", "--force"}, RowsStay}),
    [](const ::testing::TestParamInfo<FailingRunCase>& info) { return std::string(info.param.Name); });

// Two runs started together in one folder: exactly one converts, the other ends with exit 1,
// either held off by the marker or refused by the base the first one saved.
TEST_F(RunTest, TwoRunsStartedTogetherConvertOnce) {
  CopySource("edge");
  KxconvertProcess first(Setup()), second(Setup());
  const RunResult a = first.Finish(), b = second.Finish();
  EXPECT_EQ(a.ExitCode + b.ExitCode, 1) << a.Stderr << b.Stderr;
  const RunResult& loser = a.ExitCode == 1 ? a : b;
  EXPECT_TRUE(loser.Stderr == "BeginBatch: BASE IS BUSY! (KXBase.sdb)\n" ||
              loser.Stderr.find("already holds a base") != std::string::npos)
      << loser.Stderr;
  EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") ==
              ReadFileBytes(FixtureFile("edge", "KXBase.sdb.expected")));
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BACKUP"));
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BUSY"));
}

// A data source file that is a symbolic link is replaced itself: the file it points at keeps
// its bytes.
TEST_F(RunTest, DataSourceFileThatIsALinkIsReplacedNotWrittenThrough) {
  CopySource("edge");
  const std::string outside = root_.Path() + "/outside.txt";
  WriteFileBytes(outside, "not a data source\n");
  fs::create_symlink(outside, run_ + "/base.dsn");
  const RunResult result = Run();
  EXPECT_EQ(result.ExitCode, 0) << result.Stderr;
  EXPECT_EQ(ReadFileBytes(outside), "not a data source\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(run_ + "/base.dsn")));
  EXPECT_EQ(ReadFileBytes(run_ + "/base.dsn"), DataSourceFile);
  EXPECT_FALSE(fs::exists(run_ + "/base.dsn_NEW"));
}

// A base name that is a symbolic link (to a file or to nothing yet) makes the run refuse before
// it writes anything: the new base would replace whatever the link points at.
TEST_F(RunTest, BaseThatIsALinkIsRefused) {
  const std::string outside = root_.Path() + "/outside";
  fs::create_directory(outside);
  WriteFileBytes(outside + "/precious", "keep me\n");
  for (const std::string& target : {outside + "/precious", outside + "/missing"}) {
    SCOPED_TRACE(target);
    CopySource("edge");
    fs::create_symlink(target, run_ + "/KXBase.sdb");
    const RunResult result = Run();
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Stdout, Banner);
    EXPECT_TRUE(OneLine(result.Stderr)) << result.Stderr;
    EXPECT_NE(result.Stderr.find("KXBase.sdb is a symbolic link"), std::string::npos)
        << result.Stderr;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(run_ + "/KXBase.sdb")));
    EXPECT_EQ(ReadFileBytes(outside + "/precious"), "keep me\n");
    EXPECT_FALSE(fs::exists(outside + "/missing"));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(run_ + "/base.dsn"));
    EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BUSY"));
    SetAside(target == outside + "/precious" ? "first" : "second");
  }
}

// A run killed during its copies leaves the base that was there, whole; the next run in the same
// folder converts exactly.
TEST_F(RunTest, KilledRunLeavesTheOldBaseAndTheNextRunCompletes) {
  CopySource("large");
  const std::string older = ReadFileBytes(FixtureFile("edge", "KXBase.sdb.expected"));
  WriteFileBytes(run_ + "/KXBase.sdb", older);
  {
    // Its save held back, so that the kill surely comes before it.
    TempFileHold hold(appData_);
    KxconvertProcess run(Setup({"--force"}));
    ASSERT_TRUE(run.WaitForLine("Copying Repaired table..."));
    run.Signal(SIGKILL);
    EXPECT_EQ(run.Finish().ExitCode, 128 + SIGKILL);
  }
  EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") == older);
  EXPECT_TRUE(fs::exists(run_ + "/KXBase.sdb_BUSY"));  // stale: its owner is gone
  const RunResult again = Run({"--force"});
  EXPECT_EQ(again.ExitCode, 0) << again.Stderr;
  EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") ==
              ReadFileBytes(FixtureFile("large", "KXBase.sdb.expected")));
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BUSY"));
}

// Two runs in one folder: the second ends at once (exit 1, the base untouched), the first
// completes exactly.
TEST_F(RunTest, SecondRunInTheSameFolderEndsAtOnce) {
  CopySource("edge");
  // The first run's save held back: it holds the busy marker while the second run tries, even
  // when a loaded machine lets it get through its copies first.
  TempFileHold hold(appData_);
  KxconvertProcess first(Setup());
  ASSERT_TRUE(first.WaitForLine("Copying Clients table..."));
  const RunResult second = Run();
  hold.Release();
  EXPECT_EQ(second.ExitCode, 1);
  EXPECT_EQ(second.Stdout, Banner);
  EXPECT_EQ(second.Stderr, "BeginBatch: BASE IS BUSY! (KXBase.sdb)\n");
  const RunResult result = first.Finish();
  EXPECT_EQ(result.ExitCode, 0) << result.Stderr;
  EXPECT_EQ(result.Stdout, ReadFileBytes(FixtureFile("edge", "console.expected")));
  EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") ==
              ReadFileBytes(FixtureFile("edge", "KXBase.sdb.expected")));
}

// Saves that cannot write their temporary file, the temporary folder having become a file after
// the checks before the work (here through the run's test seam). One save per change: the run
// goes on, the failures are counted (exit 2). One batch: its one save fails, nothing is saved,
// exit 1, and the line names the folder and why.
TEST_F(RunTest, FailingSavesAreReported) {
  const std::string file = root_.Path() + "/appdata_is_a_file";
  WriteFileBytes(file, "");
  const std::string out = root_.Path() + "/out", err = root_.Path() + "/err";
  const auto convert = [&](bool saveEachRow) {
    ::setenv("ODBCSYSINI", odbc_.c_str(), 1);
    ::setenv("APPDATA", appData_.c_str(), 1);
    ::setenv("COMPUTERNAME", Computer, 1);
    Form1 = std::make_unique<TForm1>();
    Form1->SaveEachRow = saveEachRow;
    Form1->AfterChecks = [&file] { ::setenv("APPDATA", file.c_str(), 1); };
    return ShowForm1();
  };
  const auto run = [&](bool saveEachRow) {
    ChildProcess child([&] { return convert(saveEachRow); },
                       {.In = ChildStream::File("/dev/null"), .Out = ChildStream::File(out),
                        .Err = ChildStream::File(err), .Folder = run_});
    return RunResult{child.ExitCode(), ReadFileBytes(out), ReadFileBytes(err)};
  };

  CopySource("edge");
  const RunResult eachRow = run(true);
  EXPECT_EQ(eachRow.ExitCode, 2);
  EXPECT_EQ(eachRow.Stdout, ReadFileBytes(FixtureFile("edge", "console.expected")));
  EXPECT_TRUE(OneLine(eachRow.Stderr)) << eachRow.Stderr;
  // The first failure is quoted: busy errors, for one, never reach the log.
  EXPECT_NE(eachRow.Stderr.find("engine operations failed; the first: AddCat: TempFN rewrite error! ("),
            std::string::npos)
      << eachRow.Stderr;
  EXPECT_NE(eachRow.Stderr.find("; see KXBase.sdb_base.log"), std::string::npos) << eachRow.Stderr;
  EXPECT_EQ(ReadFileBytes(run_ + "/KXBase.sdb").rfind("CATEGORIES=0", 0), 0u);
  EXPECT_NE(ReadFileBytes(run_ + "/KXBase.sdb_base.log").find("TempFN rewrite error!"),
            std::string::npos);

  fs::remove(run_ + "/KXBase.sdb");
  const RunResult batch = run(false);
  EXPECT_EQ(batch.ExitCode, 1);
  const std::string console = ReadFileBytes(FixtureFile("edge", "console.expected"));
  EXPECT_EQ(batch.Stdout, console.substr(0, console.find("\nDone!")));
  // The reason, which the engine's message does not give, is named after it.
  EXPECT_EQ(batch.Stderr.substr(0, batch.Stderr.find(". Nothing was saved")),
            "EndBatch: TempFN rewrite error! (" + file + "/Ubrel/SBASE/KXBase.sdb_TEMP): Not a directory; " +
                "the temporary folder " + file + "/Ubrel/SBASE/ cannot be used: " + file +
                " is a file, not a folder (chosen by APPDATA=" + file + ChosenBy);
  EXPECT_TRUE(batch.Stderr.ends_with(". Nothing was saved: no KXBase.sdb was written.\n"))
      << batch.Stderr;
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb"));
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BUSY"));
}

// The checks before the work: each failure one line naming the path and the reason, nothing
// written, the source not read.
struct PrecheckCase {
  const char* Name;
  // Sets the case up in the run folder (run) and the root folder of the test (root); returns
  // the environment entries of the run.
  std::function<std::vector<std::string>(const std::string& run, const std::string& root)> Arrange;
  // The line on standard error, with "RUN" for the run folder and "ROOT" for the root folder.
  std::string Message;
};

void PrintTo(const PrecheckCase& c, std::ostream* os) { *os << c.Name; }

class PrecheckTest : public RunTest, public ::testing::WithParamInterface<PrecheckCase> {};

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at; (at = text.find(what)) != std::string::npos;) text.replace(at, what.size(), with);
  return text;
}

// A log that a full disk cuts: the run goes on and saves its base, but ends with exit 2 and a
// line saying how many lines of the log could not be written. The next run's first line starts
// on a line of its own after the cut one.
TEST_F(RunTest, ALogCutByAFullDiskEndsWithExit2AndTheNextRunStartsOnANewLine) {
  CopySource("edge");
  const std::string log = run_ + "/KXBase.sdb_base.log";
  const std::string earlier = std::string(60 * 1024, '.') + "\r\n";
  WriteFileBytes(log, earlier);
  const std::string out = root_.Path() + "/out", err = root_.Path() + "/err";
  ChildProcess cut(
      [&] {
        ::setenv("ODBCSYSINI", odbc_.c_str(), 1);
        ::setenv("APPDATA", appData_.c_str(), 1);
        ::setenv("COMPUTERNAME", Computer, 1);
        // Room for the base and every other file of the run, not for more than a line of the
        // log: a write past the limit fails with EFBIG, as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = earlier.size() + 100;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        Form1 = std::make_unique<TForm1>();
        return ShowForm1();
      },
      {.In = ChildStream::File("/dev/null"), .Out = ChildStream::File(out),
       .Err = ChildStream::File(err), .Folder = run_});
  EXPECT_EQ(cut.ExitCode(), 2);
  const std::string console = ReadFileBytes(out), notice = "LogFileWrite: APPEND error!\n";
  EXPECT_NE(console.find(notice), std::string::npos) << console;
  EXPECT_EQ(Replaced(console, notice, ""), ReadFileBytes(FixtureFile("edge", "console.expected")));
  const std::string errors = ReadFileBytes(err);
  EXPECT_TRUE(OneLine(errors)) << errors;
  EXPECT_TRUE(std::regex_match(
      errors, std::regex("[1-9][0-9]* lines? of the log could not be written "
                         "\\(KXBase\\.sdb_base\\.log is not whole\\)\n")))
      << errors;
  EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") ==
              ReadFileBytes(FixtureFile("edge", "KXBase.sdb.expected")));
  ASSERT_EQ(ReadFileBytes(log).size(), earlier.size() + 100);

  const RunResult next = Run({"--force"});
  EXPECT_EQ(next.ExitCode, 0) << next.Stderr;
  // Each run's first line starts a line of the log, stamped.
  const std::string text = ReadFileBytes(log).substr(earlier.size());
  const std::regex stamped(R"(\d\d\.\d\d\.\d{4} \d{1,2}:\d\d:\d\d TESTPC - BeginBatch: BEGIN: .*)");
  int begins = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "the log ends inside a line";
    if (std::regex_match(text.substr(at, end - at), stamped)) ++begins;
    at = end + 2;
  }
  EXPECT_EQ(begins, 2) << text;
}

TEST_P(PrecheckTest, RefusesBeforeWritingAnything) {
  const PrecheckCase& c = GetParam();
  // A source that would fail as soon as it is read.
  WriteFileBytes(run_ + "/Tarnvik2.dat", "Id;Name\r\n1;Samsung\r\n");
  std::vector<std::string> env = c.Arrange(run_, root_.Path());
  const std::vector<std::string> before = FilesBelow(root_.Path());
  for (const std::string& entry : env)
    if (entry.starts_with("APPDATA=")) appData_ = entry.substr(8);
  const RunResult result = Run({}, env);
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Stdout, Banner);
  const std::string root = fs::canonical(root_.Path()).string();
  EXPECT_EQ(result.Stderr,
            Replaced(Replaced(c.Message, "RUN", root + "/run"), "ROOT", root) + "\n");
  EXPECT_EQ(FilesBelow(root_.Path()), before);
  EXPECT_FALSE(fs::is_regular_file(run_ + "/base.dsn"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrecheckTest,
    ::testing::Values(
        PrecheckCase{"appdata_is_a_file",
                     [](const std::string&, const std::string& root) {
                       WriteFileBytes(root + "/data", "");
                       return std::vector<std::string>{"APPDATA=" + root + "/data"};
                     },
                     std::string("the temporary folder ROOT/data/Ubrel/SBASE/ cannot be used: "
                                 "ROOT/data is a file, not a folder (chosen by APPDATA=ROOT/data") +
                         ChosenBy},
        PrecheckCase{"xdg_data_home_is_a_file",
                     [](const std::string&, const std::string& root) {
                       WriteFileBytes(root + "/data", "");
                       return std::vector<std::string>{"APPDATA=", "XDG_DATA_HOME=" + root + "/data"};
                     },
                     std::string("the temporary folder ROOT/data/Ubrel/SBASE/ cannot be used: "
                                 "ROOT/data is a file, not a folder (chosen by "
                                 "XDG_DATA_HOME=ROOT/data, APPDATA not set") +
                         ChosenBy},
        PrecheckCase{"home_is_a_file",
                     [](const std::string&, const std::string& root) {
                       WriteFileBytes(root + "/home", "");
                       return std::vector<std::string>{"APPDATA=", "XDG_DATA_HOME=",
                                                       "HOME=" + root + "/home"};
                     },
                     std::string("the temporary folder ROOT/home/.local/share/Ubrel/SBASE/ cannot "
                                 "be used: ROOT/home is a file, not a folder (chosen by the home "
                                 "folder's .local/share, neither APPDATA nor XDG_DATA_HOME set") +
                         ChosenBy},
        PrecheckCase{"temporary_file_is_a_folder",
                     [](const std::string&, const std::string& root) {
                       fs::create_directories(root + "/data/Ubrel/SBASE/KXBase.sdb_TEMP");
                       return std::vector<std::string>{"APPDATA=" + root + "/data"};
                     },
                     std::string("the temporary folder ROOT/data/Ubrel/SBASE/ cannot be used: "
                                 "ROOT/data/Ubrel/SBASE/KXBase.sdb_TEMP is a folder, not a file "
                                 "(chosen by APPDATA=ROOT/data") +
                         ChosenBy},
        PrecheckCase{"base_is_a_folder",
                     [](const std::string& run, const std::string&) {
                       fs::create_directory(run + "/KXBase.sdb");
                       return std::vector<std::string>{};
                     },
                     "KXBase.sdb in the folder RUN is a folder, not a file; move it away"},
        PrecheckCase{"backup_is_a_folder",
                     [](const std::string& run, const std::string&) {
                       fs::create_directory(run + "/KXBase.sdb_BACKUP");
                       return std::vector<std::string>{};
                     },
                     "KXBase.sdb_BACKUP in the folder RUN is a folder, not a file; move it away"},
        PrecheckCase{"data_source_file_is_a_folder",
                     [](const std::string& run, const std::string&) {
                       fs::create_directory(run + "/base.dsn");
                       return std::vector<std::string>{};
                     },
                     "base.dsn in the folder RUN is a folder, not a file; move it away"}),
    [](const ::testing::TestParamInfo<PrecheckCase>& info) { return std::string(info.param.Name); });

// A folder that cannot be written, the run's own or the one of the temporary file: one line
// naming it and the reason, nothing written. Made read-only with a read-only mount (as root) or
// by its permissions (as another user).
TEST_F(RunTest, UnwritableFoldersAreNamedBeforeTheWork) {
  CopySource("edge");
  fs::create_directories(appData_);
  const std::string root = fs::canonical(root_.Path()).string();
  const std::vector<std::string> before = FilesBelow(root_.Path());
  for (const bool runFolder : {true, false}) {
    SCOPED_TRACE(runFolder ? "run folder" : "temporary folder");
    const std::string folder = runFolder ? run_ : appData_;
    RunSetup setup = Setup();
    setup.Wrapper = ReadOnlyFoldersWrapper({folder});
    if (setup.Wrapper.empty()) GTEST_SKIP() << "no read-only mount here";
    const RunResult result = RunKxconvert(setup);
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Stdout, Banner);
    const std::string reason = ::geteuid() == 0 ? "Read-only file system" : "Permission denied";
    EXPECT_EQ(result.Stderr,
              runFolder ? "the folder " + root + "/run cannot be written: " + reason +
                              " (the base, its log and base.dsn are written there)\n"
                        : "the temporary folder " + appData_ + "/Ubrel/SBASE/ cannot be used: " +
                              appData_ + ", where it would be made, cannot be written: " + reason +
                              " (chosen by APPDATA=" + appData_ + ChosenBy + "\n");
    EXPECT_EQ(FilesBelow(root_.Path()), before);
  }
}

// Standard output that goes away is a failed write like any other: never SIGPIPE, one line
// naming it, exit 1, nothing written, no marker left. Here before the first line (a pipe whose
// reader is gone, a full disk), the base in the folder kept.
TEST_F(RunTest, StandardOutputThatGoesAwayEndsTheRun) {
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  ::close(pipeFds[0]);
  const std::pair<ChildStream, std::string> cases[] = {
      {ChildStream::Fd(pipeFds[1]), "Broken pipe"},
      {ChildStream::File("/dev/full"), "No space left on device"},
  };
  for (const auto& [out, reason] : cases) {
    SCOPED_TRACE(reason);
    CopySource("edge");
    WriteFileBytes(run_ + "/KXBase.sdb", SampleBase);
    RunSetup setup = Setup({"--force"});
    setup.Out = out;
    const RunResult result = RunKxconvert(setup);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Stderr, "WriteLn: standard output: " + reason + "\n");
    EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") == SampleBase);
    EXPECT_EQ(std::distance(fs::directory_iterator(run_), fs::directory_iterator()), 2);
  }
  ::close(pipeFds[1]);
}

// The same when standard output goes away during the work (its reader gone once the checks
// are passed, through the run's test seam): the batch is cancelled and its marker released.
TEST_F(RunTest, StandardOutputThatGoesAwayDuringTheWorkCancelsTheBatch) {
  CopySource("edge");
  WriteFileBytes(run_ + "/KXBase.sdb", SampleBase);
  const std::string err = root_.Path() + "/err";
  ChildProcess run(
      [&] {
        ::setenv("ODBCSYSINI", odbc_.c_str(), 1);
        ::setenv("APPDATA", appData_.c_str(), 1);
        int fds[2];
        if (::pipe(fds) != 0 || ::dup2(fds[1], STDOUT_FILENO) != STDOUT_FILENO) return 98;
        Form1 = std::make_unique<TForm1>();
        Form1->Force = true;
        Form1->AfterChecks = [reader = fds[0]] { ::close(reader); };
        return ShowForm1();
      },
      {.In = ChildStream::File("/dev/null"), .Err = ChildStream::File(err), .Folder = run_});
  EXPECT_EQ(run.ExitCode(), 1);
  EXPECT_EQ(ReadFileBytes(err),
            "WriteLn: standard output: Broken pipe. Nothing was saved: KXBase.sdb is as it was "
            "before the run.\n");
  EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") == SampleBase);
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BUSY"));
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BACKUP"));
}

// `kxconvert FOLDER`, started elsewhere: the run works in that folder as if started there (its
// base, base.dsn and log there, nothing in the working folder); a path to Tarnvik2.dat names its
// folder. A FOLDER that cannot be used: one line, exit 1, nothing written.
TEST_F(RunTest, FolderArgument) {
  const std::string elsewhere = root_.Path() + "/elsewhere";
  fs::create_directory(elsewhere);
  const std::string root = root_.Path();
  const auto runFrom = [&](const std::vector<std::string>& args) {
    RunSetup setup = Setup(args);
    setup.RunFolder = elsewhere;
    return RunKxconvert(setup);
  };
  for (const std::string& arg : {run_, std::string("../run/"), run_ + "/Tarnvik2.dat",
                                 std::string("../run/Tarnvik2.dat")}) {
    SCOPED_TRACE(arg);
    CopySource("edge");
    const RunResult result = runFrom({arg});
    EXPECT_EQ(result.ExitCode, 0) << result.Stderr;
    EXPECT_EQ(result.Stdout, ReadFileBytes(FixtureFile("edge", "console.expected")));
    EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") ==
                ReadFileBytes(FixtureFile("edge", "KXBase.sdb.expected")));
    EXPECT_EQ(ReadFileBytes(run_ + "/base.dsn"), DataSourceFile);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    SetAside("aside" + std::to_string(arg.size()));
  }
  WriteFileBytes(root + "/a_file", "");
  const std::pair<std::string, std::string> wrong[] = {
      {root + "/missing", "kxconvert: the folder " + root + "/missing cannot be used: No such file or directory"},
      {root + "/missing/Tarnvik2.dat",
       "kxconvert: the folder " + root + "/missing cannot be used: No such file or directory"},
      {root + "/a_file", "kxconvert: " + root + "/a_file is a file, not a folder"},
  };
  const std::vector<std::string> before = FilesBelow(root);
  for (const auto& [arg, line] : wrong) {
    const RunResult result = runFrom({arg});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(result.Stderr, line + "\n");
    EXPECT_EQ(FilesBelow(root), before);
  }
  // One folder only.
  const RunResult two = runFrom({run_, run_});
  EXPECT_EQ(two.ExitCode, 64);
  EXPECT_TRUE(OneLine(two.Stderr)) << two.Stderr;
}

// A source named in another letter case is not taken, but named in the message as a hint.
TEST_F(RunTest, SourceInOtherLetterCaseIsNamedAsAHint) {
  fs::copy_file(FixtureFile("edge", "Tarnvik2.dat"), run_ + "/TARNVIK2.DAT");
  const RunResult result = Run();
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Stdout, std::string(Banner) + "Tarnvik2.dat not found!\n");
  EXPECT_EQ(result.Stderr, "Tarnvik2.dat not found in the folder " + fs::canonical(run_).string() +
                               "; there is TARNVIK2.DAT (the name must be Tarnvik2.dat)\n");
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb"));
}

// The terminal's echo is off while the run works and back on at every way out: an error that
// ends the run, Ctrl-C (SIGINT), SIGTERM and SIGHUP.
TEST_F(RunTest, TerminalEchoComesBackAtEveryWayOut) {
  CopySource("edge");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const TerminalRun run = RunKxconvertOnTerminal(Setup({"--force"}), signal);
    EXPECT_FALSE(run.EchoDuringRun);
    EXPECT_TRUE(run.EchoAfterEnd);
    EXPECT_EQ(run.ExitCode, 128 + signal) << run.Screen;
  }
  // An error: the ODBC connection fails on a password the driver refuses.
  const TerminalRun failed =
      RunKxconvertOnTerminal(Setup({"--force", "--odbc"}, {"KXCONVERT_PASSWORD=kxDSN1"}));
  EXPECT_EQ(failed.ExitCode, 1) << failed.Screen;
  EXPECT_NE(failed.Screen.find("cannot connect"), std::string::npos) << failed.Screen;
  EXPECT_TRUE(failed.EchoAfterEnd);
}

}  // namespace
