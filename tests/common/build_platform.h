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
