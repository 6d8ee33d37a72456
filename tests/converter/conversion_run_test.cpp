// End to end: kxconvert on real Access files through the real driver, each run in a fresh
// folder holding only its Tarnvik2.dat, with input from /dev/null.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <regex>
#include <sstream>
#include <filesystem>

#include "converter/Unit1.h"
#include "converter/mappings.h"
#include "fixture_cases.h"
#include "run_support.h"
#include "tests/common/build_platform.h"
#include "sbase/SBase2.h"

namespace {

namespace fs = std::filesystem;

const char* const Banner = "Tarnvik2 to Korvex 1.4 base converter 1.0 beta.\n\n";
// The driver ignores the password; this one shows that it reaches no file and no message,
// and that a value with connection-string syntax in it is passed safely.
const char* const Password = "kx}Pw{7}=q (!)";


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

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// Seconds as "S", the padding before a column of them as one blank.
std::string WithoutSeconds(const std::string& text) {
  const std::string column = std::regex_replace(text, std::regex(R"( +[0-9]+\.[0-9][0-9]\n)"), " S\n");
  return std::regex_replace(column, std::regex(R"(\([0-9]+\.[0-9][0-9] s\))"), "(S s)");
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at; (at = text.find(what)) != std::string::npos;) text.replace(at, what.size(), with);
  return text;
}


// The end of a message about the temporary folder.
const char* const ChosenBy = "; APPDATA or XDG_DATA_HOME may name a folder that can be written)";

// The sentence that says what became of the base in the error line of a run that an error
// ends; the next step follows it.
const char* const NothingSaved = "Nothing was saved: no KXBase.sdb was written.";
const char* const RowsStay = "The rows converted before the error stay in KXBase.sdb.";

// The next steps the error lines end with.
const char* const CorrectTheValue = "Correct that value in the Access file and run again.";
const char* const FreeAndRunAgain =
    "Remove what the reason names (a full disk, a folder or file this user may not write) and "
    "run again.";
const char* const WriteableOutput =
    "Run again with standard output to a terminal or to a file that can be written.";
const char* const CheckTheSource =
    "Check that Tarnvik2.dat is the old program's database; a damaged one can be repaired in "
    "Access (Compact and Repair, on a copy).";

// An error line without its sentence about the base, which differs between the two ways of
// saving.
std::string WithoutBaseSentence(std::string text) {
  for (const std::string& sentence : {std::string(" ") + NothingSaved, std::string(" ") + RowsStay})
    if (const auto at = text.find(sentence); at != std::string::npos) text.erase(at, sentence.size());
  return text;
}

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
      // What failed, what became of the base, and what to do.
      EXPECT_NE(lines.back().find(std::string(". ") + (eachRow ? RowsStay : NothingSaved) + " "),
                std::string::npos)
          << lines.back();
      // A value to correct, or a source that is not the one the converter knows.
      const std::string step = std::string(c.Name) == "missing_table" || std::string(c.Name) == "missing_field"
                                   ? CheckTheSource
                                   : CorrectTheValue;
      EXPECT_TRUE(lines.back().ends_with(step)) << lines.back();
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
  // The same lines, but for the sentence about the base.
  EXPECT_EQ(WithoutBaseSentence(eachRow.Stderr), WithoutBaseSentence(batch.Stderr));
  const std::vector<std::string> eachRowLog = LogBodies(run_ + "/KXBase.sdb_base.log");
  EXPECT_EQ(batchLog, eachRowLog);
  const std::vector<std::string> withBatch = LogBodies(batched + "/KXBase.sdb_base.log");
  EXPECT_EQ(withBatch.size(), eachRowLog.size() + 2);
  EXPECT_EQ(withBatch.front(), "BeginBatch: BEGIN: BASE=[KXBase.sdb] CREATE");
  EXPECT_TRUE(withBatch.back().starts_with(failed ? "CancelBatch: OK: " : "EndBatch: OK: "))
      << withBatch.back();
}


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


INSTANTIATE_TEST_SUITE_P(Fixtures, ReaderFixtureRunTest, ::testing::ValuesIn(ReaderFixtureCases()),
                         FixtureCaseName);

// The block of summary lines in a text, from its header to its "Base: " line; empty when there
// is none. Removed from text when asked.
std::string SummaryBlock(std::string& text, bool remove) {
  const std::size_t start = text.find("Source table  Category");
  if (start == std::string::npos) return "";
  const std::size_t base = text.find("\nBase: ", start);
  const std::size_t end = base == std::string::npos ? text.size() : text.find('\n', base + 1) + 1;
  std::string block = text.substr(start, end - start);
  if (remove) text.erase(start, end - start);
  return block;
}

// The summary without its seconds and without its last line, which says what became of the base.
std::string SummaryBody(const std::string& block) {
  std::string body = std::regex_replace(block, std::regex(R"( +[0-9]+\.[0-9][0-9]\n)"), " S\n");
  body = std::regex_replace(body, std::regex(R"(\([0-9]+\.[0-9][0-9] s\))"), "(S s)");
  return body.substr(0, body.find("Base: "));
}

// The last line of a check that went on past values that cannot be converted.
const char* const ValuesNotConvertedEnd =
    "A run stops at the first of them. Nothing was written: this was a check. Correct those values "
    "in the Access file and run again.";

// A check (--check) is the whole run in memory and writes nothing at all. In a folder and a data
// folder that are read-only (read-only mounts as root, their permissions otherwise), beside a
// worked base that it does not look at, it gives the answer of a real run through either reader:
// its exit code, its lines on standard error (with the check's own sentence about the base), its
// lines on standard output up to the last, which says that nothing was written, and before that
// the summary of the real run, on standard output. Where the run ends at a value that cannot be
// converted, the check lists it and goes on.
class CheckRunTest : public FixtureRunTest {};

