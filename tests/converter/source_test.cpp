// The source layer on real Access files through the real driver: tables streamed row by row and
// checked against the driver's count, the driver's environment, Access 97 text, dates the
// driver cannot express, and a damaged file that the driver reads only in part.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "converter/Unit1.h"
#include "converter/run_error.h"
#include "converter/source_db.h"
#include "fileutil/code_page.h"
#include "fileutil/error_console.h"
#include "tests/common/access_driver.h"
#include "tests/common/output_capture.h"
#include "tests/common/scoped_env.h"
#include "tests/common/scoped_working_folder.h"
#include "tests/common/test_files.h"

namespace {

namespace fs = std::filesystem;

// Keeps the warnings in the order they arrive, so a test can check their number, wording and
// order. Warnings also come in while tables are read, long after Open has returned, so the
// collector must outlive the SourceDb that was given it.
class CollectedWarnings : public SourceWarnings {
 public:
  void Warn(const std::string& text) override { Lines.push_back(text); }
  std::vector<std::string> Lines;
};

// One table read to its end. Row values stand in the order of Names. The three counts differ on
// purpose: Counted is what the driver claims, Fetched is what it delivered, and Rows.size() leaves
// out the rows without a single value.
struct TableRead {
  std::vector<std::string> Names;
  std::vector<std::vector<std::string>> Rows;
  // An empty optional never equals a number, so comparing Counted with a row count also fails when
  // there is no count at all.
  std::optional<std::size_t> Counted;
  std::size_t Fetched = 0;
};

class SourceLayerTest : public ::testing::Test {
 protected:
  // Runs before the first connection, because ODBCSYSINI already points at this folder and the
  // driver is looked up there. A failed ASSERT here keeps the test body from running.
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

  // Needs PlaceSource first, since both the database and base.dsn are looked for in the test's
  // folder. The working folder is changed only while the source is opened; the tests read their
  // tables after that scope has ended.
  std::unique_ptr<SourceDb> Open() {
    // The data source file names the source relative to the working folder, as the run does.
    const ScopedWorkingFolder working(dir_.Path());
    return OpenOdbcSource("admin", "2804417", dir_ / "base.dsn", warnings_);
  }

  // Drains one cursor from start to end. The cursor is closed on return, so a caller that checks
  // the warnings afterwards sees those of the whole read.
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
    // Asking again after the end must give false once more, not an error or a repeated row.
    EXPECT_FALSE(cursor->Next());
    return read;
  }

  // The order of these members matters: dir_ must exist before odbcSysIni_ takes its path, and
  // destruction in reverse ends the environment setting before the folder goes.
  TempDir dir_;
  ScopedEnv odbcSysIni_{"ODBCSYSINI", dir_.Path()};
  CollectedWarnings warnings_;
};

std::string Fixture(const std::string& path) {
  return ReadFileBytes(std::string(FIXTURES_DIR) + "/" + path);
}

TEST_F(SourceLayerTest, StreamsEveryTableWithTheCountOfTheDriver) {
  PlaceSource(Fixture("edge/Tarnvik2.dat"));
  const auto db = Open();
  const std::map<std::string, std::size_t> rows = {{"Clients", 6},   {"Firms", 4},
                                                   {"Types", 3},     {"Users", 5},
                                                   {"MainTable", 9}, {"Repaired", 7},
                                                   {"Details", 7}};
  // The tables are read one after another over a single connection, so a cursor that left
  // something open behind it would show up in the next table.
  for (const auto& [table, count] : rows) {
    const TableRead read = ReadAll(*db, table);
    EXPECT_EQ(read.Rows.size(), count) << table;
    EXPECT_EQ(read.Counted, count) << table;
  }
  const TableRead clients = ReadAll(*db, "Clients");
  EXPECT_EQ(clients.Names, (std::vector<std::string>{"Id", "Name", "Address", "PhoneH", "PhoneW",
                                                     "TooBad", "TooGood"}));
  // Text comes as bytes of the source code page, so the UTF-8 literals are converted before they
  // are compared. Yes/no fields come as the words "True" and "False".
  EXPECT_EQ(clients.Rows[0], (std::vector<std::string>{"1", Utf8ToSource("Иванов Иван Иванович"),
                                                       Utf8ToSource("ул. Ленина, 5"), "123-45-67",
                                                       "765-43-21", "False", "False"}));
  const TableRead orders = ReadAll(*db, "MainTable");
  // Day and month have two digits, but the hour has no leading zero: "9:05:03", not "09:05:03".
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
    // The key is read first and again last, in two spellings, so a value must stay readable after
    // later fields were fetched. The first row gives "1:1:07:1"; the zero in "07" shows that the
    // value is passed on as text.
    seen.push_back(row.Field("id") + ":" + row.Field("CASHTYPE") + ":" + row.Field("CashValue") +
                   ":" + row.Field("Id"));
    // An unknown name must throw; an empty string would look the same as a field without a value.
    EXPECT_THROW(row.Field("Salary"), RunError);
  }
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], "1:1:07:1");
  EXPECT_EQ(seen[1], "2:3:20:2");
}

