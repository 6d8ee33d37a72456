// Whole conversions of large and huge against their floors, measured in the same run, in paired
// rounds (each round runs every contender once, in this order):
// - mdb-export of the seven tables, one process per table, output to /dev/null;
// - the library's bare read: libmdb opens the file, reads its catalog once, and fetches every
//   row of the seven tables without binding a column (in a child process, for its peak);
// - kxconvert, the default mode (one batch), as a process, each round a first run in a fresh
//   folder;
// - kxconvert --check (the whole conversion in memory, nothing written), when its --help names
//   that option;
// - kxconvert --odbc, when its --help names that option.
// Each is printed as its median time, the median of its per-round ratios to mdb-export, its
// peak memory, and for the conversions whether every round's base equals the expected file.
// Then the breakdown of the converter's own time, in a child process that links the converter
// and drives the run's steps itself, each timed: the source read into memory through the
// converter's source layer; the mapping and the rows added to the batch without the log; the
// log (the same steps again with the log on, less the first); the dates-and-prices pass; the
// save; the check of the saved base. With it, where the memory goes: for each step of the first
// run with the log on, the peak and the resident memory it adds, and what the base handle holds
// after it (cell references, their spare room, the values' blocks, the ID indexes).
// Fixtures: large (unpacked by the build) and huge: --huge <folder holding Tarnvik2.dat and
// KXBase.sdb.expected>, else SHARED_FIXTURES_DIR/huge (those two files, or .xz of them);
// skipped when there is none. --rounds-large N / --rounds-huge N change the rounds (5 and 3);
// --breakdown-only runs no rounds, only the breakdowns.
// --windows-exe PATH/kxconvert.exe: in the same rounds, after the Linux contenders, the Windows
// build under Wine (bench/wine_program.h): the default mode, its base compared with the
// expected file, and --check.
// --reference-exe PATH/kxconvert.exe: another build (the i686 one, emulated where the kernel runs
// no 32-bit program) in the default mode in the same rounds, labelled as a reference only.
#include <glib.h>
// The library's header must come after glib's in C++.
#include <mdbtools.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/driver_scratch.h"
#include "bench/process_run.h"
#include "bench/wine_program.h"
#include "converter/conversion_run.h"
#include "converter/dates_prices.h"
#include "converter/mappings.h"
#include "converter/mdb_source.h"
#include "converter/saved_base_check.h"
#include "converter/target_schema.h"
#include "converter/tracked_calls.h"
#include "fileutil/file_utils.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool BreakdownOnly = false;
// The Windows build timed under Wine too, when given.
WineProgram Wine;
// Another build of it (the i686 one, under qemu's emulation where the kernel runs no 32-bit
// program) run in the same rounds as a reference only: emulated speed is no PC's speed.
WineProgram Reference;

const char* const Tables[] = {"Clients", "Firms", "Types", "Users", "MainTable", "Repaired", "Details"};

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The processor time of this process so far (user and system): on a shared machine the steps
// of the breakdown are timed by it, which others' load hardly changes.
double CpuNow() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Two files with the same bytes, compared a block at a time: the benchmark stays small, since a
// child's peak memory counts what its parent held when it forked.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa && fb;
  static char bufferA[1 << 16], bufferB[1 << 16];
  while (same) {
    const std::size_t na = std::fread(bufferA, 1, sizeof bufferA, fa);
    const std::size_t nb = std::fread(bufferB, 1, sizeof bufferB, fb);
    same = na == nb && std::memcmp(bufferA, bufferB, na) == 0;
    if (na == 0) break;
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

// Reads a file through once (into the page cache).
void Touch(const fs::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  static char buffer[1 << 16];
  while (std::fread(buffer, 1, sizeof buffer, f) > 0) {
  }
  std::fclose(f);
}

// A function run in a child process: its wall time and its peak memory. The child may print;
// it ends with the function's exit code.
ProcessRun RunInChild(const std::function<int()>& body) {
  std::fflush(stdout);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int code = body();
    std::fflush(stdout);
    ::_exit(code);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Seconds(start), usage.ru_maxrss,
          CpuSecondsOf(usage)};
}