TEST_P(CheckRunTest, GivesTheRunsAnswerAndWritesNothing) {
  const FixtureCase& c = GetParam();
  const std::string worked = ReadFileBytes(std::string(FIXTURES_DIR) + "/sample/KXBase.sdb.expected");
  for (const bool odbc : {false, true}) {
    SCOPED_TRACE(odbc ? "through ODBC" : "read directly");
    SetAside(odbc ? "direct" : "first");
    CopySource(c.Name);
    WriteFileBytes(run_ + "/KXBase.sdb", worked);
    fs::create_directories(appData_);
    const std::vector<std::string> before = EntriesBelow(root_.Path());
    std::vector<std::string> args{"--check"};
    if (odbc) args.push_back("--odbc");
    RunSetup setup = Setup(args);
    setup.Wrapper = ReadOnlyFoldersWrapper({run_, appData_});
    const bool readOnly = !setup.Wrapper.empty();
    if (!readOnly) setup.Wrapper.clear();
    RunResult check = RunKxconvert(setup);
    for (const std::string& folder : {run_, appData_})
      fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(EntriesBelow(root_.Path()), before);
    EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") == worked);

    args[0] = "--summary";
    args.push_back("--force");
    RunResult real = Run(args);
    EXPECT_EQ(check.ExitCode, real.ExitCode) << check.Stderr;
    const bool failed = real.ExitCode == 1;
    // Standard error: the same lines, the sentence about the base aside.
    const std::string realSummary = SummaryBlock(real.Stderr, true);
    const std::string checkSummary = SummaryBlock(check.Stdout, true);
    const std::string checked = "Nothing was written: this was a check.";
    if (failed && real.Stderr.find("\" is not a whole number") != std::string::npos) {
      // A value that the run ends at: the check goes on past it, with the run's line (the
      // sentence about the base aside) and the count by kind, and converts the rest.
      const std::string runLine =
          Replaced(real.Stderr, "Nothing was saved: KXBase.sdb is as it was before the run. ", "");
      const std::string kind = std::regex_replace(
          runLine, std::regex(R"(^(\w+) row \d+ (field "\w+"): .*\n$)"), "$1 $2: not a whole number");
      EXPECT_EQ(check.Stderr, runLine + "1 value cannot be converted, by kind:\n  1  " + kind + "\n" +
                                  ValuesNotConvertedEnd + "\n");
      EXPECT_EQ(check.Stdout, Replaced(ReadFileBytes(FixtureFile("edge", "console.expected")),
                                       "Done! Press any key...", "Check done: nothing was written."));
      EXPECT_TRUE(checkSummary.ends_with("\nBase: not written (--check writes nothing)\n")) << checkSummary;
      continue;
    }
    EXPECT_EQ(check.Stderr,
              Replaced(real.Stderr, "Nothing was saved: KXBase.sdb is as it was before the run.", checked));
    EXPECT_EQ(check.Stderr.find("Nothing was saved"), std::string::npos);
    EXPECT_EQ(failed, check.Stderr.find(checked) != std::string::npos) << check.Stderr;
    // Standard output: the run's lines, the last one the check's own.
    std::string realOut = real.Stdout;
    if (!failed) realOut = Replaced(realOut, "Done! Press any key...", "Check done: nothing was written.");
    EXPECT_EQ(check.Stdout, realOut);
    // The summary of the real run, what became of the base aside.
    ASSERT_FALSE(checkSummary.empty()) << check.Stdout;
    EXPECT_EQ(SummaryBody(checkSummary), SummaryBody(realSummary));
    EXPECT_TRUE(checkSummary.ends_with(failed ? "\nBase: nothing was written: this was a check\n"
                                              : "\nBase: not written (--check writes nothing)\n"))
        << checkSummary;
    if (!readOnly) GTEST_SKIP() << "no read-only mount here; the folders were left writable";
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CheckRunTest, ::testing::ValuesIn(ReaderFixtureCases()),
                         FixtureCaseName);

// A source with many values that cannot be converted (bad_status, whose order 8 has the status
// "3a", with fractions added to its prices): the run ends at the first; a check, through either
// reader, lists every one that the run would meet once the ones before it were mended (the first
// as the run names it; the order of status "3a" left out, so its done works and parts are not
// reached; only the first done work of an order counts), then their count by kind, and ends
// with exit 1.
TEST_F(RunTest, ACheckListsEveryValueThatCannotBeConverted) {
  for (const bool odbc : {false, true}) {
    SCOPED_TRACE(odbc ? "through ODBC" : "read directly");
    SetAside(odbc ? "many_odbc" : "many_direct");
    CopySource("many_bad_values");
    std::vector<std::string> args{"--check"};
    if (odbc) args.push_back("--odbc");
    const RunResult check = Run(args);
    args.erase(args.begin());
    const RunResult run = Run(args);
    EXPECT_EQ(run.ExitCode, 1) << run.Stderr;
    const std::string first = "MainTable row 8 field \"Status\": \"3a\" is not a whole number.";
    EXPECT_EQ(run.Stderr, first + " " + NothingSaved + " Correct that value in the Access file and run again.\n");

    EXPECT_EQ(check.ExitCode, 1) << check.Stderr;
    std::vector<std::string> lines = Lines(check.Stderr);
    ASSERT_EQ(lines.size(), 32u) << check.Stderr;
    EXPECT_EQ(lines[0], first + " Correct that value in the Access file and run again.");
    const std::regex price(
        R"re((Repaired|Details) row (\d+) field "Price": "\d+,(5|25)" is not a whole number )re"
        R"re(\((DONEWORKS|ADDEDDETAILS) row \2 column 4\)\. Correct that value in the Access file )re"
        R"re(and run again\.)re");
    std::map<std::string, std::set<int>> rows;
    for (std::size_t i = 1; i < 27; ++i) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(lines[i], m, price)) << lines[i];
      EXPECT_TRUE(rows[m[1]].insert(std::stoi(m[2])).second) << lines[i];
    }
    // Orders 7 and 8 have a second done work (8 and 9); order 8 was left out.
    std::set<int> works;
    for (int id = 1; id <= 18; ++id)
      if (id != 8 && id != 9) works.insert(id);
    EXPECT_EQ(rows["Repaired"], works);
    EXPECT_EQ(rows["Details"], (std::set<int>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19}));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 27, lines.end()),
              (std::vector<std::string>{"27 values cannot be converted, by kind:",
                                        "   1  MainTable field \"Status\": not a whole number",
                                        "  16  Repaired field \"Price\": not a whole number",
                                        "  10  Details field \"Price\": not a whole number",
                                        ValuesNotConvertedEnd}));
    EXPECT_TRUE(check.Stdout.ends_with("\nCheck done: nothing was written.\n")) << check.Stdout;
  }
}

