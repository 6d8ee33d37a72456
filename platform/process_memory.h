#pragma once
// This process's memory as the system counts it, for the benchmarks: what is resident now and
// the most that has been (Linux: VmRSS and VmHWM; Windows: the working set and its peak), and
// freed memory given back to the system so that the next measure starts from what is in use.
#include <cstdint>

namespace platform {

// Bytes; -1 when the system does not tell.
std::int64_t ResidentBytes();
std::int64_t PeakResidentBytes();
// Lets the peak start again from what is resident now; false where the system cannot (Windows:
// a peak is then measured in a fresh process).
bool ResetPeakResident();
// Returns freed heap memory to the system where the heap keeps it.
void GiveBackFreedMemory();

}  // namespace platform