// ---- the floors ----

ProcessRun MdbExport(const fs::path& source) {
  ProcessRun total{0, 0, 0, 0};
  for (const char* table : Tables) {
    const ProcessRun run = RunProcess({"mdb-export", source.string(), table}, source.parent_path().string());
    total.Seconds += run.Seconds;
    total.CpuSeconds += run.CpuSeconds;
    total.PeakKb = std::max(total.PeakKb, run.PeakKb);
    if (run.Exit != 0) total.Exit = run.Exit;
  }
  return total;
}

// The library's own read, as bare as it gets: one handle, its catalog read once, every row of
// the seven tables fetched, no column bound, nothing decoded. Exit 0 when every table was found.
int BareRead(const fs::path& source) {
  MdbHandle* mdb = mdb_open(source.c_str(), MDB_NOFLAGS);
  if (!mdb) return 1;
  int code = 0;
  std::size_t rows = 0;
  GPtrArray* catalog = mdb_read_catalog(mdb, MDB_TABLE);
  for (const char* name : Tables) {
    MdbCatalogEntry* entry = nullptr;
    for (guint i = 0; catalog && i < catalog->len && !entry; ++i) {
      auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
      if (e->object_type == MDB_TABLE && g_ascii_strcasecmp(e->object_name, name) == 0) entry = e;
    }
    MdbTableDef* table = entry ? mdb_read_table(entry) : nullptr;
    if (!table) {
      code = 1;
      continue;
    }
    mdb_read_columns(table);
    mdb_rewind_table(table);
    while (mdb_fetch_row(table)) ++rows;
    mdb_free_tabledef(table);
  }
  mdb_close(mdb);
  return rows > 0 ? code : 1;
}

// ---- the breakdown ----

constexpr double Mb = 1024.0 * 1024.0;

// VmRSS and VmHWM of this process, in MB.
std::pair<double, double> ResidentAndPeak() {
  double rss = 0, hwm = 0;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status)) {
      if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) rss = static_cast<double>(kb) / 1024.0;
      if (std::sscanf(line, "VmHWM: %ld", &kb) == 1) hwm = static_cast<double>(kb) / 1024.0;
    }
    std::fclose(status);
  }
  return {rss, hwm};
}

// The peak (VmHWM) starts again from the resident memory now, so that each step's own peak
// shows; false where the kernel does not allow it.
bool ResetPeak() {
  std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (!refs) return false;
  const bool done = std::fputs("5", refs) >= 0;
  return std::fclose(refs) == 0 && done;
}

// Where the memory of one step went, in MB: the process's peak during it and resident after
// it, and what the base handle holds after it.
struct StepMemory {
  double Peak = 0, Resident = 0;
  double Cells = 0, SpareCells = 0, Values = 0, Indexes = 0;
};

StepMemory MemoryAfter(const TBaseRec& base, bool peakReset) {
  StepMemory m;
  const auto [rss, hwm] = ResidentAndPeak();
  m.Resident = rss;
  m.Peak = peakReset ? hwm : 0;
  for (const CatDataRec& cat : base.CatData) {
    for (const CellColumn& column : cat.Cells) {
      m.Cells += static_cast<double>(column.size() * sizeof(Cell)) / Mb;
      m.SpareCells += static_cast<double>((column.capacity() - column.size()) * sizeof(Cell)) / Mb;
    }
    m.Indexes += static_cast<double>(cat.IdIndex.HeldBytes()) / Mb;
  }
  m.Values = static_cast<double>(base.Store.HeldBytes()) / Mb;
  return m;
}

// One table's rows as the source layer gave them, kept in memory so that the later steps can
// be timed without the read.
struct StoredTable {
  std::vector<std::string> Names;
  std::string Bytes;                 // every value, one after the other
  std::vector<std::uint32_t> Ends;   // where each value ends, row after row
};

