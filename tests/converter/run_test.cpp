// End to end: kxconvert on real Access files through the real driver, each run in a fresh
// folder holding only its Tarnvik2.dat, with input from /dev/null.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "run_support.h"

namespace {

namespace fs = std::filesystem;

// The blank line after the title is part of it. Runs that fail before converting are compared with
// this as their whole standard output, and the run without a source with this plus one line.
const char* const Banner = "Tarnvik2 to Korvex 1.4 base converter 1.0 beta.\n\n";
// Compared byte for byte with base.dsn, so the CR LF line ends and the order of the settings
// count. It has a UID line but no PWD line, and DBQ names the source without a folder.
const char* const DataSourceFile =
    "[ODBC]\r\nDRIVER=Microsoft Access Driver (*.mdb)\r\nUID=admin\r\nUserCommitSync=Yes\r\n"
    "Threads=3\r\nSafeTransactions=0\r\nPageTimeout=5\r\nMaxScanRows=8\r\nMaxBufferSize=2048\r\n"
    "FIL=MS Access\r\nDriverId=25\r\nDefaultDir=\r\nDBQ=Tarnvik2.dat\r\n";
// The driver ignores the password; this one shows that it reaches no file and no message,
// and that a value with connection-string syntax in it is passed safely.
const char* const Password = "kx;Pw{7}=q";

std::string FixtureFile(const std::string& fixture, const std::string& file) {
  return std::string(FIXTURES_DIR) + "/" + fixture + "/" + file;
}

// Holds for exactly one line break, at the very end: "a\n" passes, while "", "a" and "a\nb\n"
// fail.
bool OneLine(const std::string& text) {
  return !text.empty() && text.back() == '\n' && std::count(text.begin(), text.end(), '\n') == 1;
}

// Everything a run touches lies below root_, which gives ExpectPasswordNowhere one tree to search.
// GoogleTest makes a new object for each test, so no files carry over from one test to the next.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string driver = AccessDriverLibrary();
    // A fatal failure in SetUp keeps the test body from running, so a machine without the driver
    // gives this one message.
    ASSERT_FALSE(driver.empty()) << "the MDB Tools ODBC driver (odbc-mdbtools) is not installed";
    odbc_ = root_.Path() + "/odbc";
    run_ = root_.Path() + "/run";
    // Only named here, not created: a run makes the folder when it needs it, and the test without
    // a source checks that it stays absent.
    appData_ = root_.Path() + "/appdata";
    fs::create_directory(odbc_);
    fs::create_directory(run_);
    WriteDriverRegistration(odbc_, driver);
  }

  // Adds Password to the caller's variables, which gives ExpectPasswordNowhere something to look
  // for afterwards.
  RunResult Run(const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env = extraEnv;
    env.push_back(std::string("KXCONVERT_PASSWORD=") + Password);
    return RunKxconvert(run_, odbc_, appData_, env);
  }

  // copy_file throws when the target exists, so a test can call this once, and before it puts a
  // Tarnvik2.dat there itself.
  void CopySource(const std::string& fixture) {
    fs::copy_file(FixtureFile(fixture, "Tarnvik2.dat"), run_ + "/Tarnvik2.dat");
  }

  void ExpectPasswordNowhere(const RunResult& result) {
    EXPECT_EQ(result.Stdout.find(Password), std::string::npos);
    EXPECT_EQ(result.Stderr.find(Password), std::string::npos);
    for (const std::string& file : FilesBelow(root_.Path()))
      EXPECT_EQ(ReadFileBytes(file).find(Password), std::string::npos) << file;
  }

  TestFolder root_;
  std::string odbc_, run_, appData_;
};

// Name is the folder below FIXTURES_DIR and also the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct FixtureCase {
  const char* Name;
  int ExitCode;
  // What each line on standard error must say, in order; no lines for a clean run.
  std::vector<std::string> StderrLines;
};

// Splits at line breaks and drops them: "a\nb\n" and "a\nb" both give "a" and "b", and an empty
// text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    // Without a further line break end is npos; the length is then far too large, and substr cuts
    // it to the rest of the text.
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// GoogleTest finds this by the argument's type and shows the fixture's name in messages instead of
// the raw bytes of the struct.
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.Name; }

class FixtureRunTest : public RunTest, public ::testing::WithParamInterface<FixtureCase> {};

