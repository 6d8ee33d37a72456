// Times reading the seven source tables directly through MDB Tools' library (the default reader,
// every field of every row decoded into its text form), with and without the mapping, against
// mdb-export of the same seven tables (one process per table, to /dev/null), and the ODBC path:
// the Access driver's own read (every column fetched as UTF-16 and dropped) and the streamed
// ODBC source layer with the mapping. Each figure runs in a child process of its own, so that its
// peak memory is its own. The figures are taken in rounds, each round every figure once, so that
// a machine shared with other work weighs on all alike: the best time of each is shown, with its
// processor time, and the median over the rounds of its ratio to mdb-export of the same round.
//   bench_source [--repeat N] [fixture or folder...]   (N rounds, default 3; default: large)
// A fixture name is looked up in the build's unpacked fixtures, then in the shared ones; a folder
// must hold Tarnvik2.dat (for the huge one: xz -dc .../huge/Tarnvik2.dat.xz > /tmp/huge/Tarnvik2.dat).
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/driver_scratch.h"
#include "converter/conversion_run.h"
#include "converter/mappings.h"
#include "converter/mdb_source.h"
#include "converter/odbc_source.h"
#include "converter/read_ahead_source.h"
#include "converter/source_db.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct Figure {
  double Seconds = 0;
  double CpuSeconds = 0;  // user and system, with the child's own children
  long PeakKb = 0;
  long Rows = 0;
  bool Ok = false;
};

// Runs body in a child (its result: the rows it read, or -1), timing it and taking its peak
// memory from the kernel.
Figure InChild(const std::function<long()>& body) {
  std::fflush(stdout);
  int channel[2];
  if (::pipe(channel) != 0) return {};
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    ::close(channel[0]);
    const long rows = body();
    const bool written = ::write(channel[1], &rows, sizeof rows) == sizeof rows;
    ::_exit(written && rows >= 0 ? 0 : 1);
  }
  ::close(channel[1]);
  long rows = -1;
  if (::read(channel[0], &rows, sizeof rows) != sizeof rows) rows = -1;
  ::close(channel[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Figure figure;
  figure.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
  figure.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  figure.PeakKb = usage.ru_maxrss;
  figure.Rows = rows;
  figure.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return figure;
}

// One measured figure over the rounds: its best round, and its time in each round.
struct Series {
  Figure Best;
  std::vector<double> Seconds;
  bool Failed = false;

  void Add(const Figure& f) {
    if (!f.Ok) Failed = true;
    Seconds.push_back(f.Seconds);
    if (!Best.Ok || f.Seconds < Best.Seconds) Best = f;
  }
  // The median over the rounds of this figure's time over the other's time in the same round.
  double MedianRatio(const Series& other) const {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < Seconds.size() && i < other.Seconds.size(); ++i)
      ratios.push_back(Seconds[i] / other.Seconds[i]);
    if (ratios.empty()) return 0;
    std::sort(ratios.begin(), ratios.end());
    const std::size_t n = ratios.size();
    return n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  }
};

class DroppedWarnings : public SourceWarnings {
 public:
  void Warn(const std::string& text) override { std::fprintf(stderr, "warning: %s\n", text.c_str()); }
};

// A source layer as the run uses it: every row fetched, its fields in text form, mapped when
// asked.
long ReadTables(SourceDb& db, bool map) {
  // No base: the technician lookups of the done works and parts find no orders.
  const TBaseRec noTarget{};
  long rows = 0;
  for (const TableCopy& copy : TableCopies) {
    const auto cursor = db.Select(std::string(copy.Table));
    TStringArray rowData(static_cast<size_t>(copy.RowLength));
    while (cursor->Next())
      if (map) copy.Mapping(cursor->Row(), noTarget, rowData);
    rows += static_cast<long>(cursor->Fetched());
  }
  return rows;
}

long StreamedReadAndMap(const fs::path& dsn) {
  DroppedWarnings warnings;
  auto db = OpenOdbcSource("admin", DefaultSourcePassword, dsn.string(), warnings);
  return ReadTables(*db, true);
}

long DirectRead(const fs::path& source, bool map) {
  DroppedWarnings warnings;
  auto db = OpenMdbSource(source.string(), warnings);
  return ReadTables(*db, map);
}

// The run's way: the direct read in a thread of its own, the mapping beside it.
long ReadAheadAndMap(const fs::path& source) {
  DroppedWarnings warnings;
  std::vector<std::string> tables;
  for (const TableCopy& copy : TableCopies) tables.emplace_back(copy.Table);
  auto db = OpenMdbSourceReadAhead(source.string(), std::move(tables), warnings);
  return ReadTables(*db, true);
}

// The driver alone: "select * from" each table, every column of every row fetched as UTF-16.
long DriverRead(const fs::path& dsn) {
  SQLHENV env = SQL_NULL_HANDLE;
  SQLHDBC dbc = SQL_NULL_HANDLE;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::string connection = std::string("UID=admin;PWD=") + DefaultSourcePassword + ";FILEDSN=" + dsn.string();
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connection.data()),
                                      SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
    return -1;
  long rows = 0;
  std::vector<SQLWCHAR> buffer(2048);
  for (const TableCopy& copy : TableCopies) {
    SQLHSTMT statement = SQL_NULL_HANDLE;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement);
    std::string query = "select * from " + std::string(copy.Table);
    if (!SQL_SUCCEEDED(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(query.data()), SQL_NTS)))
      return -1;
    SQLSMALLINT columns = 0;
    SQLNumResultCols(statement, &columns);
    while (SQL_SUCCEEDED(SQLFetch(statement))) {
      ++rows;
      for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        SQLLEN indicator = 0;
        while (SQLGetData(statement, c, SQL_C_WCHAR, buffer.data(),
                          static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &indicator) ==
               SQL_SUCCESS_WITH_INFO) {
        }
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
  }
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return rows;
}