class CountingWarnings : public SourceWarnings {
 public:
  void Warn(const std::string& text) override {
    std::fprintf(stderr, "bench_convert: source warning: %s\n", text.c_str());
  }
};

// Processor and wall seconds of one step.
struct StepTime {
  double Cpu = 0, Wall = 0;
};

class StepClock {
 public:
  StepClock() : cpu_(CpuNow()), wall_(Clock::now()) {}
  StepTime Lap() {
    const StepTime t{CpuNow() - cpu_, Seconds(wall_)};
    *this = StepClock();
    return t;
  }

 private:
  double cpu_;
  Clock::time_point wall_;
};

// The run's own steps (as FormShow takes them), on rows already read: the table copies, the
// pass, the save (EndBatch) and the check.
struct StepTimes {
  StepTime Rows, Pass, Save, Check;
};

// The memory of each step, when asked for: [rows, pass, save, check], and the resident memory
// before the first.
struct StepMemories {
  double Before = 0;
  bool PeakPerStep = false;
  StepMemory Steps[4];
};

StepTimes ConvertStored(const std::vector<StoredTable>& tables, bool logOn,
                        StepMemories* memory = nullptr) {
  StepTimes s;
  // Each step's memory taken outside its time.
  const auto measure = [&](int step, const TBaseRec& handle, StepClock& clock) {
    if (!memory) return;
    memory->Steps[step] = MemoryAfter(handle, memory->PeakPerStep);
    memory->PeakPerStep = ResetPeak();
    clock = StepClock();
  };
  for (const char* left : {"KXBase.sdb", "KXBase.sdb_base.log", "KXBase.sdb_BACKUP"})
    fs::remove(left);
  LogToFile = logOn;
  TBaseRec base;
  EngineCallTally calls;
  TargetWriter target{base, calls};
  UseRowDataID = false;
  InitBase(base, "KXBase.sdb");
  if (!BeginBatch(base, BatchStart::CreateBase)) std::exit(3);
  CreateTargetBaseForCopies(target);
  if (memory) {
    memory->PeakPerStep = ResetPeak();
    memory->Before = ResidentAndPeak().first;
  }

  StepClock clock;
  for (std::size_t t = 0; t < TableCopies.size(); ++t) {
    const TableCopy& copy = TableCopies[t];
    const StoredTable& stored = tables[t];
    SourceFields fields(std::string(copy.Table), stored.Names);
    const std::string category(copy.Category);
    const std::size_t width = stored.Names.size();
    std::vector<std::string> values(width);
    TStringArray rowData(static_cast<std::size_t>(copy.RowLength));
    std::uint32_t at = 0;
    for (std::size_t r = 0; r * width < stored.Ends.size(); ++r) {
      // As a cursor hands its row over: each value assigned into the string it reuses.
      for (std::size_t c = 0; c < width; ++c) {
        const std::uint32_t end = stored.Ends[r * width + c];
        values[c].assign(stored.Bytes, at, end - at);
        at = end;
      }
      copy.Mapping(SourceRow(fields, values, r + 1), base, rowData);
      TrackedAddRow(target, category, rowData);
    }
  }
  s.Rows = clock.Lap();
  measure(0, base, clock);
  SetDatesAndPrices(target);
  s.Pass = clock.Lap();
  measure(1, base, clock);
  if (!EndBatch(base)) std::exit(3);
  s.Save = clock.Lap();
  measure(2, base, clock);
  const auto problems = CheckSavedBase("KXBase.sdb", calls.RowsWritten);
  s.Check = clock.Lap();
  measure(3, base, clock);
  if (!problems.empty() || calls.Failed > 0) std::exit(4);
  LogToFile = true;
  return s;
}

