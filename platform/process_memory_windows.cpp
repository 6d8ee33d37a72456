/*
 * Both sizes come from one query of the process's memory counters, made anew at each call; a
 * failed query becomes -1.
 */
#include "platform/process_memory.h"

#include <windows.h>
#include <psapi.h>

#include <malloc.h>

namespace platform {

namespace {

// KERNEL32's K32GetProcessMemoryInfo (psapi.h maps the name onto it): no PSAPI.dll.
bool Counters(PROCESS_MEMORY_COUNTERS& counters) {
  return ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters) != 0;
}

}  // namespace

std::int64_t ResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  return Counters(counters) ? static_cast<std::int64_t>(counters.WorkingSetSize) : -1;
}

std::int64_t PeakResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  return Counters(counters) ? static_cast<std::int64_t>(counters.PeakWorkingSetSize) : -1;
}

// Nothing is reset, and false tells the caller that the old peak still stands.
bool ResetPeakResident() { return false; }

// Asks the C run-time's heap to release its unused memory.
void GiveBackFreedMemory() { ::_heapmin(); }

}  // namespace platform