TEST_P(FixtureRunTest, ConvertsAsTheExpectedFilesSay) {
  const FixtureCase& c = GetParam();
  CopySource(c.Name);
  const RunResult result = Run();

  EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Stderr;
  EXPECT_EQ(result.Stdout, ReadFileBytes(FixtureFile(c.Name, "console.expected")));
  // Compared inside EXPECT_TRUE so that a difference prints the message below and not two whole
  // bases. Cases that end with exit code 1 have an expected base too, so what a stopped run leaves
  // behind is also fixed.
  EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") ==
              ReadFileBytes(FixtureFile(c.Name, "KXBase.sdb.expected")))
      << "the base differs from " << c.Name << "/KXBase.sdb.expected";
  EXPECT_EQ(ReadFileBytes(run_ + "/base.dsn"), DataSourceFile);
  const std::vector<std::string> lines = Lines(result.Stderr);
  // Lines gives the same result with or without a final line break, so an unfinished last line has
  // to be caught here.
  EXPECT_TRUE(result.Stderr.empty() || result.Stderr.back() == '\n') << result.Stderr;
  // Must be fatal: the loop below indexes c.StderrLines by the lines found and would run past its
  // end if there were more of them.
  ASSERT_EQ(lines.size(), c.StderrLines.size()) << result.Stderr;
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_NE(lines[i].find(c.StderrLines[i]), std::string::npos) << lines[i];
  EXPECT_TRUE(fs::is_regular_file(run_ + "/KXBase.sdb_base.log"));
  EXPECT_TRUE(fs::is_regular_file(run_ + "/KXBase.sdb_BACKUP"));
  EXPECT_TRUE(fs::is_regular_file(appData_ + "/Ubrel/SBASE/KXBase.sdb_TEMP"));
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_BUSY"));
  ExpectPasswordNowhere(result);
}

// Exit code 0 goes with a silent standard error and 1 with a single line. The literals of
// old_dates join into three entries, two warnings and their count; a comma added or lost between
// them changes the number of lines expected.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, FixtureRunTest,
    ::testing::Values(
        FixtureCase{"edge", 0, {}}, FixtureCase{"sample", 0, {}}, FixtureCase{"empty", 0, {}},
        FixtureCase{"missing_table", 1, {"select * from Details"}},
        FixtureCase{"missing_field", 1, {"Users row 1: no field \"CashValue\""}},
        FixtureCase{"bad_status", 1, {"field \"Status\": \"3a\" is not a whole number"}},
        FixtureCase{"fraction_price", 1,
                    {"DONEWORKS row 3 column 4: \"150,5\" is not a whole number"}},
        // Dates the driver cannot express: empty cells, each named, and exit code 2.
        FixtureCase{"old_dates", 2,
                    {"warning: MainTable row 3 field \"GetDate\": a date that the Access driver "
                     "cannot give (before 30.12.1899 or a million days after it); the cell stays empty",
                     "warning: Repaired row 2 field \"RepairDate\": a date that the Access driver "
                     "cannot give",
                     "2 warnings: the source was not read whole"}}),
    [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.Name); });

TEST_F(RunTest, WithoutSourceSaysSoNamesTheFolderAndWritesNothing) {
  const RunResult result = Run();
  // Nothing converted is no success to a script.
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Stdout, std::string(Banner) + "Tarnvik2.dat not found!\n");
  // The message holds the resolved path, which differs from run_ when the temporary folder is
  // reached through a symbolic link.
  EXPECT_EQ(result.Stderr, "Tarnvik2.dat not found in the folder " +
                               fs::canonical(run_).string() + "\n");
  EXPECT_TRUE(fs::is_empty(run_));
  EXPECT_FALSE(fs::exists(appData_));
}

TEST_F(RunTest, DriverSettingsOfTheEnvironmentThatBreakItAreIgnored) {
  // MDBICONV=CP1251 crashes the driver on the first non-ASCII value; an empty element of
  // MDBPATH makes its search for a file loop forever.
  CopySource("edge");
  const RunResult result = Run({"MDBICONV=CP1251", "MDBPATH=:/nonexistent", "MDB_JET3_CHARSET=CP1252"});
  EXPECT_EQ(result.ExitCode, 0) << result.Stderr;
  EXPECT_EQ(result.Stdout, ReadFileBytes(FixtureFile("edge", "console.expected")));
  EXPECT_EQ(result.Stderr, "");
  EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") ==
              ReadFileBytes(FixtureFile("edge", "KXBase.sdb.expected")));
}

