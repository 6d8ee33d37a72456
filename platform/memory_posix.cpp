#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace platform {

void* MapRegion(std::size_t length, std::size_t alignment) {
  // Mapped with an alignment's worth to spare, then trimmed to start on a boundary, so that
  // every whole huge page of it can be one page.
  void* mapped = ::mmap(nullptr, length + alignment, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + alignment - 1) / alignment * alignment;
  if (aligned > start) ::munmap(mapped, aligned - start);
  const std::size_t tail = start + length + alignment - (aligned + length);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + length), tail);
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void UnmapRegion(void* region, std::size_t length) noexcept { ::munmap(region, length); }

}  // namespace platform