std::string FindMdbExport() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / "mdb-export";
    if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0)
      return candidate.string();
    start = end + 1;
  }
  return "";
}

// mdb-export of the seven tables, one process after another, output to /dev/null. The rows are
// not counted.
long MdbExport(const std::string& program, const fs::path& source) {
  for (const TableCopy& copy : TableCopies) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      const std::string table(copy.Table);
      ::execl(program.c_str(), "mdb-export", source.c_str(), table.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  }
  return 0;
}

fs::path SourceFolder(const std::string& name) {
  if (fs::exists(fs::path(name) / "Tarnvik2.dat")) return fs::absolute(name);
  for (const fs::path& root : {fs::path(LARGE_FIXTURE_DIR).parent_path(), fs::path(FIXTURES_DIR),
                               fs::path(SHARED_FIXTURES_DIR)})
    if (fs::exists(root / name / "Tarnvik2.dat")) return root / name;
  return {};
}

void BenchSource(const std::string& name, int repeat, const fs::path& scratch,
                 const std::string& mdbExport) {
  const fs::path source = SourceFolder(name);
  if (source.empty()) {
    std::printf("%-8s  no Tarnvik2.dat found for it\n", name.c_str());
    return;
  }
  // The data source file names the source relative to the working folder, as in a run.
  const fs::path folder = scratch / fs::path(name).filename();
  fs::create_directories(folder);
  fs::remove(folder / "Tarnvik2.dat");
  fs::create_symlink(source / "Tarnvik2.dat", folder / "Tarnvik2.dat");
  WriteFileBytes(folder / "base.dsn", DataSourceFileText());
  fs::current_path(folder);
  const fs::path dsn = folder / "base.dsn";

  const fs::path file = folder / "Tarnvik2.dat";
  Series exported, direct, directMapped, readAhead, driver, streamed;
  for (int round = 0; round < repeat; ++round) {
    if (!mdbExport.empty()) exported.Add(InChild([&] { return MdbExport(mdbExport, file); }));
    direct.Add(InChild([&] { return DirectRead(file, false); }));
    directMapped.Add(InChild([&] { return DirectRead(file, true); }));
    readAhead.Add(InChild([&] { return ReadAheadAndMap(file); }));
    driver.Add(InChild([&] { return DriverRead(dsn); }));
    streamed.Add(InChild([&] { return StreamedReadAndMap(dsn); }));
  }
  const bool withExport = !mdbExport.empty() && !exported.Failed;

  std::printf("%s: %ld rows, %d rounds (best time, processor time, peak memory, median ratio)\n",
              fs::path(name).filename().c_str(), direct.Best.Rows, repeat);
  const auto line = [&](const char* what, const Series& f) {
    std::printf("  %-34s %8.3f s  cpu %8.3f s  %7.1f MB", what, f.Best.Seconds, f.Best.CpuSeconds,
                f.Best.PeakKb / 1024.0);
    if (withExport) std::printf("  %5.2fx mdb-export", f.MedianRatio(exported));
    if (f.Failed) std::printf("  (FAILED)");
    std::printf("\n");
  };
  if (withExport) line("mdb-export of the seven tables", exported);
  line("direct read (every field decoded)", direct);
  line("direct read + mapping", directMapped);
  line("read ahead (own thread) + mapping", readAhead);
  line("ODBC driver's own read", driver);
  line("ODBC read + mapping (--odbc)", streamed);
  if (withExport)
    std::printf("  goal: direct read at most 0.35x mdb-export: %s\n",
                direct.MedianRatio(exported) <= 0.35 ? "met" : "NOT met");
  const long rows = direct.Best.Rows;
  if (direct.Failed || directMapped.Failed || readAhead.Failed || driver.Failed || streamed.Failed ||
      directMapped.Best.Rows != rows || readAhead.Best.Rows != rows || driver.Best.Rows != rows ||
      streamed.Best.Rows != rows)
    std::printf("  (FAILED: rows direct %ld, direct+map %ld, read ahead %ld, driver %ld, odbc+map %ld)\n",
                rows, directMapped.Best.Rows, readAhead.Best.Rows, driver.Best.Rows,
                streamed.Best.Rows);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--repeat" && i + 1 < argc) repeat = std::max(1, std::atoi(argv[++i]));
    else sources.push_back(arg);
  }
  if (sources.empty()) sources = {"large"};

  const fs::path scratch = ScratchWithDriver("bench_source");
  if (scratch.empty()) return 1;
  const std::string mdbExport = FindMdbExport();
  if (mdbExport.empty()) std::printf("(mdb-export not installed: no figure against it)\n");

  const fs::path start = fs::current_path();
  for (const std::string& source : sources) BenchSource(source, repeat, scratch, mdbExport);
  fs::current_path(start);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
