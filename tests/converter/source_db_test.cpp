// The source layer on real Access files, through the real driver and read directly through MDB
// Tools' library: tables streamed row by row and checked against their count, the readers'
// environment, Access 97 text, dates the driver cannot express, values only the direct read
// gives whole, and damaged files.
#include <gtest/gtest.h>

#include <glib.h>  // before the library's header
#include <mdbtools.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "converter/conversion_run.h"
#include "converter/mdb_source.h"
#include "converter/odbc_source.h"
#include "converter/read_ahead_source.h"
#include "converter/run_error.h"
#include "converter/source_db.h"
#include "fileutil/code_page.h"
#include "fileutil/error_console.h"
#include "tests/common/access_driver.h"
#include "tests/common/output_capture.h"
#include "tests/common/scoped_env.h"
#include "tests/common/scoped_working_folder.h"
#include "tests/common/test_files.h"
#include "stored_rows.h"

namespace {

namespace fs = std::filesystem;

class CollectedWarnings : public SourceWarnings {
 public:
  void Warn(const std::string& text) override { Lines.push_back(text); }
  std::vector<std::string> Lines;
};

// The file behind standard error, to see that a capture gave it back.
ino_t StandardErrorFile() {
  struct stat info {};
  ::fstat(STDERR_FILENO, &info);
  return info.st_ino;
}

struct TableRead {
  std::vector<std::string> Names;
  std::vector<std::vector<std::string>> Rows;
  std::optional<std::size_t> Counted;
  std::size_t Fetched = 0;
};

class SourceLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string driver = AccessDriverLibrary();
    ASSERT_FALSE(driver.empty()) << "the MDB Tools ODBC driver (odbc-mdbtools) is not installed";
    WriteDriverRegistration(dir_.Path(), driver);
  }

  // Puts the bytes in the folder as Tarnvik2.dat, beside the run's base.dsn.
  void PlaceSource(const std::string& bytes) {
    WriteFileBytes(dir_ / "Tarnvik2.dat", bytes);
    WriteFileBytes(dir_ / "base.dsn", DataSourceFileText());
  }

  std::unique_ptr<SourceDb> Open() {
    // The data source file names the source relative to the working folder, as the run does.
    const ScopedWorkingFolder working(dir_.Path());
    return OpenOdbcSource("admin", "2804417", dir_ / "base.dsn", warnings_);
  }
  std::unique_ptr<SourceDb> OpenDirect() { return OpenMdbSource(dir_ / "Tarnvik2.dat", warnings_); }
  std::unique_ptr<SourceDb> OpenReadAhead(std::vector<std::string> tables = SevenTables()) {
    return OpenMdbSourceReadAhead(dir_ / "Tarnvik2.dat", std::move(tables), warnings_);
  }
  static std::vector<std::string> SevenTables() {
    return {"Clients", "Firms", "Types", "Users", "MainTable", "Repaired", "Details"};
  }

  static TableRead ReadAll(SourceDb& db, const std::string& table) {
    TableRead read;
    const auto cursor = db.Select(table);
    read.Names = cursor->Fields().Names();
    read.Counted = cursor->Counted();
    while (cursor->Next()) {
      std::vector<std::string>& row = read.Rows.emplace_back();
      for (const std::string& name : read.Names) row.push_back(cursor->Row().Field(name));
    }
    // Rows without a single value are fetched but not given.
    read.Fetched = cursor->Fetched();
    EXPECT_GE(read.Fetched, read.Rows.size());
    EXPECT_FALSE(cursor->Next());
    return read;
  }

  TempDir dir_;
  ScopedEnv odbcSysIni_{"ODBCSYSINI", dir_.Path()};
  CollectedWarnings warnings_;
};

std::string Fixture(const std::string& path) {
  // Fixtures kept compressed are unpacked by the build.
  if (path.starts_with("full_values/"))
    return ReadFileBytes(std::string(FULL_VALUES_FIXTURE_DIR) + "/" + path.substr(12));
  return ReadFileBytes(std::string(FIXTURES_DIR) + "/" + path);
}