// In the child: read, then the steps with the log off and on; prints the breakdown.
// exportCpu: mdb-export's processor seconds, the floor the steps are set against.
int Breakdown(const fs::path& folder, const fs::path& expected, double exportCpu) {
  fs::current_path(folder);
  SFPSUMessages = false;
  ConsoleEcho = false;
  CountingWarnings warnings;
  StepClock clock;
  std::vector<StoredTable> tables;
  {
    // The source layer the run reads through by default: directly, in one thread here, so that
    // the read is timed alone.
    const std::unique_ptr<SourceDb> source = OpenMdbSource((folder / "Tarnvik2.dat").string(), warnings);
    for (const TableCopy& copy : TableCopies) {
      const std::unique_ptr<SourceCursor> cursor = source->Select(std::string(copy.Table));
      StoredTable stored;
      stored.Names = cursor->Fields().Names();
      while (cursor->Next()) {
        const SourceRow row = cursor->Row();
        for (const std::string& name : stored.Names) {
          stored.Bytes += row.Field(name);
          stored.Ends.push_back(static_cast<std::uint32_t>(stored.Bytes.size()));
        }
      }
      tables.push_back(std::move(stored));
    }
  }
  const StepTime read = clock.Lap();
  // Each way three times, alternating, the fastest of each step counting: the log is a
  // difference of two runs, and the machine is shared.
  const auto faster = [](StepTimes& a, const StepTimes& b) {
    for (auto step : {&StepTimes::Rows, &StepTimes::Pass, &StepTimes::Save, &StepTimes::Check}) {
      (a.*step).Cpu = std::min((a.*step).Cpu, (b.*step).Cpu);
      (a.*step).Wall = std::min((a.*step).Wall, (b.*step).Wall);
    }
  };
  // The first run with the log on also says where the memory goes: it runs first, so that the
  // memory the others free does not hide what it takes.
  StepMemories memory;
  StepTimes logged = ConvertStored(tables, true, &memory);
  StepTimes quiet = ConvertStored(tables, false);
  for (int i = 0; i < 2; ++i) {
    faster(quiet, ConvertStored(tables, false));
    faster(logged, ConvertStored(tables, true));
  }
  const bool same = SameFile("KXBase.sdb", expected);
  const auto minus = [](StepTime a, StepTime b) { return StepTime{a.Cpu - b.Cpu, a.Wall - b.Wall}; };
  const auto plus = [](StepTime a, StepTime b) { return StepTime{a.Cpu + b.Cpu, a.Wall + b.Wall}; };
  // The log: what the copies and the pass take more with it than without.
  const StepTime log = minus(plus(logged.Rows, logged.Pass), plus(quiet.Rows, quiet.Pass));
  const StepTime own = plus(plus(plus(quiet.Rows, log), plus(quiet.Pass, logged.Save)), logged.Check);
  std::printf("  breakdown of the converter's time, in-process (the log as a difference of runs "
              "with and without it; base %s expected):\n",
              same ? "equals" : "DIFFERS from");
  std::printf("  %-42s %9s %9s %16s\n", "", "cpu s", "wall s", "cpu x mdb-export");
  const std::pair<const char*, StepTime> rows[] = {
      {"read (direct source layer, into memory)", read}, {"mapping and rows", quiet.Rows},
      {"log", log}, {"pass", quiet.Pass},
      {"(with the log on: mapping and rows)", logged.Rows}, {"(with the log on: pass)", logged.Pass},
      {"save (log on)", logged.Save},
      {"check", logged.Check}, {"all but the read", own}};
  for (const auto& [name, t] : rows)
    std::printf("    %-40s %9.2f %9.2f %15.2fx\n", name, t.Cpu, t.Wall, t.Cpu / exportCpu);
  std::printf("  memory of the steps, first run with the log on (MB above the %.1f MB resident "
              "before it: the rows held for the breakdown; the read ahead is not in it):\n",
              memory.Before);
  std::printf("    %-24s %9s %9s %9s %12s %9s %9s\n", "after the step", "peak",
              "resident", "cells", "spare cells", "values", "ID index");
  const char* const stepNames[] = {"mapping and rows", "pass", "save", "check"};
  for (int i = 0; i < 4; ++i) {
    const StepMemory& m = memory.Steps[i];
    char peak[16] = "?";
    if (memory.PeakPerStep) std::snprintf(peak, sizeof peak, "%.1f", m.Peak - memory.Before);
    std::printf("    %-24s %9s %9.1f %9.1f %12.1f %9.1f %9.1f\n", stepNames[i], peak,
                m.Resident - memory.Before, m.Cells, m.SpareCells, m.Values, m.Indexes);
  }
  std::printf("    (cells: 8 bytes a cell; spare cells: room reserved in the columns, resident "
              "only where touched; values: the blocks of the values longer than a cell)\n");
  return 0;
}

