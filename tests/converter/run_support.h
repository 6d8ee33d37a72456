#pragma once
// Runs the kxconvert program the way a user does: in a folder of its own, input from
// /dev/null, the Access driver registered through an odbcinst.ini of the test's own folder.
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "tests/common/access_driver.h"
#include "tests/common/child_process.h"
#include "tests/common/test_files.h"

// A temporary folder, removed with everything in it.
using TestFolder = TempDir;

struct RunResult {
  int ExitCode = -1;
  std::string Stdout;
  std::string Stderr;
};

// Where and how kxconvert runs: ODBCSYSINI=OdbcFolder and APPDATA=AppData, plus extra
// "NAME=value" entries (which take the place of the test's own) and command-line arguments.
// Wrapper, when given, is the command that starts kxconvert and its arguments.
struct RunSetup {
  std::string RunFolder;
  std::string OdbcFolder;
  std::string AppData;
  std::vector<std::string> ExtraEnv;
  std::vector<std::string> Args;
  std::vector<std::string> Wrapper = {};
  // Where standard output goes instead of a file that RunResult.Stdout is read from.
  std::optional<ChildStream> Out = std::nullopt;
};

// A wrapper that starts kxconvert with the folders read-only: for a test process that runs as
// root, in a mount namespace of its own with read-only bind mounts. Empty when that cannot be
// done here (no user namespaces, no mount rights); for another user the folders are made
// read-only with chmod instead, and the wrapper is a plain "env".
std::vector<std::string> ReadOnlyFoldersWrapper(const std::vector<std::string>& folders);

// The engine's temporary file of KXBase.sdb under appData, made and held with an exclusive lock
// until Release or the end of the object: a run's final save waits for it (up to half a
// minute), so a test can act on a run that is surely not yet saved, however loaded the machine.
class TempFileHold {
 public:
  explicit TempFileHold(const std::string& appData);
  TempFileHold(const TempFileHold&) = delete;
  TempFileHold& operator=(const TempFileHold&) = delete;
  ~TempFileHold() { Release(); }
  void Release();

 private:
  platform::File file_;
};

// Runs kxconvert to its end, standard input from /dev/null.
RunResult RunKxconvert(const RunSetup& setup);

// kxconvert in the background, its standard output read as it comes; killed (if still running)
// and reaped with the object. Standard error goes to a file in the run folder's parent.
class KxconvertProcess {
 public:
  explicit KxconvertProcess(const RunSetup& setup);
  KxconvertProcess(const KxconvertProcess&) = delete;
  KxconvertProcess& operator=(const KxconvertProcess&) = delete;
  ~KxconvertProcess();

  // Reads standard output until a line equals line; false at its end or after a minute.
  bool WaitForLine(const std::string& line);
  void Signal(int signal);
  // Reads the rest of the output and reaps the process.
  RunResult Finish();

 private:
  std::optional<ChildProcess> child_;
  int out_ = -1;
  std::string errPath_;
  std::string seen_;
  std::size_t scanned_ = 0;
};

// kxconvert with a pseudo-terminal as its standard input, output and error. A key is typed while
// the base is being created (its save held back until then, TempFileHold), which the run must
// discard: once "Done! Press any key..." shows, the program must still wait; then a key ends it.
// With endSignal, that signal is sent instead of the key, and the run ends by it.
struct TerminalRun {
  int ExitCode = -1;
  std::string Screen;  // everything written to the terminal (its line ends as CR LF)
  bool WaitedForKey = false;
  bool EchoDuringRun = true;  // the terminal echoed keys once "Creating KXBase..." showed
  bool EchoAfterEnd = false;  // it echoes keys again after the program's end
};
TerminalRun RunKxconvertOnTerminal(const RunSetup& setup, int endSignal = 0);

// kxconvert with a pseudo-terminal as its standard input and error and a file as its standard
// output (kxconvert > out.txt at a terminal): what the terminal showed, whether the program was
// still waiting a moment after prompt showed there, and, once a key ended it, its exit code.
struct RedirectedRun {
  int ExitCode = -1;
  std::string Screen;  // what reached the terminal (standard error)
  std::string Stdout;  // the file
  bool WaitedForKey = false;
};
RedirectedRun RunKxconvertWithOutputToAFile(const RunSetup& setup, const std::string& prompt);
// The same with standard output at the terminal too (its Stdout empty: all is in Screen).
RedirectedRun RunKxconvertAtATerminal(const RunSetup& setup, const std::string& prompt);

// Every regular file below folder, recursively.
std::vector<std::string> FilesBelow(const std::string& folder);
// Every entry below folder (files, folders, links...), recursively, each with its size for a
// file: what a run that writes nothing leaves as it found.
std::vector<std::string> EntriesBelow(const std::string& folder);