TEST_F(SourceLayerTest, StreamsEveryTableWithTheCountOfTheDriver) {
  PlaceSource(Fixture("edge/Tarnvik2.dat"));
  const auto db = Open();
  const std::map<std::string, std::size_t> rows = {{"Clients", 6},   {"Firms", 4},
                                                   {"Types", 3},     {"Users", 5},
                                                   {"MainTable", 9}, {"Repaired", 7},
                                                   {"Details", 7}};
  for (const auto& [table, count] : rows) {
    const TableRead read = ReadAll(*db, table);
    EXPECT_EQ(read.Rows.size(), count) << table;
    EXPECT_EQ(read.Counted, count) << table;
  }
  const TableRead clients = ReadAll(*db, "Clients");
  EXPECT_EQ(clients.Names, (std::vector<std::string>{"Id", "Name", "Address", "PhoneH", "PhoneW",
                                                     "TooBad", "TooGood"}));
  EXPECT_EQ(clients.Rows[0], (std::vector<std::string>{"1", Utf8ToSource("Иванов Иван Иванович"),
                                                       Utf8ToSource("ул. Ленина, 5"), "123-45-67",
                                                       "765-43-21", "False", "False"}));
  const TableRead orders = ReadAll(*db, "MainTable");
  EXPECT_EQ(orders.Rows[1][2], "05.03.2020 9:05:03");
  EXPECT_EQ(warnings_.Lines, std::vector<std::string>{});
}

TEST_F(SourceLayerTest, FieldsAreFoundByNameInAnyLetterCaseRowAfterRow) {
  PlaceSource(Fixture("edge/Tarnvik2.dat"));
  const auto db = Open();
  const auto cursor = db->Select("Users");
  std::vector<std::string> seen;
  while (cursor->Next()) {
    const SourceRow row = cursor->Row();
    seen.push_back(row.Field("id") + ":" + row.Field("CASHTYPE") + ":" + row.Field("CashValue") +
                   ":" + row.Field("Id"));
    EXPECT_THROW(row.Field("Salary"), RunError);
  }
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], "1:1:07:1");
  EXPECT_EQ(seen[1], "2:3:20:2");
}

// Both readers name the tables the source has (Access's own aside); through the driver its own
// words follow. The direct one also finds a table named in another letter case.
TEST_F(SourceLayerTest, AMissingTableEndsTheRunNamingTheTablesAndGivesStandardErrorBack) {
  PlaceSource(Fixture("missing_table/Tarnvik2.dat"));
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct" : "driver");
    const auto db = direct ? OpenDirect() : Open();
    const ino_t before = StandardErrorFile();
    try {
      db->Select("Details");
      ADD_FAILURE() << "no error for a missing table";
    } catch (const RunError& e) {
      const std::string listed =
          "the source has no table \"Details\"; it has: \"Clients\", \"Firms\", \"Types\", "
          "\"Users\", \"MainTable\" and \"Repaired\"";
      if (direct) {
        EXPECT_EQ(std::string(e.what()), listed);
      } else {
        EXPECT_TRUE(std::string(e.what()).starts_with(listed + " (the driver: \"select * from Details\" failed: "))
            << e.what();
      }
      EXPECT_EQ(e.NextStep(), NextStep::CheckTheSource);
    }
    EXPECT_EQ(StandardErrorFile(), before);
    EXPECT_EQ(ReadAll(*db, direct ? "CLIENTS" : "Clients").Rows.size(), ReadAll(*db, "Clients").Counted);
  }
}

TEST_F(SourceLayerTest, DatesTheDriverCannotExpressAreEmptyAndNamed) {
  PlaceSource(Fixture("old_dates/Tarnvik2.dat"));
  const auto db = Open();
  const TableRead orders = ReadAll(*db, "MainTable");
  const TableRead works = ReadAll(*db, "Repaired");
  ASSERT_GE(orders.Rows.size(), 3u);
  ASSERT_GE(works.Rows.size(), 2u);
  EXPECT_EQ(orders.Rows[2][0], "3");
  EXPECT_EQ(orders.Rows[2][2], "");
  EXPECT_EQ(orders.Rows[1][2], "11.01.2012 10:28:16");
  EXPECT_EQ(works.Rows[1][0], "2");
  EXPECT_EQ(works.Rows[1][4], "");
  ASSERT_EQ(warnings_.Lines.size(), 2u);
  EXPECT_EQ(warnings_.Lines[0].rfind("MainTable row 3 field \"GetDate\": a date that the Access "
                                     "driver cannot give", 0), 0u) << warnings_.Lines[0];
  EXPECT_EQ(warnings_.Lines[1].rfind("Repaired row 2 field \"RepairDate\": a date", 0), 0u)
      << warnings_.Lines[1];
}

