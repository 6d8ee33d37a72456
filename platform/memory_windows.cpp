#include "platform/memory.h"

#include <windows.h>

namespace platform {

// VirtualAlloc places a region on the allocation granularity (64 KB); Windows gives large pages
// only to a privileged process, so a larger alignment would buy nothing.
void* MapRegion(std::size_t length, std::size_t) {
  return ::VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapRegion(void* region, std::size_t) noexcept { ::VirtualFree(region, 0, MEM_RELEASE); }

}  // namespace platform
