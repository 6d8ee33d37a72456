/*
 * Process start and broken pipe handling with POSIX signals: once SIGPIPE is ignored, a write to a
 * closed pipe fails with EPIPE.
 */
#include "platform/program.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace platform {

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // With argc 0 there is no program name to skip, and the range is empty.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool SlashOptionsAreUsual() { return false; }

std::vector<std::string> MendedQuotedPaths(std::vector<std::string> args) { return args; }

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

bool IsBrokenPipe(SystemErrorCode err) { return err == EPIPE; }

void EndByBrokenPipe() {
  ::signal(SIGPIPE, SIG_DFL);
  // A blocked SIGPIPE would only stay pending after the raise, so it is unblocked first.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &pipe, nullptr);
  ::raise(SIGPIPE);
  ::_exit(128 + SIGPIPE);  // not reached: the signal's default action ends the process
}

}  // namespace platform