// Row "rowN"'s "data" straight from the driver, through plain ODBC calls.
std::u16string DriverData(const std::string& dsnPath, const std::u16string& rowName) {
  SQLHENV env = SQL_NULL_HANDLE;
  SQLHDBC dbc = SQL_NULL_HANDLE;
  SQLHSTMT statement = SQL_NULL_HANDLE;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::string connection = "UID=admin;PWD=2804417;FILEDSN=" + dsnPath;
  std::u16string found;
  if (SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connection.data()),
                                     SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement);
    SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>("select name, data from Table1")),
                  SQL_NTS);
    while (SQL_SUCCEEDED(SQLFetch(statement))) {
      SQLWCHAR name[64] = {}, data[64] = {};
      SQLLEN length = 0;
      SQLGetData(statement, 1, SQL_C_WCHAR, name, sizeof name, &length);
      SQLGetData(statement, 2, SQL_C_WCHAR, data, sizeof data, &length);
      if (std::u16string(reinterpret_cast<char16_t*>(name)) == rowName)
        found = reinterpret_cast<char16_t*>(data);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    SQLDisconnect(dbc);
  }
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return found;
}

TEST_F(SourceLayerTest, Access97TextComesInTheSourceCodePage) {
  PlaceSource(Fixture("jet3/testIndexCodesV1997.mdb"));
  std::u16string withoutSetting;
  {
    // Left to itself, the driver reads this file's text as Windows-1252.
    ScopedEnv unset("MDB_JET3_CHARSET", nullptr);
    const ScopedWorkingFolder working(dir_.Path());
    withoutSetting = DriverData(dir_ / "base.dsn", u"row192");
  }
  EXPECT_EQ(withoutSetting, u"AA\u00C0AA");
  EXPECT_EQ(Utf16ToSource(withoutSetting), "AA?AA");

  // Whatever the environment held, the converter sets the code page itself, and removes what
  // would crash the driver or make it search forever.
  ScopedEnv wrong("MDB_JET3_CHARSET", "WINDOWS-1252");
  ScopedEnv crash("MDBICONV", "CP1251");
  ScopedEnv loop("MDBPATH", ":/nonexistent");
  const auto db = Open();
  EXPECT_STREQ(std::getenv("MDB_JET3_CHARSET"), SourceCodePage.c_str());
  EXPECT_EQ(std::getenv("MDBICONV"), nullptr);
  EXPECT_EQ(std::getenv("MDBPATH"), nullptr);
  const TableRead table = ReadAll(*db, "Table1");
  std::map<std::string, std::string> data;
  for (const auto& row : table.Rows) data[row[0]] = row[1];
  EXPECT_EQ(data["row192"], "AA\xC0" "AA");  // Cyrillic А
  EXPECT_EQ(data["row255"], "AA\xFF" "AA");  // я
  EXPECT_EQ(SourceToUtf8(data["row192"]), "AAАAA");
  EXPECT_EQ(SourceToUtf8(data["row255"]), "AAяAA");
  EXPECT_EQ(data["row65"], "AAAAA");
  EXPECT_EQ(warnings_.Lines, std::vector<std::string>{});
}

