/*
 * Reads the sizes from the text of /proc/self/status, opened afresh at each call, and resets the
 * peak through /proc/self/clear_refs.
 */
#include "platform/process_memory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace platform {

namespace {

// A "kB" line of /proc/self/status, in bytes.
std::int64_t StatusBytes(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key)) * 1024;
  return -1;
}

}  // namespace

std::int64_t ResidentBytes() { return StatusBytes("VmRSS:"); }

std::int64_t PeakResidentBytes() { return StatusBytes("VmHWM:"); }

bool ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  // Flushed here so that a refused write shows in the stream's state before it is tested.
  clear.flush();
  return static_cast<bool>(clear);
}

void GiveBackFreedMemory() { ::malloc_trim(0); }

}  // namespace platform
