#pragma once
// Child processes of a test: a function or a program started with chosen standard streams,
// terminal and working folder; killed and reaped with the object, so that a failed assertion
// leaves no process behind. And a pipe for one-byte signals between parent and child.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Where one standard stream of a child goes: the parent's own, a descriptor, or a file (opened
// in the child: for reading as input; created or emptied as output).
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

// How a child starts. A terminal (the slave side of a pseudo-terminal) becomes the child's
// controlling terminal and all three streams, as for a program started at it; streams given as
// well take its place for those streams.
struct ChildSetup {
  // Defaults spelled out: designated initializers leave them out without a warning.
  ChildStream In = ChildStream(), Out = ChildStream(), Err = ChildStream();
  int Terminal = -1;
  std::string Folder = std::string();  // empty: the parent's working folder
};

class ChildProcess {
 public:
  // Exit codes of a child whose setup failed, or whose program could not be executed.
  static constexpr int SetupFailed = 126;
  static constexpr int ExecFailed = 127;
  // The exit code of a function that threw.
  static constexpr int BodyThrew = 99;

  // body() runs in the child; what it returns is the child's exit code.
  explicit ChildProcess(const std::function<int()>& body, const ChildSetup& setup = {}) {
    Fork(setup, [&body] {
      int code = BodyThrew;
      try {
        code = body();
      } catch (...) {
      }
      // _exit skips the stdio buffers; what the body printed must still arrive.
      std::fflush(stdout);
      std::fflush(stderr);
      ::_exit(code);
    });
  }

  // The program argv[0] with its arguments; env, when given, is its whole environment
  // ("NAME=value" entries), else it inherits the test's.
  static ChildProcess Program(const std::vector<std::string>& argv, const ChildSetup& setup = {},
                              const std::optional<std::vector<std::string>>& env = std::nullopt) {
    if (argv.empty()) throw std::invalid_argument("no program to start");
    // Built before the fork: the child only calls what is safe after it.
    std::vector<std::string> args = argv, entries = env.value_or(std::vector<std::string>{});
    const std::vector<char*> rawArgs = Pointers(args), rawEnv = Pointers(entries);
    ChildProcess child;
    child.Fork(setup, [&] {
      // As a shell starts it: a write to a pipe without reader raises SIGPIPE, which kills.
      ::signal(SIGPIPE, SIG_DFL);
      if (env)
        ::execve(rawArgs[0], rawArgs.data(), rawEnv.data());
      else
        ::execv(rawArgs[0], rawArgs.data());
      ::_exit(ExecFailed);
    });
    return child;
  }

  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), status_(other.status_) {}
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }

  pid_t Pid() const { return pid_; }
  void Signal(int signal) const {
    if (pid_ > 0 && !status_) ::kill(pid_, signal);
  }

  // Waits for the end; the wait status (as waitpid gives it).
  int Wait() {
    while (!status_) {
      int status = 0;
      if (::waitpid(pid_, &status, 0) == pid_)
        status_ = status;
      else if (errno != EINTR)
        throw std::runtime_error("waitpid failed");
    }
    return *status_;
  }

  // Waits for the end; the exit code, or 128 + the signal that ended the child (as a shell
  // shows it).
  int ExitCode() {
    const int status = Wait();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Whether the child is still running, without waiting; an ended child is reaped.
  bool Running() {
    if (status_) return false;
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == pid_) status_ = status;
    return got == 0;
  }

 private:
  ChildProcess() = default;

  static std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
  }

  // In the child: stream onto descriptor target; false when that fails.
  static bool Place(const ChildStream& stream, int target) {
    int fd = stream.Descriptor;
    if (stream.What == ChildStream::Kind::Inherited) return true;
    if (stream.What == ChildStream::Kind::File) {
      fd = target == STDIN_FILENO
               ? ::open(stream.Path.c_str(), O_RDONLY)
               : ::open(stream.Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) return false;
    }
    // dup2 onto itself keeps close-on-exec; the stream must survive the exec.
    if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
    const bool placed = ::dup2(fd, target) == target;
    if (stream.What == ChildStream::Kind::File) ::close(fd);
    return placed;
  }

  static bool SetUp(const ChildSetup& setup) {
    if (setup.Terminal >= 0) {
      if (::setsid() < 0 || ::ioctl(setup.Terminal, TIOCSCTTY, 0) != 0) return false;
      for (const int target : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (!Place(ChildStream::Fd(setup.Terminal), target)) return false;
      if (setup.Terminal > STDERR_FILENO) ::close(setup.Terminal);
    }
    return Place(setup.In, STDIN_FILENO) && Place(setup.Out, STDOUT_FILENO) &&
           Place(setup.Err, STDERR_FILENO) &&
           (setup.Folder.empty() || ::chdir(setup.Folder.c_str()) == 0);
  }

  template <class Run>
  void Fork(const ChildSetup& setup, Run&& run) {
    // Else what the test printed but not yet flushed would be printed twice.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      if (!SetUp(setup)) ::_exit(SetupFailed);
      run();
      ::_exit(SetupFailed);  // run ends the child itself; never past it
    }
  }

  pid_t pid_ = -1;
  std::optional<int> status_;  // set once reaped
};

// A pipe for one-byte signals between parent and child.
class SignalPipe {
 public:
  SignalPipe() {
    if (::pipe(fds_) != 0) throw std::runtime_error("pipe failed");
  }
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;
  ~SignalPipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void Send(char c = 'x') { (void)!::write(fds_[1], &c, 1); }
  // The next byte; 0 when none came within a minute (a child that died), so no test hangs.
  char Receive() {
    pollfd p{fds_[0], POLLIN, 0};
    char c = 0;
    if (::poll(&p, 1, 60000) == 1 && ::read(fds_[0], &c, 1) == 1) return c;
    return 0;
  }

 private:
  int fds_[2];
};