// The large source cut short: each reader gives about half of "Details" and ends it as if it
// were complete (the driver with its complaint only on standard error); the table is named with
// the rows read and those skipped.
TEST_F(SourceLayerTest, ACutFileNamesTheTableReadInPart) {
  const std::string large = ReadFileBytes(LARGE_FIXTURE_DIR "/Tarnvik2.dat");
  ASSERT_GT(large.size(), 2800000u) << "the build unpacks the large fixture";
  PlaceSource(large.substr(0, 2800000));
  struct Reader {
    bool Direct;
    std::string Reports, Read, Counter;
  };
  for (const Reader& reader : {Reader{false, "the Access driver reports: ",
                                      "the driver's read of a damaged file", "the driver counts"},
                               Reader{true, "the Access library reports: ",
                                      "the library's read of a damaged file", "the table counts"}}) {
    SCOPED_TRACE(reader.Direct ? "direct" : "driver");
    warnings_.Lines.clear();
    const auto db = reader.Direct ? OpenDirect() : Open();
    for (const char* table : {"Clients", "Firms", "Types", "Users", "MainTable", "Repaired"}) {
      const TableRead read = ReadAll(*db, table);
      EXPECT_EQ(read.Counted, read.Rows.size()) << table;
    }
    EXPECT_EQ(warnings_.Lines, std::vector<std::string>{});
    const TableRead details = ReadAll(*db, "Details");
    EXPECT_EQ(details.Counted, 11069u);
    EXPECT_LT(details.Fetched, 11069u);
    EXPECT_GT(details.Rows.size(), 0u);
    // Every row given has its key; the rows without a single value that the reader gives where
    // pages are missing are counted apart.
    for (const auto& row : details.Rows) EXPECT_FALSE(row[0].empty());
    const std::size_t skipped = details.Fetched - details.Rows.size();
    EXPECT_GT(skipped, 0u);
    ASSERT_EQ(warnings_.Lines.size(), 3u);
    EXPECT_EQ(warnings_.Lines[0].rfind("Details: " + reader.Reports, 0), 0u) << warnings_.Lines[0];
    EXPECT_NE(warnings_.Lines[0].find("is beyond EOF"), std::string::npos) << warnings_.Lines[0];
    EXPECT_EQ(warnings_.Lines[1], "Details: " + std::to_string(skipped) +
                                      " rows without a single value skipped (" + reader.Read + ")");
    EXPECT_EQ(warnings_.Lines[2], "Details: only " + std::to_string(details.Fetched) +
                                      " of the 11069 rows that " + reader.Counter + " were read");
  }
}

TEST_F(SourceLayerTest, TheProgramsOwnMessagesPassWhileTheDriverIsHeard) {
  // Descriptor 2 goes to a file: the console of this test.
  const std::string consolePath = dir_ / "console";
  {
    const Redirect toFile(STDERR_FILENO, consolePath);
    ErrorConsole console;
    PlaceSource(Fixture("edge/Tarnvik2.dat"));
    const auto db = Open();
    const auto cursor = db->Select("Clients");
    while (cursor->Next()) {
      // As a library inside the read would, and as the run's progress line will.
      const std::string complaint = "complaint at " + cursor->Row().Field("Id") + "\n";
      EXPECT_GT(::write(STDERR_FILENO, complaint.data(), complaint.size()), 0);
      console.WriteLine("row " + cursor->Row().Field("Id") + " of " +
                        std::to_string(cursor->Counted().value_or(0)));
    }
  }
  EXPECT_EQ(ReadFileBytes(consolePath), "row 1 of 6\nrow 2 of 6\nrow 3 of 6\nrow 7 of 6\n"
                                        "row 8 of 6\nrow 12 of 6\n");
  ASSERT_EQ(warnings_.Lines.size(), 1u);
  EXPECT_EQ(warnings_.Lines[0], "Clients: the Access driver reports: complaint at 1; complaint at "
                                "2; complaint at 3; complaint at 7; complaint at 8; complaint at 12");
}

// What the mappings see is the same text from either reader, table by table, field by field.
TEST_F(SourceLayerTest, TheDirectReadGivesTheTextOfTheDriver) {
  for (const char* fixture : {"edge", "sample"}) {
    PlaceSource(Fixture(std::string(fixture) + "/Tarnvik2.dat"));
    const auto driver = Open();
    const auto direct = OpenDirect();
    for (const char* table :
         {"Clients", "Firms", "Types", "Users", "MainTable", "Repaired", "Details"}) {
      const TableRead viaDriver = ReadAll(*driver, table);
      const TableRead read = ReadAll(*direct, table);
      EXPECT_EQ(read.Names, viaDriver.Names) << fixture << " " << table;
      EXPECT_EQ(read.Counted, viaDriver.Counted) << fixture << " " << table;
      EXPECT_EQ(read.Fetched, read.Rows.size());
      ASSERT_EQ(read.Rows.size(), viaDriver.Rows.size()) << fixture << " " << table;
      for (std::size_t r = 0; r < read.Rows.size(); ++r)
        EXPECT_EQ(read.Rows[r], viaDriver.Rows[r]) << fixture << " " << table << " row " << r;
    }
  }
  EXPECT_EQ(warnings_.Lines, std::vector<std::string>{});
}

