#include "run_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The environment of the test process, without the variables a run sets itself.
std::vector<std::string> RunEnvironment(const RunSetup& setup) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "ODBCSYSINI" || name == "ODBCINI" || name == "APPDATA" || name == "KXCONVERT_PASSWORD")
      continue;
    env.push_back(entry);
  }
  env.push_back("ODBCSYSINI=" + setup.OdbcFolder);
  env.push_back("ODBCINI=" + setup.OdbcFolder + "/odbc.ini");
  env.push_back("APPDATA=" + setup.AppData);
  for (const std::string& extra : setup.ExtraEnv) env.push_back(extra);
  return env;
}

// Forks and executes kxconvert in the run folder with the given standard output and error.
pid_t Start(const RunSetup& setup, int out, int err) {
  std::vector<std::string> env = RunEnvironment(setup);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{KXCONVERT};
  args.insert(args.end(), setup.Args.begin(), setup.Args.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(setup.RunFolder.c_str()) != 0)
      ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

int Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

RunResult RunKxconvert(const RunSetup& setup) {
  const std::string outPath = setup.RunFolder + "/../kxconvert.stdout";
  const std::string errPath = setup.RunFolder + "/../kxconvert.stderr";
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0 || err < 0) throw std::runtime_error("cannot open the output files");
  const pid_t pid = Start(setup, out, err);
  ::close(out);
  ::close(err);
  RunResult result;
  result.ExitCode = Reap(pid);
  result.Stdout = ReadFileBytes(outPath);
  result.Stderr = ReadFileBytes(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return result;
}

KxconvertProcess::KxconvertProcess(const RunSetup& setup)
    : errPath_(setup.RunFolder + "/../kxconvert.background.stderr") {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_ = Start(setup, pipeFds[1], err);
  ::close(pipeFds[1]);
  ::close(err);
  out_ = pipeFds[0];
}

KxconvertProcess::~KxconvertProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Reap(pid_);
  }
  if (out_ >= 0) ::close(out_);
  fs::remove(errPath_);
}

bool KxconvertProcess::WaitForLine(const std::string& line) {
  for (;;) {
    for (std::size_t end; (end = seen_.find('\n', scanned_)) != std::string::npos;) {
      const bool found = seen_.compare(scanned_, end - scanned_, line) == 0;
      scanned_ = end + 1;
      if (found) return true;
    }
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, 60000) != 1) return false;
    char buffer[4096];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen_.append(buffer, static_cast<std::size_t>(n));
  }
}

void KxconvertProcess::Signal(int signal) { ::kill(pid_, signal); }

RunResult KxconvertProcess::Finish() {
  char buffer[4096];
  for (ssize_t n; (n = ::read(out_, buffer, sizeof buffer)) > 0;)
    seen_.append(buffer, static_cast<std::size_t>(n));
  RunResult result;
  result.ExitCode = Reap(pid_);
  pid_ = -1;
  result.Stdout = seen_;
  result.Stderr = ReadFileBytes(errPath_);
  return result;
}

namespace {

// Reads the terminal until its output holds text; false after a minute or at its end.
bool ReadUntil(int master, std::string& screen, const std::string& text) {
  while (screen.find(text) == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 60000) != 1) return false;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    screen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

TerminalRun RunKxconvertOnTerminal(const RunSetup& setup) {
  std::vector<std::string> env = RunEnvironment(setup);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{KXCONVERT};
  args.insert(args.end(), setup.Args.begin(), setup.Args.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    if (::chdir(setup.RunFolder.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  TerminalRun run;
  const auto type = [master](char key) { return ::write(master, &key, 1) == 1; };
  if (ReadUntil(master, run.Screen, "Creating KXBase...")) type('q');
  if (ReadUntil(master, run.Screen, "Done! Press any key...")) {
    // Still waiting a moment later: the key typed during the run was not taken for this one.
    ::usleep(300000);
    int status = 0;
    run.WaitedForKey = ::waitpid(pid, &status, WNOHANG) == 0;
    if (!run.WaitedForKey) {
      run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      ::close(master);
      return run;
    }
    type('x');
  }
  ReadUntil(master, run.Screen, "\x01never");  // the rest, up to the end of the output
  run.ExitCode = Reap(pid);
  ::close(master);
  return run;
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  return files;
}
