#pragma once
// Child processes of a test: a program (on POSIX also a function) started with chosen standard
// streams, terminal and working folder; killed and reaped with the object, so that a failed
// assertion leaves no process behind. child_process_posix.cpp forks and execs;
// child_process_windows.cpp starts the program with CreateProcessW.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where one standard stream of a child goes: the parent's own, a descriptor of the parent (on
// Windows one of the C run-time's), or a file (opened for the child: for reading as input;
// created or emptied as output).
struct ChildStream {
  enum class Kind { Inherited, Descriptor, File };
  ChildStream() = default;  // the parent's
  static ChildStream Fd(int fd) {
    ChildStream stream;
    stream.What = Kind::Descriptor;
    stream.Descriptor = fd;
    return stream;
  }
  static ChildStream File(std::string path) {
    ChildStream stream;
    stream.What = Kind::File;
    stream.Path = std::move(path);
    return stream;
  }

  Kind What = Kind::Inherited;
  int Descriptor = -1;
  std::string Path;
};

// How a child starts. A terminal (POSIX: the slave side of a pseudo-terminal) becomes the
// child's controlling terminal and all three streams, as for a program started at it; streams
// given as well take its place for those streams.
struct ChildSetup {
  // Defaults spelled out: designated initializers leave them out without a warning.
  ChildStream In = ChildStream(), Out = ChildStream(), Err = ChildStream();
  int Terminal = -1;
  std::string Folder = std::string();  // empty: the parent's working folder
};

class ChildProcess {
 public:
  // Exit codes of a child whose setup failed (a stream or the folder), or whose program could
  // not be started.
  static constexpr int SetupFailed = 126;
  static constexpr int ExecFailed = 127;
  // The exit code of a function that threw.
  static constexpr int BodyThrew = 99;
  // The exit code of a child that Kill ended on Windows: 128 + SIGKILL, as on POSIX.
  static constexpr int Killed = 137;

  // POSIX only (a fork): body() runs in the child; what it returns is the child's exit code.
  explicit ChildProcess(const std::function<int()>& body, const ChildSetup& setup = {});

  // The program argv[0] with its arguments; env, when given, is its whole environment
  // ("NAME=value" entries, UTF-8), else it inherits the test's.
  static ChildProcess Program(const std::vector<std::string>& argv, const ChildSetup& setup = {},
                              const std::optional<std::vector<std::string>>& env = std::nullopt);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // The process id.
  long Pid() const;
  // Ends a running child at once (SIGKILL; TerminateProcess).
  void Kill();
  // POSIX only: sends signal to a running child.
  void Signal(int signal);

  // Waits for the end; on POSIX the wait status (as waitpid gives it), on Windows the exit code.
  int Wait();

  // Waits for the end; the exit code, or on POSIX 128 + the signal that ended the child (as a
  // shell shows it).
  int ExitCode();

  // Whether the child is still running, without waiting; an ended child is reaped.
  bool Running();

 private:
  ChildProcess();
  struct Native;
  std::unique_ptr<Native> native_;
};