TEST_F(SourceLayerTest, TheDirectReadGivesEveryValueWhole) {
  PlaceSource(Fixture("full_values/Tarnvik2.dat"));
  const auto db = OpenDirect();
  const TableRead orders = ReadAll(*db, "MainTable");
  ASSERT_GE(orders.Rows.size(), 4u);
  const auto column = [](const TableRead& read, const std::string& name) {
    for (std::size_t c = 0; c < read.Names.size(); ++c)
      if (read.Names[c] == name) return c;
    ADD_FAILURE() << "no column " << name;
    return std::size_t{0};
  };
  // 8,191 and 8,192 "я": 16,382 and 16,384 bytes of UTF-8, one byte each in Windows-1251.
  const std::size_t memo = column(orders, "MemoField");
  EXPECT_EQ(orders.Rows[1][memo], std::string(8191, '\xFF'));
  EXPECT_EQ(orders.Rows[2][memo], std::string(8192, '\xFF'));
  std::vector<std::size_t> longest;
  for (const auto& row : orders.Rows) longest.push_back(row[memo].size());
  const TableRead works = ReadAll(*db, "Repaired");
  for (const auto& row : works.Rows) longest.push_back(row[column(works, "Diagnose")].size());
  std::sort(longest.rbegin(), longest.rend());
  EXPECT_EQ(longest[0], 1000000u);
  EXPECT_EQ(longest[1], 350000u);
  // Numeric(15,2) and Single prices, and dates before 30.12.1899 and up to the year 9999.
  EXPECT_EQ(works.Rows[0][column(works, "Price")], "1800");
  const TableRead parts = ReadAll(*db, "Details");
  EXPECT_EQ(parts.Rows.back()[column(parts, "Price")], "0,25");
  std::vector<std::string> dates;
  for (const auto& row : orders.Rows) dates.push_back(row[column(orders, "GetDate")]);
  for (const auto& row : works.Rows) dates.push_back(row[column(works, "RepairDate")]);
  for (const char* date : {"14.06.1765 12:45:00", "30.12.1899", "29.12.1899 6:00:00", "01.01.0100",
                           "31.12.9999 23:59:59", "01.02.1850"})
    EXPECT_NE(std::find(dates.begin(), dates.end(), date), dates.end()) << date;
  EXPECT_EQ(warnings_.Lines, std::vector<std::string>{});
}

TEST_F(SourceLayerTest, TheDirectReadTakesAccess97TextInTheSourceCodePageWhateverTheEnvironment) {
  PlaceSource(Fixture("jet3/testIndexCodesV1997.mdb"));
  // Settings the library would take from the environment: a code page that breaks the names,
  // the header's code page, debug output, and a search path it would loop in.
  ScopedEnv wrongIconv("MDBICONV", "CP1251");
  ScopedEnv wrongCharset("MDB_JET3_CHARSET", "WINDOWS-1252");
  ScopedEnv debug("MDBOPTS", "debug_all");
  ScopedEnv loop("MDBPATH", ":/nonexistent");
  const auto db = OpenDirect();
  EXPECT_EQ(std::getenv("MDBOPTS"), nullptr);
  EXPECT_EQ(std::getenv("MDBPATH"), nullptr);
  const TableRead table = ReadAll(*db, "table1");
  EXPECT_EQ(table.Names, (std::vector<std::string>{"name", "data"}));
  EXPECT_EQ(table.Counted, table.Rows.size());
  std::map<std::string, std::string> data;
  for (const auto& row : table.Rows) data[row[0]] = row[1];
  EXPECT_EQ(data["row192"], "AA\xC0" "AA");  // Cyrillic А
  EXPECT_EQ(data["row255"], "AA\xFF" "AA");  // я
  EXPECT_EQ(data["row65"], "AAAAA");
  EXPECT_EQ(data["row152"], "AA?AA");  // undefined in Windows-1251
  EXPECT_EQ(warnings_.Lines, std::vector<std::string>{});
}

