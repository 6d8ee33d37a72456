#include "converter/Unit1.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "converter/run_folder.h"
#include "fileutil/fd_io.h"
#include "fileutil/io_error.h"
#include "platform/build_info.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/program.h"

std::unique_ptr<TForm1> Form1;

namespace {

constexpr const char* UsageLine =
    "usage: kxconvert [--force] [--save-each-row] [--summary] [--odbc] [--check] [--help] "
    "[--version] [FOLDER]";
constexpr const char* HelpText =
    "usage: kxconvert [--force] [--save-each-row] [--summary] [--odbc] [--check] [--help] "
    "[--version] [FOLDER]\n"
    "Converts Tarnvik2.dat in FOLDER (by default the working folder; a path to Tarnvik2.dat\n"
    "names its folder) into the category base KXBase.sdb beside it.\n"
    "  --force          replace a KXBase.sdb that is there and not empty; the old base is kept\n"
    "                   as KXBase.sdb_BACKUP (with --save-each-row it is not kept)\n"
    "  --save-each-row  save the base after every change, as the old program did (slow: the\n"
    "                   time grows with the square of the rows; for reproducing its log and\n"
    "                   backup; the rows converted before an error stay). By default the run\n"
    "                   is one batch, saved once at the end, and an error saves nothing.\n"
    "  --summary        print the summary of the run on standard error also when it is not a\n"
    "                   terminal (on a terminal it is always printed)\n"
    "  --odbc           read the source through the ODBC driver that base.dsn names\n"
    "                   (\"Microsoft Access Driver (*.mdb)\") instead of directly through MDB\n"
    "                   Tools' library (through MDB Tools' driver some long texts and dates\n"
    "                   cannot be read whole: each such value is warned about)\n"
    "  --check          convert in memory only and write nothing at all (no base, no base.dsn,\n"
    "                   no log, no temporary file; a KXBase.sdb that is there is not looked\n"
    "                   at): the same lines, warnings, errors and exit code as a run, the\n"
    "                   summary on standard output, no key wait. Where a run stops at the\n"
    "                   first value it cannot convert, the check goes on and lists them all\n"
    "                   (the first 200, then a count by kind). It takes no --force or\n"
    "                   --save-each-row, which are about writing.\n"
    "  -h, --help       print this text\n"
    "  -V, --version    print the version\n"
    "The source password is taken from KXCONVERT_PASSWORD (default 2804417).\n"
    "Exit codes: 0 done; 1 an error ended the run, or nothing was converted; 2 done, but\n"
    "something failed or was not read whole (see standard error); 64 a wrong command line.\n"
    "With --check they say what a run would end with.\n";

// The options that switch something on in the run.
struct RunSwitch {
  const char* Name;
  bool ConversionRun::*Setting;
};
constexpr RunSwitch RunSwitches[] = {
    {"--force", &ConversionRun::Force},
    {"--save-each-row", &ConversionRun::SaveEachRow},
    {"--summary", &ConversionRun::ShowSummary},
    {"--odbc", &ConversionRun::UseOdbc},
    {"--check", &ConversionRun::Check},
};

void PrintError(const std::string& text) {
  std::fflush(stdout);
  std::fflush(stderr);
  const std::string line = text + "\n";
  platform::WriteStandard(platform::StandardStream::Error, line.data(), line.size());
}

// The answer to --help or --version, checked: output that cannot be written (a closed pipe, a
// full disk) is exit 1 with its line, as in the run.
int PrintAnswer(const std::string& text) {
  platform::IgnoreBrokenPipe();
  try {
    WriteAll(platform::StandardStream::Output, text.data(), text.size(), "kxconvert",
             "standard output");
  } catch (const IoError& error) {
    PrintError(error.what());
    return 1;
  }
  return 0;
}

// A wrong command line: one line saying what is wrong, the usage, and where to look.
int WrongCommandLine(const std::string& what) {
  PrintError("kxconvert: " + what + "; " + UsageLine + ". Try --help.");
  return 64;
}

}  // namespace

int RunApplication(int argc, char** argv) {
  Form1 = std::make_unique<TForm1>();
  std::optional<std::string> folder;
  for (const std::string& arg : platform::ProgramArguments(argc, argv)) {
    if (arg == "-h" || arg == "--help") return PrintAnswer(HelpText);
    if (arg == "-V" || arg == "--version")
      return PrintAnswer(platform::VersionLine("kxconvert"));
    const auto known = std::find_if(std::begin(RunSwitches), std::end(RunSwitches),
                                    [&arg](const RunSwitch& s) { return arg == s.Name; });
    if (known != std::end(RunSwitches)) {
      (*Form1).*(known->Setting) = true;
      continue;
    }
    if (arg.empty()) return WrongCommandLine("an empty argument");
    if (arg[0] == '-') return WrongCommandLine("unknown option \"" + arg + "\"");
    if (folder) return WrongCommandLine("more than one FOLDER (\"" + arg + "\")");
    folder = arg;
  }
  // A check writes nothing: the options about writing have no meaning with it.
  if (Form1->Check && (Form1->Force || Form1->SaveEachRow))
    return WrongCommandLine(std::string("--check writes nothing and takes no ") +
                            (Form1->Force ? "--force" : "--save-each-row"));
  // The run works in the folder exactly as if started there.
  if (folder) {
    try {
      const std::string path = RunFolderOf(*folder, SourceFileName);
      if (const platform::ErrorCode err = platform::ChangeWorkingFolder(path); err != 0)
        throw IoError("ChDir", path, err);
    } catch (const std::exception& error) {
      PrintError(std::string("kxconvert: ") + error.what() +
                 ". Name the folder that holds Tarnvik2.dat, or the file itself.");
      return 1;
    }
  }
  if (const auto password = platform::GetEnv("KXCONVERT_PASSWORD")) Form1->SourcePassword = *password;
  return ShowForm1();
}

int ShowForm1() {
  // Standard output that goes away (a closed pipe) is a failed write like any other, which
  // ends the run with its batch cancelled and its marker released.
  platform::IgnoreBrokenPipe();
  // Keys typed during the run do not land in its progress and summary.
  const platform::EchoOffGuard quiet;
  try {
    return Form1->FormShow();
  } catch (const std::exception& error) {
    // All or nothing: the batch is cancelled and the line says what became of the base.
    return Form1->EndWithError(error);
  }
}
