// Whole conversions against their floors, measured in the same run:
// - kxconvert (the default mode, one batch) run as a process on a fixture, with its peak memory;
// - mdb-export of the same seven tables, one process per table, output to /dev/null;
// - the driver's own read of the seven tables through ODBC (every column as text, as the
//   converter reads it).
// Fixtures: large (unpacked by the build) and huge (SHARED_FIXTURES_DIR/huge, two .xz files
// unpacked here into a scratch folder; skipped when they are not there). With --each-row the
// large fixture is also converted one save per change, which takes a quarter of an hour.
#include <fcntl.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/Unit1.h"
#include "bench/process_run.h"
#include "tests/common/access_driver.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const Tables[] = {"Clients", "Firms", "Types", "Users", "MainTable", "Repaired", "Details"};

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The driver's own read: every row of the seven tables, every column as UTF-16 text.
double DriverRead(const fs::path& dsn, std::size_t& rows) {
  const auto start = Clock::now();
  SQLHENV env;
  SQLHDBC dbc;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::string connection = "FILEDSN=" + dsn.string();
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connection.data()),
                                      SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
    std::fprintf(stderr, "bench_convert: the driver cannot open %s\n", dsn.c_str());
    std::exit(1);
  }
  for (const char* table : Tables) {
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    std::string query = std::string("select * from ") + table;
    SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(query.data()), SQL_NTS);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    SQLWCHAR buffer[4096];
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
      ++rows;
      for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        SQLLEN indicator = 0;
        SQLGetData(stmt, c, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return Seconds(start);
}

double MdbExport(const fs::path& source) {
  double total = 0;
  for (const char* table : Tables)
    total += RunProcess({"mdb-export", source.string(), table}, source.parent_path().string()).Seconds;
  return total;
}

std::string ReadAll(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::string bytes;
  char buffer[1 << 16];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

// Each part timed rounds times, the best counting: the machine is shared.
void Bench(const std::string& name, const fs::path& source, const fs::path& expected,
           const fs::path& scratch, const std::vector<std::string>& kxconvertArgs, int rounds) {
  const fs::path folder = scratch / (name + (kxconvertArgs.size() > 1 ? "-each-row" : ""));
  fs::create_directories(folder);
  fs::copy_file(source, folder / "Tarnvik2.dat", fs::copy_options::overwrite_existing);
  ::setenv("APPDATA", (folder / "appdata").c_str(), 1);
  ReadAll(folder / "Tarnvik2.dat");  // the source in the page cache for every reader

  double exportSeconds = 1e9;
  for (int i = 0; i < rounds; ++i) exportSeconds = std::min(exportSeconds, MdbExport(folder / "Tarnvik2.dat"));
  {
    std::FILE* dsn = std::fopen((folder / "base.dsn").c_str(), "wb");
    const std::string text = DataSourceFileText();
    std::fwrite(text.data(), 1, text.size(), dsn);
    std::fclose(dsn);
  }
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  std::size_t rows = 0;
  double readSeconds = 1e9;
  for (int i = 0; i < rounds; ++i) {
    rows = 0;
    readSeconds = std::min(readSeconds, DriverRead(folder / "base.dsn", rows));
  }
  fs::current_path(previous);

  ProcessRun run;
  for (int i = 0; i < rounds; ++i) {
    // Each round as a first run in its folder, with the last round's writes on the disk.
    for (const char* left : {"KXBase.sdb", "KXBase.sdb_base.log", "KXBase.sdb_BACKUP"})
      fs::remove(folder / left);
    ::sync();
    const ProcessRun next = RunProcess(kxconvertArgs, folder.string());
    if (i == 0 || next.Seconds < run.Seconds) run = next;
  }
  const bool same = ReadAll(folder / "KXBase.sdb") == ReadAll(expected);
  const double baseMb = static_cast<double>(fs::file_size(folder / "KXBase.sdb")) / (1024.0 * 1024.0);
  std::printf("%-9s %s rows %8zu | mdb-export %7.2f s | driver read %7.2f s | kxconvert %8.2f s "
              "(%.2fx mdb-export, %.2fx driver) exit %d | peak %7.1f MB = %.2fx the base (%.1f MB) | "
              "base %s expected\n",
              name.c_str(), kxconvertArgs.size() > 1 ? "each-row" : "batch   ", rows, exportSeconds,
              readSeconds, run.Seconds, run.Seconds / exportSeconds, run.Seconds / readSeconds,
              run.Exit, run.PeakKb / 1024.0, run.PeakKb / 1024.0 / baseMb, baseMb,
              same ? "equals" : "DIFFERS from");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool eachRow = false;
  for (int i = 1; i < argc; ++i) eachRow = eachRow || std::string(argv[i]) == "--each-row";
  const std::string driver = AccessDriverLibrary();
  if (driver.empty()) {
    std::fprintf(stderr, "bench_convert: the MDB Tools ODBC driver (odbc-mdbtools) is not installed\n");
    return 1;
  }
  std::string pattern = (fs::temp_directory_path() / "bench_convert.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path scratch = pattern;
  // The driver registered for this run only, as the tests do.
  WriteDriverRegistration(scratch.string(), driver);
  ::setenv("ODBCSYSINI", scratch.c_str(), 1);
  ::setenv("COMPUTERNAME", "BENCH", 1);
  const std::string kxconvert = KXCONVERT;

  const fs::path large = LARGE_FIXTURE_DIR;
  Bench("large", large / "Tarnvik2.dat", large / "KXBase.sdb.expected", scratch, {kxconvert}, 5);

  const fs::path huge = fs::path(SHARED_FIXTURES_DIR) / "huge";
  if (fs::exists(huge / "Tarnvik2.dat.xz") && fs::exists(huge / "KXBase.sdb.expected.xz")) {
    const fs::path unpacked = scratch / "huge-source";
    fs::create_directories(unpacked);
    for (const char* file : {"Tarnvik2.dat", "KXBase.sdb.expected"})
      if (std::system(("xz -dc '" + (huge / file).string() + ".xz' > '" + (unpacked / file).string() + "'").c_str()) != 0)
        return 1;
    Bench("huge", unpacked / "Tarnvik2.dat", unpacked / "KXBase.sdb.expected", scratch, {kxconvert}, 3);
  } else {
    std::printf("huge      skipped: no %s/{Tarnvik2.dat,KXBase.sdb.expected}.xz; configure with "
                "-DSHARED_FIXTURES_DIR=<the shared fixtures' folder>\n", huge.c_str());
  }
  if (eachRow)
    Bench("large", large / "Tarnvik2.dat", large / "KXBase.sdb.expected", scratch,
          {kxconvert, "--save-each-row"}, 1);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
