// Child processes on POSIX: fork, the streams and folder set up in the child, then the function
// or exec.
#include "tests/common/child_process.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <utility>

struct ChildProcess::Native {
  pid_t Pid = -1;
  std::optional<int> Status;  // set once reaped
};

namespace {

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: stream onto descriptor target; false when that fails.
bool Place(const ChildStream& stream, int target) {
  int fd = stream.Descriptor;
  if (stream.What == ChildStream::Kind::Inherited) return true;
  if (stream.What == ChildStream::Kind::File) {
    fd = target == STDIN_FILENO ? ::open(stream.Path.c_str(), O_RDONLY)
                                : ::open(stream.Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
  }
  // dup2 onto itself keeps close-on-exec; the stream must survive the exec.
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  const bool placed = ::dup2(fd, target) == target;
  if (stream.What == ChildStream::Kind::File) ::close(fd);
  return placed;
}

bool SetUp(const ChildSetup& setup) {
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

// Forks; in the child, sets it up and runs run, which ends the child itself.
template <class Run>
pid_t Fork(const ChildSetup& setup, Run&& run) {
  // Else what the test printed but not yet flushed would be printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (!SetUp(setup)) ::_exit(ChildProcess::SetupFailed);
    run();
    ::_exit(ChildProcess::SetupFailed);  // run ends the child itself; never past it
  }
  return pid;
}

}  // namespace

ChildProcess::ChildProcess() : native_(std::make_unique<Native>()) {}

ChildProcess::ChildProcess(const std::function<int()>& body, const ChildSetup& setup) : ChildProcess() {
  native_->Pid = Fork(setup, [&body] {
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

ChildProcess ChildProcess::Program(const std::vector<std::string>& argv, const ChildSetup& setup,
                                   const std::optional<std::vector<std::string>>& env) {
  if (argv.empty()) throw std::invalid_argument("no program to start");
  // Built before the fork: the child only calls what is safe after it.
  std::vector<std::string> args = argv, entries = env.value_or(std::vector<std::string>{});
  const std::vector<char*> rawArgs = Pointers(args), rawEnv = Pointers(entries);
  ChildProcess child;
  child.native_->Pid = Fork(setup, [&] {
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

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : native_(std::exchange(other.native_, nullptr)) {}

ChildProcess::~ChildProcess() {
  if (native_ && native_->Pid > 0 && !native_->Status) {
    ::kill(native_->Pid, SIGKILL);
    Wait();
  }
}

long ChildProcess::Pid() const { return native_->Pid; }

void ChildProcess::Kill() {
  if (native_->Pid > 0 && !native_->Status) ::kill(native_->Pid, SIGKILL);
}

void ChildProcess::Signal(int signal) {
  if (native_->Pid > 0 && !native_->Status) ::kill(native_->Pid, signal);
}

int ChildProcess::Wait() {
  while (!native_->Status) {
    int status = 0;
    if (::waitpid(native_->Pid, &status, 0) == native_->Pid)
      native_->Status = status;
    else if (errno != EINTR)
      throw std::runtime_error("waitpid failed");
  }
  return *native_->Status;
}

int ChildProcess::ExitCode() {
  const int status = Wait();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ChildProcess::Running() {
  if (native_->Status) return false;
  int status = 0;
  const pid_t got = ::waitpid(native_->Pid, &status, WNOHANG);
  if (got == native_->Pid) native_->Status = status;
  return got == 0;
}