// An error after the copies began: on a terminal or with --summary, the summary shows what was
// read and converted up to the error (the table it ended read up to its row) and what became of
// the base; then the error's line, last.
TEST_F(RunTest, TheSummaryAfterAnErrorShowsWhatWasDoneUpToIt) {
  const std::string tables =
      "Source table  Category  Counted  Read  Written  Refused  Skipped  Seconds\n"
      "Clients       CLIENTS        10    10       10        0        0 S\n"
      "Firms         FIRMS          12    12       12        0        0 S\n"
      "Types         DEVICES        10    10       10        0        0 S\n"
      "Users         MASTERS         4     4        4        0        0 S\n"
      "MainTable     ORDERS         20     7        7        0        0 S\n"
      "Total                        56    43       43        0        0 S\n"
      "Dates and prices: not reached\n";
  const std::string error =
      "MainTable row 8 field \"Status\": \"3a\" is not a whole number. ";
  for (const bool eachRow : {false, true}) {
    SCOPED_TRACE(eachRow ? "one save per change" : "one batch");
    SetAside(eachRow ? "batch" : "first");
    CopySource("bad_status");
    const RunResult result = eachRow ? Run({"--summary", "--save-each-row"}) : Run({"--summary"});
    EXPECT_EQ(result.ExitCode, 1);
    const std::string sentence = eachRow ? RowsStay : NothingSaved;
    std::string base = sentence;
    base[0] = static_cast<char>(std::tolower(base[0]));
    base.pop_back();
    EXPECT_EQ(WithoutSeconds(result.Stderr),
              tables + "Base: " + base + "\n" + error + sentence + " " + CorrectTheValue + "\n");
  }
  // In the final pass: every table, and the pass up to the order that stopped it.
  SetAside("each_row");
  CopySource("fraction_price");
  RunResult pass = Run({"--summary"});
  EXPECT_EQ(pass.ExitCode, 1);
  const std::string summary = SummaryBlock(pass.Stderr, true);
  EXPECT_NE(summary.find("\nTotal                           101   101      101        0        0"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("\nDates and prices: stopped by the error after 2 orders completed, 3 parts "
                         "dated ("),
            std::string::npos)
      << summary;
  EXPECT_TRUE(summary.ends_with("\nBase: nothing was saved: no KXBase.sdb was written\n")) << summary;
  EXPECT_TRUE(pass.Stderr.starts_with("Repaired row 3 field \"Price\"")) << pass.Stderr;
  EXPECT_TRUE(OneLine(pass.Stderr)) << pass.Stderr;
}

// At a terminal with standard output sent to a file (kxconvert > out.txt), the final key wait
// is said on standard error, which the person sees; standard output keeps its lines. So is the
// wait after "Tarnvik2.dat not found!".
TEST_F(RunTest, AKeyWaitWithOutputToAFileIsSaidOnTheTerminal) {
  CopySource("edge");
  const RedirectedRun run = RunKxconvertWithOutputToAFile(Setup(), "Done! Press any key...");
  EXPECT_TRUE(run.WaitedForKey) << run.Screen;
  EXPECT_EQ(run.ExitCode, 0) << run.Screen;
  EXPECT_EQ(run.Stdout, ReadFileBytes(FixtureFile("edge", "console.expected")));
  EXPECT_TRUE(run.Screen.ends_with("Done! Press any key...\r\n")) << run.Screen;

  SetAside("converted");
  const RedirectedRun missing = RunKxconvertWithOutputToAFile(Setup(), "Press any key...");
  EXPECT_TRUE(missing.WaitedForKey) << missing.Screen;
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_EQ(missing.Stdout, std::string(Banner) + "Tarnvik2.dat not found!\n");
  EXPECT_NE(missing.Screen.find("Tarnvik2.dat not found in the folder "), std::string::npos)
      << missing.Screen;
  EXPECT_TRUE(missing.Screen.ends_with("\r\nPress any key...\r\n")) << missing.Screen;
}

// "Tarnvik2.dat not found" names the Access files that are in the folder, whatever their names
// (known by their first bytes; a few, then how many more), so that one can be renamed; other
// files, folders and a FIFO are passed over without being opened.
TEST_F(RunTest, WithoutSourceTheAccessFilesInTheFolderAreNamed) {
  const std::string access = ReadFileBytes(FixtureFile("edge", "Tarnvik2.dat"));
  WriteFileBytes(run_ + "/old workshop.mdb", access);
  WriteFileBytes(run_ + "/notes.txt", "Standard Jet DB\n");
  WriteFileBytes(run_ + "/short", std::string("\0\1\0\0Standard", 12));
  fs::create_directory(run_ + "/a folder.mdb");
  ASSERT_EQ(::mkfifo((run_ + "/pipe.mdb").c_str(), 0644), 0);
  const RunResult one = Run();
  EXPECT_EQ(one.ExitCode, 1);
  EXPECT_EQ(one.Stdout, std::string(Banner) + "Tarnvik2.dat not found!\n");
  const std::string folder = fs::canonical(run_).string();
  EXPECT_EQ(one.Stderr, "Tarnvik2.dat not found in the folder " + folder +
                            "; the Access file there: old workshop.mdb: rename it to Tarnvik2.dat\n");
  for (const char* name : {"a.dat", "b.accdb", "c", "d.bak", "e.mdb", "f.MDB"})
    WriteFileBytes(run_ + "/" + name, access.substr(0, 4096));
  const RunResult many = Run();
  EXPECT_EQ(many.Stderr, "Tarnvik2.dat not found in the folder " + folder +
                             "; the Access files there: a.dat, b.accdb, c, d.bak, e.mdb and 2 more: "
                             "rename the one to convert to Tarnvik2.dat\n");
}

// MDB Tools' ODBC driver loops for ever on a damaged property record, writing the same complaint
// and growing its memory with every turn. A number of complaints far beyond what any file gives
// with no row between them ends the run as Ctrl+C would: nothing saved, the marker released,
// the terminal's echo back; one line says why and what to do instead.
TEST_F(RunTest, AnOdbcDriverThatLoopsIsStopped) {
  const std::string damaged = std::string(FIXTURES_DIR) + "/damaged/property_record_of_length_0.dat";
  fs::copy_file(damaged, run_ + "/Tarnvik2.dat");
  const RunResult result = Run({"--odbc"});
  EXPECT_EQ(result.ExitCode, 1);
  const std::string console = ReadFileBytes(FixtureFile("edge", "console.expected"));
  EXPECT_EQ(result.Stdout, console.substr(0, console.find("Copying Firms")));
  EXPECT_EQ(result.Stderr,
            "the ODBC driver loops on this file while it reads Clients: 200,000 lines of its "
            "complaints with no row (the last: \"Warning: mdb_col_to_string called on "
            "unsupported data type 0.\"); it was stopped. " + std::string(NothingSaved) +
                " Run without --odbc: the default reader does not loop on this file.\n");
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb"));
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BUSY"));
  // The log says the batch was not saved.
  const std::vector<std::string> log = LogBodies(run_ + "/KXBase.sdb_base.log");
  ASSERT_FALSE(log.empty());
  EXPECT_TRUE(log.back().starts_with("CancelBatch: OK: ")) << log.back();

  SetAside("stopped");
  fs::copy_file(damaged, run_ + "/Tarnvik2.dat");
  const TerminalRun terminal = RunKxconvertOnTerminal(Setup({"--odbc"}));
  EXPECT_EQ(terminal.ExitCode, 1) << terminal.Screen;
  EXPECT_NE(terminal.Screen.find("the ODBC driver loops on this file"), std::string::npos);
  EXPECT_TRUE(terminal.EchoAfterEnd);
}

// A catalog without the list of its pages crashes MDB Tools' ODBC driver (the library walks it
// without a check); the direct reader refuses it with its own words, before the driver is let
// at it and before anything is written.
TEST_F(RunTest, ACatalogTheDriverWouldCrashOnIsRefusedBeforeIt) {
  fs::copy_file(std::string(FIXTURES_DIR) + "/damaged/catalog_without_page_map.dat",
                run_ + "/Tarnvik2.dat");
  for (const bool check : {false, true}) {
    const RunResult result = check ? Run({"--odbc", "--check"}) : Run({"--odbc"});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Stdout, Banner);
    EXPECT_EQ(result.Stderr, "cannot read the list of tables of the source " +
                                 fs::canonical(run_).string() +
                                 "/Tarnvik2.dat. Repair Tarnvik2.dat in Access (Compact and "
                                 "Repair, on a copy) and run again.\n");
    EXPECT_EQ(FilesBelow(run_), std::vector<std::string>{run_ + "/Tarnvik2.dat"});
  }
}

