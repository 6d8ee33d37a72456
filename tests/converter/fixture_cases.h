#pragma once
// The fixtures that a run converts as their expected files say, with what each run must say on
// standard error and its exit code: one table for the tests of every build.
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct FixtureCase {
  const char* Name;
  int ExitCode;
  // What each line on standard error must say, in order; no lines for a clean run.
  std::vector<std::string> StderrLines;
  // Through the ODBC driver (--odbc), where it differs: the exit code and the lines.
  std::optional<int> OdbcExitCode = std::nullopt;
  std::vector<std::string> OdbcStderrLines = {};
};

inline void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.Name; }

inline std::string FixtureFile(const std::string& fixture, const std::string& file) {
  if (fixture == "large") return std::string(LARGE_FIXTURE_DIR) + "/" + file;
  if (fixture == "full_values") return std::string(FULL_VALUES_FIXTURE_DIR) + "/" + file;
  return std::string(FIXTURES_DIR) + "/" + fixture + "/" + file;
}

// The data source file that every run writes.
inline const char* const DataSourceFile =
    "[ODBC]\r\nDRIVER=Microsoft Access Driver (*.mdb)\r\nUID=admin\r\nUserCommitSync=Yes\r\n"
    "Threads=3\r\nSafeTransactions=0\r\nPageTimeout=5\r\nMaxScanRows=8\r\nMaxBufferSize=2048\r\n"
    "FIL=MS Access\r\nDriverId=25\r\nDefaultDir=\r\nDBQ=Tarnvik2.dat\r\n";

inline const FixtureCase FixtureCases[] = {
    FixtureCase{"edge", 0, {}}, FixtureCase{"sample", 0, {}}, FixtureCase{"empty", 0, {}},
    // The tables the source has are named; through the driver its own words follow.
    FixtureCase{"missing_table", 1,
                {"the source has no table \"Details\"; it has: \"Clients\", \"Firms\", \"Types\", "
                 "\"Users\", \"MainTable\" and \"Repaired\""}},
    // Looked up when the table starts, before its first row.
    FixtureCase{"missing_field", 1, {"Users: no field \"CashValue\"."}},
    FixtureCase{"bad_status", 1,
                {"MainTable row 8 field \"Status\": \"3a\" is not a whole number."}},
    // In the final pass: the source row and field, and beside it the base's place.
    FixtureCase{"fraction_price", 1,
                {"Repaired row 3 field \"Price\": \"150,5\" is not a whole number (DONEWORKS row 3 "
                 "column 4)."}},
    // Read directly, every date is in its cell. The driver cannot express these dates: empty
    // cells, each named, and exit code 2.
    FixtureCase{"old_dates", 0, {}, 2,
                {"warning: MainTable row 3 field \"GetDate\": a date that the Access driver "
                 "cannot give (before 30.12.1899 or a million days after it); the cell stays empty",
                 "warning: Repaired row 2 field \"RepairDate\": a date that the Access driver "
                 "cannot give",
                 "2 warnings: the source was not read whole"}}};

// The fixtures of FixtureCases and the one whose values only the direct read gives whole.
inline std::vector<FixtureCase> ReaderFixtureCases() {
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
