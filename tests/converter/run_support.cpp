#include "run_support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <stdexcept>

#include "platform/file.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The environment of the test process, without the variables a run sets itself.
std::vector<std::string> RunEnvironment(const RunSetup& setup) {
  std::vector<std::string> env;
  const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = nameOf(entry);
    if (name == "ODBCSYSINI" || name == "ODBCINI" || name == "APPDATA" || name == "KXCONVERT_PASSWORD")
      continue;
    if (std::any_of(setup.ExtraEnv.begin(), setup.ExtraEnv.end(),
                    [&](const std::string& extra) { return nameOf(extra) == name; }))
      continue;
    env.push_back(entry);
  }
  env.push_back("ODBCSYSINI=" + setup.OdbcFolder);
  env.push_back("ODBCINI=" + setup.OdbcFolder + "/odbc.ini");
  env.push_back("APPDATA=" + setup.AppData);
  for (const std::string& extra : setup.ExtraEnv) env.push_back(extra);
  return env;
}

// Starts kxconvert in the run folder with its environment; streams the caller's.
ChildProcess Start(const RunSetup& setup, ChildSetup streams) {
  std::vector<std::string> args = setup.Wrapper;
  args.push_back(KXCONVERT);
  args.insert(args.end(), setup.Args.begin(), setup.Args.end());
  streams.Folder = setup.RunFolder;
  return ChildProcess::Program(args, streams, RunEnvironment(setup));
}

}  // namespace

TempFileHold::TempFileHold(const std::string& appData) {
  const std::string folder = appData + "/Ubrel/SBASE";
  fs::create_directories(folder);
  // As a save holds it: others may read it, and its lock is taken.
  file_ = platform::File::Open(folder + "/KXBase.sdb_TEMP", platform::File::Mode::HoldAlways,
                               platform::File::Share::Read, 0644);
  if (!file_.Valid() || file_.TryLock(platform::LockKind::Exclusive) != platform::LockResult::Locked) {
    Release();
    throw std::runtime_error("cannot hold the temporary file in " + folder);
  }
}

void TempFileHold::Release() { file_.Reset(); }

RunResult RunKxconvert(const RunSetup& setup) {
  const std::string outPath = setup.RunFolder + "/../kxconvert.stdout";
  const std::string errPath = setup.RunFolder + "/../kxconvert.stderr";
  ChildProcess run = Start(setup, {.In = ChildStream::File("/dev/null"),
                                   .Out = setup.Out.value_or(ChildStream::File(outPath)),
                                   .Err = ChildStream::File(errPath)});
  RunResult result;
  result.ExitCode = run.ExitCode();
  if (!setup.Out) result.Stdout = ReadFileBytes(outPath);
  result.Stderr = ReadFileBytes(errPath);
  fs::remove(outPath);
  fs::remove(errPath);
  return result;
}

KxconvertProcess::KxconvertProcess(const RunSetup& setup)
    : errPath_(setup.RunFolder + "/../kxconvert.background.stderr") {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  out_ = pipeFds[0];
  try {
    child_.emplace(Start(setup, {.In = ChildStream::File("/dev/null"),
                                 .Out = ChildStream::Fd(pipeFds[1]),
                                 .Err = ChildStream::File(errPath_)}));
  } catch (...) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    throw;
  }
  ::close(pipeFds[1]);
}

namespace {

// Appends what fd gives next to text; false after a minute without output or at its end.
bool ReadMore(int fd, std::string& text) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 60000) != 1) return false;
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  text.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

KxconvertProcess::~KxconvertProcess() {
  child_.reset();  // killed and reaped before its output pipe closes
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
    if (!ReadMore(out_, seen_)) return false;
  }
}

void KxconvertProcess::Signal(int signal) { child_->Signal(signal); }

RunResult KxconvertProcess::Finish() {
  char buffer[4096];
  for (ssize_t n; (n = ::read(out_, buffer, sizeof buffer)) > 0;)
    seen_.append(buffer, static_cast<std::size_t>(n));
  RunResult result;
  result.ExitCode = child_->ExitCode();
  result.Stdout = seen_;
  result.Stderr = ReadFileBytes(errPath_);
  return result;
}

namespace {

// Reads the terminal until its output holds text; false after a minute or at its end.
bool ReadUntil(int master, std::string& screen, const std::string& text) {
  while (screen.find(text) == std::string::npos) {
    if (!ReadMore(master, screen)) return false;
  }
  return true;
}

// Whether the terminal echoes typed keys, asked through a descriptor of the test's own.
bool TerminalEchoes(const std::string& slaveName) {
  const int fd = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + slaveName);
  termios mode{};
  const bool read = ::tcgetattr(fd, &mode) == 0;
  ::close(fd);
  if (!read) throw std::runtime_error("tcgetattr failed on " + slaveName);
  return (mode.c_lflag & ECHO) != 0;
}

}  // namespace