// The temporary folder is tried by doing, before anything else is written: here one that not even
// root can make. Before, root's access() said yes to it, and only the save failed.
TEST_F(RunTest, ATemporaryFolderThatCannotBeMadeIsFoundBeforeTheWork) {
  CopySource("edge");
  const std::string data = "/proc/kxconvert_test";
  ASSERT_NE(::mkdir((data + "/Ubrel").c_str(), 0777), 0);
  ASSERT_NE(::mkdir(data.c_str(), 0777), 0);
  const std::string reason = std::strerror(errno);
  appData_ = data;
  const RunResult result = Run();
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Stdout, Banner);
  EXPECT_EQ(result.Stderr, "the temporary folder " + data + "/Ubrel/SBASE/ cannot be used: " + data +
                               " cannot be made: " + reason + " (chosen by APPDATA=" + data +
                               ChosenBy + "\n");
  EXPECT_EQ(FilesBelow(run_), std::vector<std::string>{run_ + "/Tarnvik2.dat"});
}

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

// The IDs that a category of the base at path holds in more than one row, in text order.
std::vector<std::string> IdsOfMoreThanOneRow(const std::string& path, const std::string& category) {
  TBaseRec base;
  InitBase(base, path);
  EXPECT_TRUE(ReadBase(base)) << LastErrorText;
  const std::int32_t index = GetCatIndex(base, category);
  if (index < 1) return {"no category " + category};
  std::map<std::string, int> rowsOfId;
  const CatDataRec& cat = base.CatData[static_cast<std::size_t>(index)];
  for (std::int32_t r = 1; r <= cat.Rows; ++r)
    ++rowsOfId[std::string(cat.Cells[0][static_cast<std::size_t>(r)])];
  std::vector<std::string> repeated;
  for (const auto& [id, rows] : rowsOfId)
    if (rows > 1) repeated.push_back(id);
  return repeated;
}

// Damaged sources that once passed as success, through either reader. The sample with a data
// page of its orders copied over another (30 orders lost, 30 read twice), its MainTable's Id made
// its primary key: each Id read again is a warning naming the table and the Id, and the row is
// converted too (exit 2). The same file as it is, without a key, is what Access allows: converted
// without a word, each row of its own. A table whose definition page was replaced by another's
// (read as a table of no rows and other fields): its missing fields end the run before any row,
// nothing saved.
TEST_F(RunTest, DamagedSourcesThatRepeatRowsOrLackFieldsNeverPassAsSuccess) {
  for (const bool odbc : {false, true}) {
    SCOPED_TRACE(odbc ? "through ODBC" : "read directly");
    const std::vector<std::string> args = odbc ? std::vector<std::string>{"--odbc"}
                                               : std::vector<std::string>{};
    SetAside(odbc ? "repeated_odbc" : "repeated_direct");
    fs::copy_file(std::string(REPEATED_ID_FIXTURE_DIR) + "/page_copied_primary_key.dat",
                  run_ + "/Tarnvik2.dat");
    const RunResult repeated = Run(args);
    EXPECT_EQ(repeated.ExitCode, 2) << repeated.Stderr;
    EXPECT_EQ(repeated.Stdout, ReadFileBytes(FixtureFile("sample", "console.expected")));
    std::vector<std::string> lines = Lines(repeated.Stderr);
    ASSERT_EQ(lines.size(), 31u) << repeated.Stderr;
    EXPECT_EQ(lines.back(), "30 warnings: the source was not read whole");
    lines.pop_back();
    // The Ids warned about are those that ORDERS holds twice in the saved base.
    TBaseRec base;
    InitBase(base, run_ + "/KXBase.sdb");
    ASSERT_TRUE(ReadBase(base)) << LastErrorText;
    EXPECT_EQ(GetRowCount(base, "ORDERS"), 500);
    std::vector<std::string> twice = IdsOfMoreThanOneRow(run_ + "/KXBase.sdb", "ORDERS");
    EXPECT_EQ(twice.size(), 30u);
    std::vector<std::string> warned;
    const std::regex warning(
        "warning: MainTable: the Id ([0-9]+) is read again \\(a damaged file can repeat rows\\); "
        "this row is converted as well, so ORDERS holds more than one row of ID ([0-9]+)");
    for (const std::string& line : lines) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, warning)) << line;
      EXPECT_EQ(m[1], m[2]);
      warned.push_back(m[1]);
    }
    std::sort(warned.begin(), warned.end());
    EXPECT_EQ(warned, twice);

    SetAside(odbc ? "unkeyed_odbc" : "unkeyed_direct");
    fs::copy_file(std::string(DAMAGED_FIXTURE_DIR) + "/data_page_copied_over_another.dat",
                  run_ + "/Tarnvik2.dat");
    const RunResult unkeyed = Run(args);
    EXPECT_EQ(unkeyed.ExitCode, 0) << unkeyed.Stderr;
    EXPECT_EQ(unkeyed.Stderr, "");
    EXPECT_EQ(IdsOfMoreThanOneRow(run_ + "/KXBase.sdb", "ORDERS"), twice);

    SetAside(odbc ? "definition_odbc" : "definition_direct");
    fs::copy_file(std::string(DAMAGED_FIXTURE_DIR) + "/table_definition_replaced.dat",
                  run_ + "/Tarnvik2.dat");
    const RunResult noFields = Run(args);
    EXPECT_EQ(noFields.ExitCode, 1) << noFields.Stderr;
    const std::string console = ReadFileBytes(FixtureFile("old_dates", "console.expected"));
    EXPECT_EQ(noFields.Stdout, console.substr(0, console.find("Copying Repaired")));
    EXPECT_EQ(noFields.Stderr,
              std::string("MainTable: no field \"Id\". ") + NothingSaved + " " + CheckTheSource + "\n");
    EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb"));
  }
}