TEST_F(RunTest, APasswordHoldingDsnFailsTheConnectionWithoutShowingIt) {
  // The driver ignores the password, but finds "DSN" in it and then fails, showing the
  // connection string in its message.
  CopySource("edge");
  const std::string password = "kx" "DSN" "4417";
  const RunResult result = RunKxconvert(run_, odbc_, appData_, {"KXCONVERT_PASSWORD=" + password});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Stdout, Banner);
  EXPECT_TRUE(OneLine(result.Stderr)) << result.Stderr;
  EXPECT_NE(result.Stderr.find("cannot connect"), std::string::npos) << result.Stderr;
  // A message without any connection string would pass the next check as well; the masked value
  // shows that the string is there and only the password is replaced.
  EXPECT_NE(result.Stderr.find("PWD=***"), std::string::npos) << result.Stderr;
  EXPECT_EQ(result.Stderr.find(password), std::string::npos) << result.Stderr;
  // ExpectPasswordNowhere looks for the shared Password, so the files are searched here for this
  // test's own.
  for (const std::string& file : FilesBelow(root_.Path()))
    EXPECT_EQ(ReadFileBytes(file).find(password), std::string::npos) << file;
}

TEST_F(RunTest, ASourceThatIsNotAnAccessFileIsNamedAsSuch) {
  std::string randomBytes;
  // A fixed seed and unsigned arithmetic, which wraps at 32 bits, give the same bytes on each run.
  // From 7 the first state is 3429651764; shifted right by 16 it is 52332, whose low byte 108 is
  // the first one stored.
  for (unsigned state = 7; randomBytes.size() < 8192;) {
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the byte is taken from bits
    // 16 to 23.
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

TEST_F(RunTest, SourceThatIsAFolderFailsToConnectAndLeavesTheBase) {
  fs::create_directory(run_ + "/Tarnvik2.dat");
  WriteFileBytes(run_ + "/KXBase.sdb", "an older base\r\n");
  const RunResult result = Run();
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_EQ(result.Stdout, Banner);
  EXPECT_TRUE(OneLine(result.Stderr)) << result.Stderr;
  EXPECT_NE(result.Stderr.find("cannot connect"), std::string::npos) << result.Stderr;
  EXPECT_EQ(ReadFileBytes(run_ + "/KXBase.sdb"), "an older base\r\n");
  EXPECT_FALSE(fs::exists(run_ + "/KXBase.sdb_base.log"));
  ExpectPasswordNowhere(result);
}

TEST_F(RunTest, ExistingBaseAndDataSourceFileAreReplaced) {
  CopySource("edge");
  // Longer than the file the run writes, so writing over it without cutting it off would leave the
  // old PWD and EXTRA lines at the end.
  WriteFileBytes(run_ + "/base.dsn", std::string(DataSourceFile) + "PWD=old\r\nEXTRA=1\r\n");
  // A complete base from another fixture: any of its contents carried over would show in the
  // comparison with edge.
  WriteFileBytes(run_ + "/KXBase.sdb", ReadFileBytes(FixtureFile("sample", "KXBase.sdb.expected")));
  const RunResult result = Run();
  EXPECT_EQ(result.ExitCode, 0) << result.Stderr;
  EXPECT_EQ(ReadFileBytes(run_ + "/base.dsn"), DataSourceFile);
  EXPECT_TRUE(ReadFileBytes(run_ + "/KXBase.sdb") ==
              ReadFileBytes(FixtureFile("edge", "KXBase.sdb.expected")));
}

TEST_F(RunTest, FailingSavesKeepTheConsoleAndAreReportedWithExitCode2) {
  CopySource("edge");
  // A file where the temporary folder should be: no save can write its temporary file.
  appData_ = root_.Path() + "/appdata_is_a_file";
  WriteFileBytes(appData_, "");
  const RunResult result = Run();
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_EQ(result.Stdout, ReadFileBytes(FixtureFile("edge", "console.expected")));
  // However many saves fail, standard error gets one line, which names the log where the single
  // errors stand.
  EXPECT_TRUE(OneLine(result.Stderr)) << result.Stderr;
  EXPECT_NE(result.Stderr.find("engine operations failed"), std::string::npos) << result.Stderr;
  EXPECT_NE(result.Stderr.find("KXBase.sdb_base.log"), std::string::npos) << result.Stderr;
  // rfind from position 0 can match only at the start, so this is a "begins with" test. The base
  // on disk still starts with CATEGORIES=0, although the console reads as in a run whose saves
  // succeed.
  EXPECT_EQ(ReadFileBytes(run_ + "/KXBase.sdb").rfind("CATEGORIES=0", 0), 0u);
  EXPECT_NE(ReadFileBytes(run_ + "/KXBase.sdb_base.log").find("TempFN rewrite error!"),
            std::string::npos);
}

}  // namespace