TEST_F(SourceLayerTest, TheDirectReadRefusesAFileThatIsNoAccessFile) {
  PlaceSource(std::string(8192, 'x'));
  EXPECT_THROW(OpenDirect(), RunError);
}

// Values damaged in place: a date no calendar of the years 100 to 9999 holds, and a memo whose
// pages lie beyond the end of the file. Each is named, its cell empty; the rest of the row and
// the table are read.
TEST_F(SourceLayerTest, TheDirectReadNamesADamagedValueAndLeavesItsCellEmpty) {
  std::string bytes = Fixture("full_values/Tarnvik2.dat");
  const std::string path = dir_ / "Tarnvik2.dat";
  PlaceSource(bytes);
  const std::size_t date = StoredValueOffset(path, "MainTable", "GetDate", 4);
  const std::size_t memo = StoredValueOffset(path, "MainTable", "MemoField", 4);
  ASSERT_NE(date, std::string::npos);
  ASSERT_NE(memo, std::string::npos);
  const double far = 1e300;
  std::memcpy(bytes.data() + date, &far, sizeof far);
  const std::uint32_t beyond = 0x7FFFFF00u;  // page row: a page far past the end
  std::memcpy(bytes.data() + memo + 4, &beyond, sizeof beyond);
  PlaceSource(bytes);

  const auto db = OpenDirect();
  const TableRead orders = ReadAll(*db, "MainTable");
  EXPECT_EQ(orders.Rows.size(), orders.Counted);
  ASSERT_GE(orders.Rows.size(), 4u);
  // The damaged date (2) and memo (9) are empty, the rest of the row is read.
  for (const auto& [column, text] : std::vector<std::pair<std::size_t, std::string>>{
           {0, "4"}, {2, ""}, {9, ""}, {6, "SO-417"}})
    EXPECT_EQ(orders.Rows[3][column], text) << "column " << column;
  ASSERT_EQ(warnings_.Lines.size(), 3u);
  EXPECT_EQ(warnings_.Lines[0], "MainTable row 4 field \"GetDate\": the date 1E300 (days since "
                                "30.12.1899) lies outside the years 100 to 9999; the cell stays empty");
  EXPECT_EQ(warnings_.Lines[1], "MainTable row 4 field \"MemoField\": the pages of its long value "
                                "cannot be followed; the cell stays empty");
  EXPECT_EQ(warnings_.Lines[2].rfind("MainTable: the Access library reports: ", 0), 0u)
      << warnings_.Lines[2];
}

// A text whose end in the row's table of variable columns lies before its start: the library
// hands on a negative length. The value is named, its cell empty; the row is read.
TEST_F(SourceLayerTest, TheDirectReadNamesAValueOutsideItsPage) {
  std::string bytes = Fixture("edge/Tarnvik2.dat");
  PlaceSource(bytes);
  const auto [row, length] = StoredRow(dir_ / "Tarnvik2.dat", "Details", 1);
  ASSERT_GT(length, 0u);
  // Access 2000 rows end with: the offsets of the variable columns (the last first), their
  // count, and the null bits. Details has one variable column, "Name".
  const auto at = [&](std::size_t offset) {
    return static_cast<unsigned char>(bytes[offset]) | static_cast<unsigned char>(bytes[offset + 1]) << 8;
  };
  const std::size_t end = row + length - 1;
  const std::size_t nullBytes = (at(row) + 7) / 8;
  ASSERT_EQ(at(end - nullBytes - 1), 1);
  const std::size_t nameStart = end - nullBytes - 3, nameEnd = nameStart - 2;
  const int shorter = at(nameStart) - 4;
  bytes[nameEnd] = static_cast<char>(shorter & 0xFF);
  bytes[nameEnd + 1] = static_cast<char>(shorter >> 8);
  PlaceSource(bytes);

  const auto db = OpenDirect();
  const TableRead parts = ReadAll(*db, "Details");
  ASSERT_EQ(parts.Rows.size(), 7u);
  EXPECT_EQ(parts.Rows[0][0], "1");
  EXPECT_EQ(parts.Rows[0][2], "");
  EXPECT_NE(parts.Rows[1][2], "");
  ASSERT_EQ(warnings_.Lines.size(), 1u);
  EXPECT_EQ(warnings_.Lines[0], "Details row 1 field \"Name\": its stored value lies outside its "
                                "page; the cell stays empty");
}