// A repeated Id (the third user takes the first one's, 1) is a warning only where the table's own
// index makes Id its key, through either reader (the driver gives no indexes: they are read
// through the library all the same). Without one, or with an index that allows duplicates,
// Access allows it and the row is converted as a row of its own without a word, as the old
// program did. Either way MASTERS holds both rows of ID 1.
TEST_F(RunTest, ARepeatedIdIsAWarningOnlyWhereIdIsTheKey) {
  const std::string warning =
      "warning: Users: the Id 1 is read again (a damaged file can repeat rows); this row is "
      "converted as well, so MASTERS holds more than one row of ID 1\n"
      "1 warning: the source was not read whole\n";
  const struct {
    const char* Source;
    bool Keyed;
  } cases[] = {{"no_key", false}, {"duplicates_ok", false}, {"unique_index", true}, {"primary_key", true}};
  for (const auto& c : cases) {
    for (const bool odbc : {false, true}) {
      SCOPED_TRACE(std::string(c.Source) + (odbc ? " through ODBC" : " read directly"));
      SetAside(std::string(c.Source) + (odbc ? "_odbc" : "_direct"));
      fs::copy_file(std::string(REPEATED_ID_FIXTURE_DIR) + "/" + c.Source + ".dat",
                    run_ + "/Tarnvik2.dat");
      const RunResult result = Run(odbc ? std::vector<std::string>{"--odbc"} : std::vector<std::string>{});
      EXPECT_EQ(result.ExitCode, c.Keyed ? 2 : 0) << result.Stderr;
      EXPECT_EQ(result.Stderr, c.Keyed ? warning : "");
      EXPECT_EQ(result.Stdout, ReadFileBytes(FixtureFile("edge", "console.expected")));
      EXPECT_EQ(IdsOfMoreThanOneRow(run_ + "/KXBase.sdb", "MASTERS"), std::vector<std::string>{"1"});
    }
  }
}

// The Access driver dumps a property block it cannot parse to standard output (here the edge
// source with the signatures of its property blocks broken): standard output keeps its lines,
// and the dump is in the warning of each table read meanwhile.
TEST_F(RunTest, TheDriversDumpStaysOffStandardOutput) {
  fs::copy_file(std::string(DAMAGED_FIXTURE_DIR) + "/property_signatures_broken.dat",
                run_ + "/Tarnvik2.dat");
  const RunResult result = Run({"--odbc"});
  EXPECT_EQ(result.ExitCode, 2) << result.Stderr;
  EXPECT_EQ(result.Stdout, ReadFileBytes(FixtureFile("edge", "console.expected")));
  const std::vector<std::string> lines = Lines(result.Stderr);
  ASSERT_EQ(lines.size(), 8u) << result.Stderr;
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_TRUE(lines[i].starts_with("warning: " + std::string(TableCopies[i].Table) +
                                     ": the Access driver reports: Unrecognized format.;"))
        << lines[i];
    EXPECT_NE(lines[i].find("; 0000x  58 52 32 00 "), std::string::npos) << lines[i];
  }
  EXPECT_EQ(lines.back(), "7 warnings: the source was not read whole");
}

// More rows read than the table counts (here its count lowered by hand): a warning through
// either reader.
TEST_F(RunTest, MoreRowsReadThanCountedIsAWarningThroughEitherReader) {
  std::string source = ReadFileBytes(FixtureFile("sample", "Tarnvik2.dat"));
  // The count of MainTable's rows in its definition (page 43, offset 16): 500 made 490.
  const std::size_t count = 43 * 4096 + 16;
  ASSERT_EQ(source.substr(count, 4), std::string("\xF4\x01\0\0", 4));
  source.replace(count, 4, std::string("\xEA\x01\0\0", 4));
  for (const bool odbc : {false, true}) {
    SCOPED_TRACE(odbc ? "through ODBC" : "read directly");
    SetAside(odbc ? "through_odbc" : "read_directly");
    WriteFileBytes(run_ + "/Tarnvik2.dat", source);
    const RunResult result = odbc ? Run({"--odbc"}) : Run();
    EXPECT_EQ(result.ExitCode, 2) << result.Stderr;
    EXPECT_EQ(result.Stderr, std::string("warning: MainTable: 500 rows were read, but the ") +
                                 (odbc ? "driver" : "table") + " counts 490\n"
                                 "1 warning: the source was not read whole\n");
    EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") ==
                ReadFileBytes(FixtureFile("sample", "KXBase.sdb.expected")));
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
    EXPECT_NE(help.Stdout.find("\n  --check "), std::string::npos) << help.Stdout;
  }
  for (const char* option : {"--version", "-V"}) {
    const RunResult version = Run({option});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Stdout, "kxconvert 1.0 beta (" + CompiledPlatform() + ")\n");
  }
  const std::string usage =
      "; usage: kxconvert [--force] [--save-each-row] [--summary] [--odbc] [--check] [--help] "
      "[--version] [FOLDER]. Try --help.\n";
  const std::pair<std::vector<std::string>, std::string> wrong[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"a", "b"}, "more than one FOLDER (\"b\")"},
      {{"--save-each-row", "-x"}, "unknown option \"-x\""},
      {{"-H"}, "unknown option \"-H\""},
      {{""}, "an empty argument"},
      // A check writes nothing: the options about writing are refused with it.
      {{"--check", "--force"}, "--check writes nothing and takes no --force"},
      {{"--save-each-row", "--check"}, "--check writes nothing and takes no --save-each-row"},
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
  EXPECT_EQ(result.Stderr, "Tarnvik2.dat not found in the folder " + fs::canonical(run_).string() +
                               "; put the old program's Access file there as Tarnvik2.dat, or "
                               "name the folder that holds it (kxconvert FOLDER)\n");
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

