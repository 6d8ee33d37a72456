#include "fileutil/huge_pages.h"

#include <cstdlib>

#include "platform/memory.h"

namespace {

constexpr std::size_t HugePage = HugePageSize;

std::size_t RoundUp(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

void* AllocateLarge(std::size_t size) {
  if (size < HugePageThreshold) {
    // Plain malloc: an aligned allocation costs about twice its size in bookkeeping, which the
    // thousands of one-cell columns of a wide category would pay each.
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (!memory) throw std::bad_alloc();
    return memory;
  }
  void* region = platform::MapRegion(RoundUp(size, HugePage), HugePage);
  if (!region) throw std::bad_alloc();
  return region;
}

void FreeLarge(void* memory, std::size_t size) noexcept {
  if (!memory) return;
  if (size < HugePageThreshold) {
    std::free(memory);
    return;
  }
  platform::UnmapRegion(memory, RoundUp(size, HugePage));
}