// Found by fuzzing: a damaged catalog holds a line break in a column's name. A warning naming
// that column is still one line.
TEST_F(SourceLayerTest, TheDirectReadNamesAColumnWithALineBreakOnOneLine) {
  std::string bytes = Fixture("edge/Tarnvik2.dat");
  const std::string name = std::string("G\0e\0t\0D\0a\0t\0e\0", 14);  // "GetDate" in UTF-16
  const std::size_t at = bytes.find(name);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, name.size(), std::string("G\0e\0t\0D\0a\0\r\0\n\0", 14));
  PlaceSource(bytes);
  const std::size_t date = StoredValueOffset(dir_ / "Tarnvik2.dat", "MainTable", "GetDa\r\n", 1);
  ASSERT_NE(date, std::string::npos);
  const double far = 1e300;
  std::memcpy(bytes.data() + date, &far, sizeof far);
  PlaceSource(bytes);

  const auto db = OpenDirect();
  const TableRead orders = ReadAll(*db, "MainTable");
  EXPECT_EQ(orders.Names[2], "GetDa ");
  ASSERT_EQ(warnings_.Lines.size(), 1u);
  EXPECT_EQ(warnings_.Lines[0], "MainTable row 1 field \"GetDa \": the date 1E300 (days since "
                                "30.12.1899) lies outside the years 100 to 9999; the cell stays empty");
}

// Found by fuzzing: a file whose catalog table has an empty list of its pages. The library would
// follow it into a null pointer; the file is refused instead.
TEST_F(SourceLayerTest, TheDirectReadRefusesACatalogWithoutItsListOfPages) {
  PlaceSource(Fixture("damaged/catalog_without_page_map.dat"));
  try {
    OpenDirect();
    ADD_FAILURE() << "no error for a catalog without its list of pages";
  } catch (const RunError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot read the list of tables"), std::string::npos)
        << e.what();
  }
}

// Found by fuzzing: a file whose catalog holds an object's property record of length 0. The
// library's parser of properties loops on it for ever, its complaints filling memory; the table
// list is read without the properties, so the file opens at once and says what it lacks.
TEST_F(SourceLayerTest, TheDirectReadListsTablesWithoutTheirProperties) {
  PlaceSource(Fixture("damaged/property_record_of_length_0.dat"));
  const auto db = OpenDirect();
  try {
    db->Select("Clients");
    ADD_FAILURE() << "the damaged catalog still lists Clients";
  } catch (const RunError& e) {
    EXPECT_NE(std::string(e.what()).find("the source has no table \"Clients\""), std::string::npos)
        << e.what();
  }
}

// A read left in the middle of a table (the run ends with an error) stops the reader thread:
// nothing hangs, and standard error is the program's again.
TEST_F(SourceLayerTest, ReadAheadLeftInTheMiddleStopsAndGivesStandardErrorBack) {
  PlaceSource(ReadFileBytes(LARGE_FIXTURE_DIR "/Tarnvik2.dat"));
  const ino_t before = StandardErrorFile();
  {
    const auto db = OpenReadAhead();
    const auto clients = db->Select("Clients");
    for (int i = 0; i < 10 && clients->Next(); ++i) {
    }
    EXPECT_EQ(clients->Row().Position(), 10u);
  }
  EXPECT_EQ(StandardErrorFile(), before);
  EXPECT_EQ(warnings_.Lines, std::vector<std::string>{});
}