TerminalRun RunKxconvertOnTerminal(const RunSetup& setup, int endSignal) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  const std::string slaveName = ::ttyname(slave);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);  // the program gets the terminal's other side only
  // The run cannot reach its final wait before the key is typed.
  TempFileHold hold(setup.AppData);
  std::optional<ChildProcess> child;
  try {
    child.emplace(Start(setup, {.Terminal = slave}));
  } catch (...) {
    ::close(master);
    ::close(slave);
    throw;
  }
  // Only the program holds the terminal now: its end is the end of the master's output.
  ::close(slave);
  TerminalRun run;
  const auto type = [master](char key) { return ::write(master, &key, 1) == 1; };
  const auto end = [&] {
    ReadUntil(master, run.Screen, "\x01never");  // the rest, up to the end of the output
    run.ExitCode = child->ExitCode();
    run.EchoAfterEnd = TerminalEchoes(slaveName);
    ::close(master);
    return run;
  };
  if (ReadUntil(master, run.Screen, "Creating KXBase...")) {
    run.EchoDuringRun = TerminalEchoes(slaveName);
    if (endSignal != 0) {
      child->Signal(endSignal);
      hold.Release();
      return end();
    }
    type('q');
  }
  hold.Release();
  if (ReadUntil(master, run.Screen, "Done! Press any key...")) {
    // Still waiting a moment later: the key typed during the run was not taken for this one.
    ::usleep(300000);
    run.WaitedForKey = child->Running();
    if (!run.WaitedForKey) return end();
    type('x');
  }
  return end();
}

namespace {

// kxconvert at a terminal, its standard output there too or in a file, until prompt shows.
RedirectedRun RunKxconvertUntilPrompt(const RunSetup& setup, const std::string& prompt, bool outputToAFile) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty failed");
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  const std::string outPath = setup.RunFolder + "/../kxconvert.redirected";
  std::optional<ChildProcess> child;
  try {
    child.emplace(outputToAFile ? Start(setup, {.Out = ChildStream::File(outPath), .Terminal = slave})
                                : Start(setup, {.Terminal = slave}));
  } catch (...) {
    ::close(master);
    ::close(slave);
    throw;
  }
  ::close(slave);
  RedirectedRun run;
  if (ReadUntil(master, run.Screen, prompt)) {
    ::usleep(300000);
    run.WaitedForKey = child->Running();
    const char key = 'x';
    if (run.WaitedForKey && ::write(master, &key, 1) != 1) child->Signal(SIGKILL);
  }
  ReadUntil(master, run.Screen, "\x01never");
  run.ExitCode = child->ExitCode();
  ::close(master);
  if (outputToAFile) {
    run.Stdout = ReadFileBytes(outPath);
    fs::remove(outPath);
  }
  return run;
}

}  // namespace

RedirectedRun RunKxconvertWithOutputToAFile(const RunSetup& setup, const std::string& prompt) {
  return RunKxconvertUntilPrompt(setup, prompt, true);
}

RedirectedRun RunKxconvertAtATerminal(const RunSetup& setup, const std::string& prompt) {
  return RunKxconvertUntilPrompt(setup, prompt, false);
}

std::vector<std::string> ReadOnlyFoldersWrapper(const std::vector<std::string>& folders) {
  if (::geteuid() != 0) {
    for (const std::string& folder : folders)
      fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    return {"/usr/bin/env"};
  }
  // mount --bind F F, then remount it read-only, for each folder; then the program.
  std::string script;
  for (std::size_t i = 1; i <= folders.size(); ++i) {
    const std::string f = "\"$" + std::to_string(i) + "\"";
    script += "mount --bind " + f + " " + f + " && mount -o remount,ro,bind " + f + " " + f + " && ";
  }
  // The working folder found again by its path: the one held from before is not the mount.
  script += "shift " + std::to_string(folders.size()) + " && cd \"$PWD\" && exec \"$@\"";
  std::vector<std::string> wrapper{"/usr/bin/unshare", "--mount", "--propagation", "private",
                                   "/bin/sh", "-c", script, "sh"};
  wrapper.insert(wrapper.end(), folders.begin(), folders.end());
  // Whether this machine lets it happen: the same with a program that only succeeds.
  std::vector<std::string> probe = wrapper;
  probe.push_back("/bin/true");
  if (!fs::exists(wrapper[0]) ||
      ChildProcess::Program(probe, {.In = ChildStream::File("/dev/null"),
                                    .Out = ChildStream::File("/dev/null"),
                                    .Err = ChildStream::File("/dev/null")})
              .ExitCode() != 0)
    return {};
  return wrapper;
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  return files;
}

std::vector<std::string> EntriesBelow(const std::string& folder) {
  std::vector<std::string> entries;
  if (!fs::exists(folder)) return entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string line = entry.path().string();
    if (entry.is_symlink()) line += " (link)";
    else if (entry.is_directory()) line += "/";
    else line.append(" ").append(std::to_string(entry.file_size()));
    entries.push_back(line);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}