// ---- one fixture ----

struct Contender {
  explicit Contender(std::string name, bool checked = false)
      : Name(std::move(name)), Checked(checked) {}
  // A check: it must leave the folder as it found it.
  bool WritesNothing = false;
  bool WroteNothing = true;
  std::string Name;
  std::vector<double> Seconds, Ratios, Cpu;
  long PeakKb = 0;
  int Exit = 0;
  bool Checked = false;  // a conversion: its base compared with the expected file
  bool AllSame = true;
};

// Whether kxconvert's --help names the option.
bool Offers(const std::string& kxconvert, const std::string& option) {
  const std::string command = "'" + kxconvert + "' --help 2>/dev/null | grep -q -- '" + option + "'";
  return std::system(command.c_str()) == 0;
}

// The names in a folder, recursively.
std::vector<std::string> NamesBelow(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(folder, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error))
    names.push_back(entry->path().string());
  std::sort(names.begin(), names.end());
  return names;
}

void Bench(const std::string& name, const fs::path& source, const fs::path& expected,
           const fs::path& scratch, int rounds, bool withOdbc, bool withCheck) {
  const std::string kxconvert = KXCONVERT;
  const fs::path folder = scratch / name;
  fs::create_directories(folder);
  fs::copy_file(source, folder / "Tarnvik2.dat", fs::copy_options::overwrite_existing);
  ::setenv("APPDATA", (folder / "appdata").c_str(), 1);
  Touch(folder / "Tarnvik2.dat");  // the source in the page cache for every reader
  fs::path odbcExpected = expected;
  odbcExpected.replace_filename("KXBase.sdb.odbc.expected");
  if (!fs::exists(odbcExpected)) odbcExpected = expected;

  Contender exporter("mdb-export, 7 tables to /dev/null");
  Contender bare("library's bare read (libmdb, no binding)");
  Contender convert("kxconvert (default)", true);
  Contender check("kxconvert --check (writes nothing)");
  check.WritesNothing = true;
  Contender odbc("kxconvert --odbc", true);
  const bool withWine = !Wine.Exe.empty();
  const std::string wineName = Wine.Exe.filename().string() + " under Wine (" + Wine.Arch + ")";
  Contender wineConvert(wineName, true);
  Contender wineCheck(wineName + " --check");
  wineCheck.WritesNothing = true;
  const bool withReference = !Reference.Exe.empty();
  Contender reference(Reference.Exe.filename().string() + " (" + Reference.Arch + "), reference only",
                      true);
  const auto take = [](Contender& c, const ProcessRun& run, double floor) {
    c.Seconds.push_back(run.Seconds);
    c.Cpu.push_back(run.CpuSeconds);
    c.Ratios.push_back(run.Seconds / floor);
    c.PeakKb = std::max(c.PeakKb, run.PeakKb);
    if (run.Exit != 0) c.Exit = run.Exit;
  };
  // A Linux command, or kxconvert.exe under Wine with the arguments after the first.
  const auto run = [&](const std::vector<std::string>& args, const WineProgram* underWine) {
    return underWine ? RunUnderWine(*underWine, {args.begin() + 1, args.end()}, folder.string())
                     : RunProcess(args, folder.string());
  };
  const auto convertOnce = [&](Contender& c, std::vector<std::string> args, const fs::path& want,
                               double floor, const WineProgram* underWine = nullptr) {
    // Each round a first run in its folder, with the last round's writes on the disk.
    for (const char* left : {"KXBase.sdb", "KXBase.sdb_base.log", "KXBase.sdb_BACKUP", "base.dsn"})
      fs::remove(folder / left);
    fs::remove_all(folder / "appdata");
    ::sync();
    take(c, run(args, underWine), floor);
    if (!SameFile(folder / "KXBase.sdb", want)) c.AllSame = false;
  };
  const auto checkOnce = [&](Contender& c, double floor, const WineProgram* underWine = nullptr) {
    for (const char* left : {"KXBase.sdb", "KXBase.sdb_base.log", "KXBase.sdb_BACKUP", "base.dsn"})
      fs::remove(folder / left);
    fs::remove_all(folder / "appdata");
    ::sync();
    const std::vector<std::string> before = NamesBelow(folder);
    take(c, run({kxconvert, "--check"}, underWine), floor);
    if (NamesBelow(folder) != before) c.WroteNothing = false;
  };
  for (int i = 0; i < rounds && !BreakdownOnly; ++i) {
    const ProcessRun floor = MdbExport(folder / "Tarnvik2.dat");
    take(exporter, floor, floor.Seconds);
    take(bare, RunInChild([&] { return BareRead(folder / "Tarnvik2.dat"); }), floor.Seconds);
    convertOnce(convert, {kxconvert}, expected, floor.Seconds);
    if (withCheck) checkOnce(check, floor.Seconds);
    if (withOdbc) convertOnce(odbc, {kxconvert, "--odbc"}, odbcExpected, floor.Seconds);
    if (withWine) {
      convertOnce(wineConvert, {kxconvert}, expected, floor.Seconds, &Wine);
      checkOnce(wineCheck, floor.Seconds, &Wine);
    }
    if (withReference) convertOnce(reference, {kxconvert}, expected, floor.Seconds, &Reference);
  }
  const double baseMb = static_cast<double>(fs::file_size(expected)) / (1024.0 * 1024.0);
  rusage self{};
  ::getrusage(RUSAGE_SELF, &self);
  std::printf("%s: %d paired rounds; base %.1f MB; each peak includes up to %.1f MB that the "
              "benchmark held when it started the process\n",
              name.c_str(), rounds, baseMb, self.ru_maxrss / 1024.0);
  std::printf("  %-42s %9s %12s %9s %10s %8s  %s\n", "", "median s", "x mdb-export",
              "cpu s", "peak MB", "x base", "result");
  std::vector<const Contender*> shown = {&exporter, &bare, &convert};
  if (withCheck) shown.push_back(&check);
  if (withOdbc) shown.push_back(&odbc);
  if (withWine && !BreakdownOnly) {
    shown.push_back(&wineConvert);
    shown.push_back(&wineCheck);
  }
  if (withReference && !BreakdownOnly) shown.push_back(&reference);
  for (const Contender* c : shown) {
    std::string result = "exit " + std::to_string(c->Exit);
    if (c->Checked) result += c->AllSame ? ", base equals expected" : ", base DIFFERS from expected";
    if (c->WritesNothing) result += c->WroteNothing ? ", wrote nothing" : ", WROTE to the folder";
    std::printf("  %-42s %9.2f %11.2fx %9.2f %10.1f %7.2fx  %s\n", c->Name.c_str(),
                Median(c->Seconds), Median(c->Ratios), Median(c->Cpu), c->PeakKb / 1024.0,
                c->PeakKb / 1024.0 / baseMb, result.c_str());
  }
  if (withReference && !BreakdownOnly)
    std::printf("  (%s: %s, a reference only: its speed says nothing of a Windows PC's)\n",
                reference.Name.c_str(), ("i686 " + HowItRuns(Reference)).c_str());
  if (!withCheck) std::printf("  %-42s (kxconvert --help names no --check)\n", "kxconvert --check");
  if (!withOdbc) std::printf("  %-42s (kxconvert --help names no --odbc)\n", "kxconvert --odbc");
  // The breakdown reads through the ODBC source layer: it needs the data source file.
  {
    std::FILE* dsn = std::fopen((folder / "base.dsn").c_str(), "wb");
    const std::string text = DataSourceFileText();
    std::fwrite(text.data(), 1, text.size(), dsn);
    std::fclose(dsn);
  }
  const double exportCpu = BreakdownOnly ? 1.0 : Median(exporter.Cpu);
  const ProcessRun child = RunInChild([&] { return Breakdown(folder, expected, exportCpu); });
  std::printf("  (breakdown exit %d, peak %.1f MB with the rows held in memory)\n", child.Exit,
              child.PeakKb / 1024.0);
  std::fflush(stdout);
}