TEST_F(SourceLayerTest, AMissingTableEndsTheRunWithTheQueryAndGivesStandardErrorBack) {
  PlaceSource(Fixture("missing_table/Tarnvik2.dat"));
  const auto db = Open();
  struct stat before {}, after {};
  ::fstat(STDERR_FILENO, &before);
  try {
    db->Select("Details");
    ADD_FAILURE() << "no error for a missing table";
  } catch (const RunError& e) {
    EXPECT_NE(std::string(e.what()).find("\"select * from Details\" failed"), std::string::npos)
        << e.what();
  }
  ::fstat(STDERR_FILENO, &after);
  // The same inode before and after means that descriptor 2 refers to the same file again,
  // although Select left through an exception.
  EXPECT_EQ(before.st_ino, after.st_ino);
  // The failed query must not spoil the connection: another table can still be read in full,
  // twice.
  EXPECT_EQ(ReadAll(*db, "Clients").Rows.size(), ReadAll(*db, "Clients").Counted);
}

TEST_F(SourceLayerTest, DatesTheDriverCannotExpressAreEmptyAndNamed) {
  PlaceSource(Fixture("old_dates/Tarnvik2.dat"));
  const auto db = Open();
  const TableRead orders = ReadAll(*db, "MainTable");
  const TableRead works = ReadAll(*db, "Repaired");
  ASSERT_GE(orders.Rows.size(), 3u);
  ASSERT_GE(works.Rows.size(), 2u);
  // The row itself is kept, with its key; only the date is blank, and the row before it still has
  // its own date.
  EXPECT_EQ(orders.Rows[2][0], "3");
  EXPECT_EQ(orders.Rows[2][2], "");
  EXPECT_EQ(orders.Rows[1][2], "11.01.2012 10:28:16");
  EXPECT_EQ(works.Rows[1][0], "2");
  EXPECT_EQ(works.Rows[1][4], "");
  ASSERT_EQ(warnings_.Lines.size(), 2u);
  // rfind with position 0 tests for a prefix: it gives 0 when the line starts with the text and
  // npos otherwise. Rows are numbered from 1 in the warning, so Rows[2] is "row 3".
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
  // The ODBC version has to be set before a connection handle is allocated; the driver manager
  // refuses the handle otherwise.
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
      // Cleared for each row, because SQLGetData leaves the buffer untouched for a NULL value and
      // the previous row's text would remain. The sizes passed below are in bytes, not characters.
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
  // Stays empty when the connection fails or no row has the name, which the caller's comparison
  // then reports.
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
  // The misread letter has no place in the source code page and turns into "?", so the text cannot
  // be repaired after the read. The setting must be there before the driver opens the file.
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
  // Indexed by row name. The number in the name is the code of the middle character: row192 holds
  // 0xC0, row255 holds 0xFF and row65 holds 0x41, a plain "A".
  for (const auto& row : table.Rows) data[row[0]] = row[1];
  // The literal is split because a hex escape takes in all hex digits that follow, and the letters
  // "AA" would become part of it.
  EXPECT_EQ(data["row192"], "AA\xC0" "AA");  // Cyrillic А
  EXPECT_EQ(data["row255"], "AA\xFF" "AA");  // я
  EXPECT_EQ(SourceToUtf8(data["row192"]), "AAАAA");
  EXPECT_EQ(SourceToUtf8(data["row255"]), "AAяAA");
  EXPECT_EQ(data["row65"], "AAAAA");
  EXPECT_EQ(warnings_.Lines, std::vector<std::string>{});
}