// A password that the connection string cannot carry as one value is refused before anything
// is written or connected, without showing it: here one that through the driver manager's
// unbraced copy would make the driver read another file, one in which the driver would find
// "DSN", and one that would overflow the driver manager's buffer.
TEST_F(RunTest, APasswordTheConnectionStringCannotCarryIsRefusedUnshown) {
  const std::string other = root_.Path() + "/other.dat";
  fs::copy_file(FixtureFile("sample", "Tarnvik2.dat"), other);
  for (const std::string& password :
       {"kx}};DBQ=" + other, std::string("kx" "DSN" "4417"), std::string(3000, 'k')}) {
    SCOPED_TRACE(password.substr(0, 12));
    CopySource("edge");
    const RunResult result =
        RunKxconvert(RunSetup{run_, odbc_, appData_, {"KXCONVERT_PASSWORD=" + password}, {"--odbc"}});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Stdout, Banner);
    EXPECT_EQ(result.Stderr,
              "KXCONVERT_PASSWORD holds a password that the ODBC connection string cannot carry as "
              "one value (for --odbc it may not hold \";\", \"DSN\" or \"DBQ\", begin with \"{\" or be "
              "longer than 500 bytes); it is not shown, and the direct reader (without --odbc) does "
              "not need it\n");
    // Nothing written: no data source file, no base, no log.
    EXPECT_EQ(FilesBelow(run_), std::vector<std::string>{run_ + "/Tarnvik2.dat"});
    SetAside("aside" + std::to_string(password.size()));
  }
}

// A folder whose path leaves no room in the driver manager's buffer: refused before connecting
// (the driver manager would overflow it), nothing written.
TEST_F(RunTest, AFolderPathTooLongForTheConnectionStringIsRefused) {
  std::string deep = run_;
  while (deep.size() <= 2100) deep += "/" + std::string(200, 'd');
  fs::create_directories(deep);
  fs::copy_file(FixtureFile("edge", "Tarnvik2.dat"), deep + "/Tarnvik2.dat");
  RunSetup setup = Setup({"--odbc"});
  setup.RunFolder = deep;
  const RunResult result = RunKxconvert(setup);
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Stdout, Banner);
  EXPECT_TRUE(OneLine(result.Stderr)) << result.Stderr;
  EXPECT_TRUE(result.Stderr.starts_with("the path of the data source file " +
                                        fs::canonical(deep).string() + "/base.dsn ("))
      << result.Stderr;
  EXPECT_NE(result.Stderr.find(") does not fit the ODBC connection string (at most 2047 bytes in all)"),
            std::string::npos)
      << result.Stderr;
  EXPECT_EQ(FilesBelow(run_), std::vector<std::string>{deep + "/Tarnvik2.dat"});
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
    EXPECT_EQ(result.Stderr,
              "Tarnvik2.dat is not an Access database. It must be the old program's Access file: "
              "put that file there under this name.\n");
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
  EXPECT_NE(result.Stderr.find(std::string(". ") + c.Sentence + " "), std::string::npos) << result.Stderr;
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
  EXPECT_TRUE(loser.Stderr.starts_with("BeginBatch: BASE IS BUSY! (KXBase.sdb). Another program") ||
              loser.Stderr.find("already holds a base") != std::string::npos ||
              loser.Stderr.find("was written by another run meanwhile") != std::string::npos)
      << loser.Stderr;
  EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") ==
              ReadFileBytes(FixtureFile("edge", "KXBase.sdb.expected")));
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BACKUP"));
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BUSY"));
}

// A run replaces only the base it saw when it began. Here the test holds the marker while the
// run starts, then writes a base (and backup) as another run's save would and lets the marker
// go: the run, which waited for the marker, refuses (exit 1) and leaves both as they are, with
// --force too, whether it had found a worked base, an empty one or none.
struct WrittenMeanwhileCase {
  const char* Name;
  std::optional<std::string> BaseAtStart;  // nothing: no base
  std::vector<std::string> Args;
};

void PrintTo(const WrittenMeanwhileCase& c, std::ostream* os) { *os << c.Name; }

class WrittenMeanwhileTest : public RunTest,
                             public ::testing::WithParamInterface<WrittenMeanwhileCase> {};