// The huge fixture's folder holding the two files unpacked; empty when there is none.
fs::path HugeFolder(const fs::path& given, const fs::path& scratch) {
  const auto whole = [](const fs::path& f) {
    return fs::exists(f / "Tarnvik2.dat") && fs::exists(f / "KXBase.sdb.expected");
  };
  if (!given.empty()) return whole(given) ? given : fs::path();
  const fs::path shared = fs::path(SHARED_FIXTURES_DIR) / "huge";
  if (std::string(SHARED_FIXTURES_DIR).empty()) return {};
  if (whole(shared)) return shared;
  if (!fs::exists(shared / "Tarnvik2.dat.xz") || !fs::exists(shared / "KXBase.sdb.expected.xz"))
    return {};
  const fs::path unpacked = scratch / "huge-source";
  fs::create_directories(unpacked);
  for (const char* file : {"Tarnvik2.dat", "KXBase.sdb.expected"})
    if (std::system(("xz -dc '" + (shared / file).string() + ".xz' > '" + (unpacked / file).string() + "'").c_str()) != 0)
      return {};
  return unpacked;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path hugeGiven;
  int roundsLarge = 5, roundsHuge = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--huge" && i + 1 < argc) hugeGiven = argv[++i];
    else if (arg == "--rounds-large" && i + 1 < argc) roundsLarge = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--breakdown-only") BreakdownOnly = true;
    else if (arg == "--rounds-huge" && i + 1 < argc) roundsHuge = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--windows-exe" && i + 1 < argc) Wine.Exe = argv[++i];
    else if (arg == "--reference-exe" && i + 1 < argc) Reference.Exe = argv[++i];
    else {
      std::fprintf(stderr, "usage: bench_convert [--huge <folder>] [--rounds-large N] [--rounds-huge N] [--breakdown-only] [--windows-exe <kxconvert.exe>] [--reference-exe <kxconvert.exe>]\n");
      return 64;
    }
  }
  const fs::path scratch = ScratchWithDriver("bench_convert");
  if (scratch.empty()) return 1;
  ::setenv("COMPUTERNAME", "BENCH", 1);
  const bool withOdbc = Offers(KXCONVERT, "--odbc");
  const bool withCheck = Offers(KXCONVERT, "--check");
  if (!Wine.Exe.empty() && !StartWine(Wine, SCRIPTS_DIR)) return 1;
  if (!Reference.Exe.empty() && !StartWine(Reference, SCRIPTS_DIR)) return 1;

  const fs::path large = LARGE_FIXTURE_DIR;
  Bench("large", large / "Tarnvik2.dat", large / "KXBase.sdb.expected", scratch, roundsLarge, withOdbc,
        withCheck);

  const fs::path huge = HugeFolder(hugeGiven, scratch);
  if (!huge.empty())
    Bench("huge", huge / "Tarnvik2.dat", huge / "KXBase.sdb.expected", scratch, roundsHuge, withOdbc,
          withCheck);
  else
    std::printf("huge: skipped: give --huge <folder> or configure with -DSHARED_FIXTURES_DIR=<the "
                "shared fixtures' folder> (huge/Tarnvik2.dat and KXBase.sdb.expected, or .xz)\n");
  StopWine(Wine);
  StopWine(Reference);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
