#pragma once
// The platform a test program was built for, told from the compiler's own macros rather than
// from the build's settings, so that a build that names its platform wrongly is caught.
#include <string>

inline std::string CompiledPlatform() {
#if defined(_WIN32)
  std::string system = "Windows";
#elif defined(__linux__)
  std::string system = "Linux";
#else
  std::string system = "(a system the tests do not know)";
#endif
#if defined(__x86_64__)
  return system + " x86_64";
#elif defined(__i386__)
  return system + " i686";
#elif defined(__aarch64__)
  return system + " aarch64";
#else
  return system + " (a processor the tests do not know)";
#endif
}

#if defined(_WIN32)
#include <winerror.h>
#else
#include <cerrno>
#include <csignal>
#endif

// The exit code of a program that a closed output pipe ended quietly: on POSIX 128 + SIGPIPE, as
// a shell shows it; Windows has no such signal, the program ends with 1.
inline int ExitByClosedPipe() {
#if defined(_WIN32)
  return 1;
#else
  return 128 + SIGPIPE;
#endif
}

// The system's code for a write to a pipe whose reader has gone.
inline int BrokenPipeCode() {
#if defined(_WIN32)
  return ERROR_NO_DATA;
#else
  return EPIPE;
#endif
}