TEST_F(SourceLayerTest, ATableTheDriverEndsEarlyIsReportedWithItsCount) {
  // The large source cut short: the driver gives about half of "Details" and ends it as if it
  // were complete, with its complaint only on standard error.
  const std::string large = ReadFileBytes(LARGE_FIXTURE_DIR "/Tarnvik2.dat");
  // Makes sure that the cut below really removes something; substr would return a shorter file
  // whole.
  ASSERT_GT(large.size(), 2800000u) << "the build unpacks the large fixture";
  PlaceSource(large.substr(0, 2800000));
  const auto db = Open();
  for (const char* table : {"Clients", "Firms", "Types", "Users", "MainTable", "Repaired"}) {
    const TableRead read = ReadAll(*db, table);
    EXPECT_EQ(read.Counted, read.Rows.size()) << table;
  }
  EXPECT_EQ(warnings_.Lines, std::vector<std::string>{});
  const TableRead details = ReadAll(*db, "Details");
  // The count is still the full one although the rows are gone, and this is what exposes the early
  // end.
  EXPECT_EQ(details.Counted, 11069u);
  EXPECT_LT(details.Fetched, 11069u);
  EXPECT_GT(details.Rows.size(), 0u);
  // Every row given has its key; the rows without a single value that the driver gives where
  // pages are missing are counted apart.
  for (const auto& row : details.Rows) EXPECT_FALSE(row[0].empty());
  // For example, 6000 rows fetched and 5900 given would make 100 skipped. The shortfall in the
  // last warning is measured by the fetched rows, so skipped rows are not reported as unread too.
  const std::size_t skipped = details.Fetched - details.Rows.size();
  EXPECT_GT(skipped, 0u);
  ASSERT_EQ(warnings_.Lines.size(), 3u);
  EXPECT_EQ(warnings_.Lines[0].rfind("Details: the Access driver reports: ", 0), 0u)
      << warnings_.Lines[0];
  EXPECT_NE(warnings_.Lines[0].find("is beyond EOF"), std::string::npos) << warnings_.Lines[0];
  EXPECT_EQ(warnings_.Lines[1], "Details: " + std::to_string(skipped) +
                                    " rows without a single value skipped (the driver's read of a "
                                    "damaged file)");
  EXPECT_EQ(warnings_.Lines[2], "Details: only " + std::to_string(details.Fetched) +
                                    " of the 11069 rows that the driver counts were read");
}

TEST_F(SourceLayerTest, TheProgramsOwnMessagesPassWhileTheDriverIsHeard) {
  // Descriptor 2 goes to a file: the console of this test.
  const std::string consolePath = dir_ / "console";
  {
    // Declared before the console and the source, so it is undone last, and the file is read only
    // after the block has closed them.
    const Redirect toFile(STDERR_FILENO, consolePath);
    ErrorConsole console;
    PlaceSource(Fixture("edge/Tarnvik2.dat"));
    const auto db = Open();
    const auto cursor = db->Select("Clients");
    while (cursor->Next()) {
      // As a library inside the read would, and as the run's progress line will.
      const std::string complaint = "complaint at " + cursor->Row().Field("Id") + "\n";
      // A raw write to descriptor 2 while the cursor is open must end up in the warnings, while
      // WriteLine below must still reach the console.
      EXPECT_GT(::write(STDERR_FILENO, complaint.data(), complaint.size()), 0);
      console.WriteLine("row " + cursor->Row().Field("Id") + " of " +
                        std::to_string(cursor->Counted().value_or(0)));
    }
  }
  // The first number is the client's key, not its position, hence "row 12 of 6". None of the raw
  // complaints may appear here.
  EXPECT_EQ(ReadFileBytes(consolePath), "row 1 of 6\nrow 2 of 6\nrow 3 of 6\nrow 7 of 6\n"
                                        "row 8 of 6\nrow 12 of 6\n");
  // The six complaints are gathered into one warning for the table, joined by "; " without their
  // line ends.
  ASSERT_EQ(warnings_.Lines.size(), 1u);
  EXPECT_EQ(warnings_.Lines[0], "Clients: the Access driver reports: complaint at 1; complaint at "
                                "2; complaint at 3; complaint at 7; complaint at 8; complaint at 12");
}

}  // namespace