TEST_P(WrittenMeanwhileTest, TheRunRefusesAndLeavesTheOtherRunsBase) {
  const WrittenMeanwhileCase& c = GetParam();
  CopySource("edge");
  if (c.BaseAtStart) WriteFileBytes(run_ + "/KXBase.sdb", *c.BaseAtStart);
  const std::string newBase = ReadFileBytes(FixtureFile("edge", "KXBase.sdb.expected"));
  const std::string formerBase = c.BaseAtStart.value_or("");
  TBaseRec other;
  InitBase(other, run_ + "/KXBase.sdb");
  ASSERT_TRUE(SetBaseBusy(other, "OtherRun")) << LastErrorText;
  KxconvertProcess run(Setup(c.Args));
  // The banner comes after the run has looked at the base.
  ASSERT_TRUE(run.WaitForLine("Tarnvik2 to Korvex 1.4 base converter 1.0 beta."));
  if (c.BaseAtStart) WriteFileBytes(run_ + "/KXBase.sdb_BACKUP", formerBase);
  WriteFileBytes(run_ + "/KXBase.sdb_NEW", newBase);
  fs::rename(run_ + "/KXBase.sdb_NEW", run_ + "/KXBase.sdb");
  ASSERT_TRUE(UnSetBaseBusy(other, "OtherRun")) << LastErrorText;
  const RunResult result = run.Finish();
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Stdout, Banner);
  EXPECT_EQ(result.Stderr,
            "KXBase.sdb was written by another run meanwhile; nothing was saved, and the base and "
            "its backup are as that run left them. Look at that base (sbase KXBase.sdb info) "
            "before running again.\n");
  EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") == newBase);
  EXPECT_EQ(fs::exists(run_ + "/KXBase.sdb_BACKUP"), c.BaseAtStart.has_value());
  EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb_BACKUP") == formerBase);
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BUSY"));
  EXPECT_FALSE(fs::exists(run_ + "/base.dsn"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrittenMeanwhileTest,
    ::testing::Values(WrittenMeanwhileCase{"worked_base_forced", SampleBase, {"--force"}},
                      WrittenMeanwhileCase{"worked_base_forced_each_row", SampleBase,
                                           {"--force", "--save-each-row"}},
                      WrittenMeanwhileCase{"empty_base", std::string(), {}},
                      WrittenMeanwhileCase{"no_base_forced", std::nullopt, {"--force"}},
                      WrittenMeanwhileCase{"no_base", std::nullopt, {}}),
    [](const ::testing::TestParamInfo<WrittenMeanwhileCase>& info) {
      return std::string(info.param.Name);
    });

// A worked backup beside an empty base, or none, is left as it is. One batch converts and
// backs up nothing; one save per change, whose every save replaces the backup, refuses before
// anything is written.
TEST_F(RunTest, AFormerBackupBesideAnEmptyOrMissingBaseIsLeftAsItIs) {
  for (const bool emptyBase : {true, false}) {
    for (const bool eachRow : {false, true}) {
      SCOPED_TRACE(std::string(emptyBase ? "empty base" : "no base") + (eachRow ? ", each row" : ""));
      SetAside(std::string("aside") + (emptyBase ? "_empty" : "_none") + (eachRow ? "_each_row" : ""));
      CopySource("edge");
      WriteFileBytes(run_ + "/KXBase.sdb_BACKUP", SampleBase);
      if (emptyBase) WriteFileBytes(run_ + "/KXBase.sdb", "");
      const RunResult result = eachRow ? Run({"--save-each-row"}) : Run();
      EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb_BACKUP") == SampleBase);
      if (!eachRow) {
        EXPECT_EQ(result.ExitCode, 0) << result.Stderr;
        EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") ==
                    ReadFileBytes(FixtureFile("edge", "KXBase.sdb.expected")));
        continue;
      }
      EXPECT_EQ(result.ExitCode, 1);
      EXPECT_EQ(result.Stdout, Banner);
      EXPECT_EQ(result.Stderr,
                "KXBase.sdb_BACKUP in the folder " + fs::canonical(run_).string() +
                    " holds a base (163,620 bytes, 1,710 rows) and " +
                    (emptyBase ? "KXBase.sdb is empty" : "there is no KXBase.sdb") +
                    "; with --save-each-row every save replaces the backup, so it would be "
                    "lost: move it away, or run without --save-each-row (which leaves it as it "
                    "is)\n");
      EXPECT_EQ(fs::exists(run_ + "/KXBase.sdb"), emptyBase);
      EXPECT_EQ(ReadFileBytes(run_ + "/KXBase.sdb"), "");
      EXPECT_FALSE(fs::exists(run_ + "/base.dsn"));
    }
  }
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
  EXPECT_EQ(second.Stderr,
            "BeginBatch: BASE IS BUSY! (KXBase.sdb). Another program (kxconvert, sbase) is working "
            "on the base, on this computer or on another one sharing the folder (sbase KXBase.sdb "
            "info names it): wait for it to end and run again.\n");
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

  // An empty base beside a worked backup: both stay as they were.
  WriteFileBytes(run_ + "/KXBase.sdb", "");
  ::chmod((run_ + "/KXBase.sdb").c_str(), 0640);
  WriteFileBytes(run_ + "/KXBase.sdb_BACKUP", SampleBase);
  const RunResult overEmpty = run(false);
  EXPECT_EQ(overEmpty.ExitCode, 1);
  EXPECT_TRUE(overEmpty.Stderr.ends_with(". Nothing was saved: KXBase.sdb is as it was before the run. " +
                                         std::string(FreeAndRunAgain) + "\n"))
      << overEmpty.Stderr;
  EXPECT_EQ(ReadFileBytes(run_ + "/KXBase.sdb"), "");
  EXPECT_EQ(fs::status(run_ + "/KXBase.sdb").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb_BACKUP") == SampleBase);
  fs::remove(run_ + "/KXBase.sdb_BACKUP");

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
  EXPECT_TRUE(batch.Stderr.ends_with(". Nothing was saved: no KXBase.sdb was written. " +
                                     std::string(FreeAndRunAgain) + "\n"))
      << batch.Stderr;
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb"));
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BUSY"));
}

// The checks before the work: each failure one line naming the path and the reason, nothing
// written, the source not read.
// The run runs out of memory (here the allocation that fails is thrown through the run's test
// seam after the checks before the work: a limit on the address space is no reliable way to
// have it, since the library's own allocator ends the process where it fails, and a thread
// that cannot get its stack fails first). One line names the source's size, never the bare
// exception; exit 1, nothing saved, the marker released.
TEST_F(RunTest, RunningOutOfMemoryIsNamedAndSavesNothing) {
  CopySource("large");
  const std::string out = root_.Path() + "/out", err = root_.Path() + "/err";
  ChildProcess child(
      [&] {
        ::setenv("ODBCSYSINI", odbc_.c_str(), 1);
        ::setenv("APPDATA", appData_.c_str(), 1);
        Form1 = std::make_unique<TForm1>();
        Form1->AfterChecks = [] { throw std::bad_alloc(); };
        return ShowForm1();
      },
      {.In = ChildStream::File("/dev/null"), .Out = ChildStream::File(out),
       .Err = ChildStream::File(err), .Folder = run_});
  EXPECT_EQ(child.ExitCode(), 1);
  EXPECT_EQ(ReadFileBytes(err),
            "Out of memory: converting Tarnvik2.dat (3,076,096 bytes) needed more memory than this "
            "program could get. Close other programs to free memory and run again, or run it on a "
            "computer with more memory.\n");
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb"));
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BUSY"));
}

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
                              " (the base, its log and base.dsn are written there). Let this "
                              "user write it, or copy Tarnvik2.dat to a folder this user may "
                              "write, and run again.\n"
                        : "the temporary folder " + appData_ + "/Ubrel/SBASE/ cannot be used: " +
                              appData_ + "/Ubrel cannot be made: " + reason + " (chosen by APPDATA=" +
                              appData_ + ChosenBy + "\n");
    EXPECT_EQ(FilesBelow(root_.Path()), before);
  }
}

// Files the run could not replace or read as another user sees them, found before the work:
// an old base it may not read, one it may not write when it would empty it in place, and files
// of another user in a folder whose sticky bit keeps them from being replaced. One line naming
// the path and the reason, exit 1, nothing written. The run is the unprivileged user 65534, in a
// child of the test; the files are root's.
struct ForeignFilesCase {
  const char* Name;
  fs::perms FolderMode;
  // Made by root in the run folder; the base when none is named is the user's own.
  std::vector<std::pair<std::string, fs::perms>> RootFiles;
  std::vector<std::string> Args;
  std::string Message;  // "RUN" for the run folder
};