TEST(SourceDbTest, ConnectionStringValuesAreBracedWhereNeeded) {
  const std::pair<std::string, std::string> cases[] = {
      {"2804417", "2804417"},
      {"", ""},
      {"a;b", "{a;b}"},
      {"x}y", "{x}}y}"},
      {"{z", "{{z}"},
      {"a=b", "{a=b}"},
      {" lead", "{ lead}"},
      {"/tmp/run dir/base.dsn", "/tmp/run dir/base.dsn"},
  };
  for (const auto& [value, braced] : cases) EXPECT_EQ(OdbcValue(value), braced) << value;
  EXPECT_EQ(SourceConnectionString("admin", "p;w", "/d/base.dsn"),
            "UID=admin;PWD={p;w};FILEDSN=/d/base.dsn");
  // Without a data source file: its driver and source in the string, the source as the file
  // names it.
  EXPECT_EQ(InlineConnectionString("admin", "p;w", "Microsoft Access Driver (*.mdb)", "Tarnvik2.dat"),
            "UID=admin;PWD={p;w};DRIVER={Microsoft Access Driver (*.mdb)};DBQ=Tarnvik2.dat");
}

TEST(SourceDbTest, AMissingTableIsNamedWithTheFirstTablesTheSourceHas) {
  EXPECT_EQ(MissingTableText("Details", {}), "the source has no table \"Details\"; it has no tables");
  EXPECT_EQ(MissingTableText("Details", {"Clients"}),
            "the source has no table \"Details\"; it has: \"Clients\"");
  EXPECT_EQ(MissingTableText("Details", {"A", "B", "C"}),
            "the source has no table \"Details\"; it has: \"A\", \"B\" and \"C\"");
  std::vector<std::string> many;
  for (int i = 1; i <= 23; ++i) many.push_back(std::string("T").append(std::to_string(i)));
  const std::string text = MissingTableText("Details", many);
  EXPECT_TRUE(text.ends_with("\"T19\", \"T20\" and 3 more")) << text;
}

// A password that the ODBC stack cannot pass on as one value is refused before connecting, and
// the refusal never shows it: the driver manager passes values on unbraced (";" starts a setting
// of its own, "{" at the start is read as a brace again), MDB Tools' driver finds "DSN" and "DBQ"
// anywhere, and the driver manager's buffer holds 2,047 bytes.
TEST(SourceDbTest, PasswordsTheConnectionStringCannotCarryAreRefusedUnshown) {
  const std::pair<std::string, bool> cases[] = {
      {"2804417", true},
      {"", true},
      {"kx}Pw{7}=q!", true},
      {"a b (c) [d] ?*@", true},
      {" lead and trail ", true},
      {"x}y{", true},
      {"dsn dbq in lower case", true},
      {"\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C", true},
      {std::string(MaxOdbcPasswordBytes, 'p'), true},
      {std::string(MaxOdbcPasswordBytes + 1, 'p'), false},
      {"a;b", false},
      {"x}};DBQ=/tmp/other.dat", false},
      {"secret;", false},
      {"{braced}", false},
      {"{ab", false},
      {"kxDSN1", false},
      {"DBQ=/tmp/other.dat", false},
  };
  for (const auto& [password, carried] : cases) {
    EXPECT_EQ(OdbcCarriesPassword(password), carried) << password;
    const std::string problem = ConnectionStringProblem("admin", password, "/run/base.dsn");
    EXPECT_EQ(problem.empty(), carried) << password;
    if (!carried) {
      EXPECT_EQ(problem.find(password), std::string::npos) << problem;
      EXPECT_NE(problem.find("cannot carry as one value"), std::string::npos) << problem;
    }
  }
  // A data source file whose path leaves the whole string too long for the driver manager.
  const std::string deep = "/" + std::string(MaxConnectionStringBytes, 'd') + "/base.dsn";
  const std::string problem = ConnectionStringProblem("admin", "2804417", deep);
  EXPECT_NE(problem.find("does not fit the ODBC connection string"), std::string::npos) << problem;
  EXPECT_EQ(problem.find("2804417"), std::string::npos) << problem;
  const std::string fits(MaxConnectionStringBytes - std::string("UID=admin;PWD=2804417;FILEDSN=").size(), 'f');
  EXPECT_EQ(ConnectionStringProblem("admin", "2804417", fits), "");
  EXPECT_NE(ConnectionStringProblem("admin", "2804417", fits + "f"), "");
}

}  // namespace
