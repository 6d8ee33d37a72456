// Times the whole conversion of the sample and the large fixture against its floor, the time
// the Access driver alone takes to read the seven source tables, in the same run. Also counts
// the saves (full rewrites of the base) that the run made.
//   bench_convert [fixture...]      (default: sample large)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "converter/Unit1.h"
#include "converter/mappings.h"
#include "converter/source_db.h"
#include "tests/common/access_driver.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

// Standard output goes to /dev/null while the run prints its 13 lines.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;
};

// Saves are the engine's changing operations; each logs one OK line.
long CountSaves(const fs::path& log) {
  std::ifstream in(log, std::ios::binary);
  long saves = 0;
  for (std::string line; std::getline(in, line);)
    for (const char* op : {" - AddCat: OK: ", " - SetColNames: OK: ", " - AddRow: OK: ",
                           " - RewriteRow: OK: "})
      if (line.find(op) != std::string::npos) ++saves;
  return saves;
}

void BenchFixture(const std::string& fixture, const fs::path& scratch) {
  const fs::path source = fs::path(FIXTURES_DIR) / fixture;
  if (!fs::exists(source / "Tarnvik2.dat")) {
    std::printf("%-8s  no fixture at %s\n", fixture.c_str(), source.c_str());
    return;
  }
  const fs::path folder = scratch / fixture;
  fs::create_directories(folder);
  fs::copy_file(source / "Tarnvik2.dat", folder / "Tarnvik2.dat");
  ::setenv("APPDATA", (folder / "appdata").c_str(), 1);
  fs::current_path(folder);

  // Floor: the driver alone reading the seven tables.
  WriteFileBytes(folder / "base.dsn", DataSourceFileText());
  const auto readStart = Clock::now();
  std::size_t rows = 0;
  {
    ErrorConsole console;
    RunWarnings warnings(console);
    auto db = OpenOdbcSource("admin", SourcePassword, (folder / "base.dsn").string(), warnings);
    for (const TableCopy& copy : TableCopies) {
      const auto cursor = db->Select(std::string(copy.Table));
      while (cursor->Next()) {
      }
      rows += cursor->Fetched();
    }
  }
  const double readSeconds = Seconds(readStart);

  // The whole run, as kxconvert makes it, with the engine switches at their start values.
  UseRowDataID = false;
  int exitCode = 0;
  const auto runStart = Clock::now();
  {
    QuietStdout quiet;
    exitCode = RunApplication();
  }
  const double runSeconds = Seconds(runStart);

  const long saves = CountSaves(folder / "KXBase.sdb_base.log");
  const bool same = ReadFileBytes(folder / "KXBase.sdb") == ReadFileBytes(source / "KXBase.sdb.expected");
  const auto baseBytes = fs::file_size(folder / "KXBase.sdb");
  std::printf("%-8s  rows %6zu  driver read %8.3f s  conversion %9.3f s  ratio %8.0fx  saves %6ld"
              "  %7.2f ms/save  base %8ju bytes  exit %d  base %s expected\n",
              fixture.c_str(), rows, readSeconds, runSeconds, runSeconds / readSeconds, saves,
              saves > 0 ? 1000.0 * runSeconds / static_cast<double>(saves) : 0.0,
              static_cast<std::uintmax_t>(baseBytes), exitCode, same ? "equals" : "DIFFERS from");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> fixtures;
  for (int i = 1; i < argc; ++i) fixtures.emplace_back(argv[i]);
  if (fixtures.empty()) fixtures = {"sample", "large"};

  const std::string driver = AccessDriverLibrary();
  if (driver.empty()) {
    std::fprintf(stderr, "bench_convert: the MDB Tools ODBC driver (odbc-mdbtools) is not installed\n");
    return 1;
  }
  std::string pattern = (fs::temp_directory_path() / "bench_convert.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path scratch = pattern;
  // The driver registered for this process only, as the tests do.
  WriteDriverRegistration(scratch.string(), driver);
  ::setenv("ODBCSYSINI", scratch.c_str(), 1);
  // Key waits must not wait.
  const int null = ::open("/dev/null", O_RDONLY);
  ::dup2(null, STDIN_FILENO);
  ::close(null);

  const fs::path start = fs::current_path();
  for (const std::string& fixture : fixtures) BenchFixture(fixture, scratch);
  fs::current_path(start);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