void PrintTo(const ForeignFilesCase& c, std::ostream* os) { *os << c.Name; }

class ForeignFilesTest : public RunTest, public ::testing::WithParamInterface<ForeignFilesCase> {};

TEST_P(ForeignFilesTest, AreRefusedBeforeTheWork) {
  const ForeignFilesCase& c = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "files of another user need root to make";
  constexpr uid_t User = 65534;
  const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(root_.Path(), open);
  CopySource("edge");
  fs::permissions(run_ + "/Tarnvik2.dat", fs::perms::owner_read | fs::perms::others_read);
  fs::create_directories(appData_);
  fs::permissions(appData_, fs::perms::all);
  bool baseIsRoots = false;
  for (const auto& [name, mode] : c.RootFiles) {
    WriteFileBytes(run_ + "/" + name, name == "base.dsn" ? std::string(DataSourceFile) : SampleBase);
    fs::permissions(run_ + "/" + name, mode);
    baseIsRoots = baseIsRoots || name == "KXBase.sdb";
  }
  if (!baseIsRoots) {
    WriteFileBytes(run_ + "/KXBase.sdb", SampleBase);
    ASSERT_EQ(::chown((run_ + "/KXBase.sdb").c_str(), User, User), 0);
  }
  fs::permissions(run_, c.FolderMode);
  const std::vector<std::string> before = FilesBelow(root_.Path());
  const std::string out = root_.Path() + "/out", err = root_.Path() + "/err";
  ChildProcess child(
      [&] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(User, User, User) != 0 ||
            ::setresuid(User, User, User) != 0)
          return 77;
        ::setenv("APPDATA", appData_.c_str(), 1);
        Form1 = std::make_unique<TForm1>();
        for (const std::string& arg : c.Args) {
          if (arg == "--force") Form1->Force = true;
          if (arg == "--save-each-row") Form1->SaveEachRow = true;
        }
        return ShowForm1();
      },
      {.In = ChildStream::File("/dev/null"), .Out = ChildStream::File(out),
       .Err = ChildStream::File(err), .Folder = run_});
  const int code = child.ExitCode();
  fs::permissions(run_, fs::perms::owner_all);
  if (code == 77) GTEST_SKIP() << "cannot become the user 65534";
  EXPECT_EQ(code, 1);
  EXPECT_EQ(ReadFileBytes(out), Banner);
  EXPECT_EQ(ReadFileBytes(err),
            Replaced(c.Message, "RUN", fs::canonical(run_).string()) + "\n");
  std::vector<std::string> after = FilesBelow(root_.Path());
  std::erase_if(after, [&](const std::string& f) { return f == out || f == err; });
  EXPECT_EQ(after, before);
  EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") == SampleBase);
}

const char* const Sticky = "cannot be replaced: it belongs to another user (uid 0) and the "
                           "folder's sticky bit lets only its owner replace or remove it. Its "
                           "owner (or an administrator) may move it away; then run again.";

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignFilesTest,
    ::testing::Values(
        ForeignFilesCase{"unreadable_base", fs::perms::all,
                         {{"KXBase.sdb", fs::perms::owner_read | fs::perms::owner_write}},
                         {"--force"},
                         "KXBase.sdb in the folder RUN cannot be read: Permission denied. Let this "
                         "user read it, or move it away, and run again."},
        ForeignFilesCase{"base_emptied_in_place_unwritable", fs::perms::all,
                         {{"KXBase.sdb", fs::perms::owner_all | fs::perms::others_read}},
                         {"--force", "--save-each-row"},
                         "KXBase.sdb in the folder RUN cannot be written: Permission denied "
                         "(with --save-each-row it is emptied in place). Let this user write it, "
                         "or run without --save-each-row."},
        ForeignFilesCase{"folder_writable_not_listable",
                         fs::perms::owner_all | fs::perms::others_write | fs::perms::others_exec,
                         {},
                         {"--force"},
                         "the folder RUN cannot be listed: Permission denied (the save opens it "
                         "to take the new base's name to the disk). Let this user read it, or copy "
                         "Tarnvik2.dat to a folder this user may read and write, and run again."},
        ForeignFilesCase{"sticky_folder_base", fs::perms::all | fs::perms::sticky_bit,
                         {{"KXBase.sdb", fs::perms::owner_all | fs::perms::others_read}},
                         {"--force"},
                         std::string("KXBase.sdb in the folder RUN ") + Sticky},
        ForeignFilesCase{"sticky_folder_backup", fs::perms::all | fs::perms::sticky_bit,
                         {{"KXBase.sdb_BACKUP", fs::perms::owner_all | fs::perms::others_read}},
                         {"--force"},
                         std::string("KXBase.sdb_BACKUP in the folder RUN ") + Sticky},
        ForeignFilesCase{"sticky_folder_data_source_file", fs::perms::all | fs::perms::sticky_bit,
                         {{"base.dsn", fs::perms::owner_all | fs::perms::others_read}},
                         {"--force"},
                         std::string("base.dsn in the folder RUN ") + Sticky}),
    [](const ::testing::TestParamInfo<ForeignFilesCase>& info) { return std::string(info.param.Name); });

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
    EXPECT_EQ(result.Stderr, "WriteLn: standard output: " + reason + ". " + WriteableOutput + "\n");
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
            "before the run. " + std::string(WriteableOutput) + "\n");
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
  const std::string nameTheFolder = ". Name the folder that holds Tarnvik2.dat, or the file itself.";
  const std::vector<std::string> before = FilesBelow(root);
  for (const auto& [arg, line] : wrong) {
    const RunResult result = runFrom({arg});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Stdout, "");
    EXPECT_EQ(result.Stderr, line + nameTheFolder + "\n");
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
                               "; there is TARNVIK2.DAT (the name must be Tarnvik2.dat): rename it\n");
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
  // An error: the ODBC connection fails, the driver registered under another name.
  WriteFileBytes(odbc_ + "/odbcinst.ini", "[Some Other Driver]\nDriver=" + driver_ + "\n");
  const TerminalRun failed = RunKxconvertOnTerminal(Setup({"--force", "--odbc"}));
  EXPECT_EQ(failed.ExitCode, 1) << failed.Screen;
  EXPECT_NE(failed.Screen.find("cannot connect"), std::string::npos) << failed.Screen;
  EXPECT_TRUE(failed.EchoAfterEnd);
}

}  // namespace
