#include "fileutil/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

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
  // Mapped with a huge page's worth to spare, then trimmed to start on a huge-page boundary,
  // so that every whole 2 MB of it can be one page.
  const std::size_t length = RoundUp(size, HugePage);
  void* mapped = ::mmap(nullptr, length + HugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = RoundUp(start, HugePage);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const std::size_t tail = start + length + HugePage - (aligned + length);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + length), tail);
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void FreeLarge(void* memory, std::size_t size) noexcept {
  if (!memory) return;
  if (size < HugePageThreshold) {
    std::free(memory);
    return;
  }
  ::munmap(memory, RoundUp(size, HugePage));
}
