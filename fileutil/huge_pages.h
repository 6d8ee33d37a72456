#pragma once
// Large memory regions that the system may back with huge pages (platform/memory.h): the
// bytes of a loaded base and its cell arrays are touched once, and with 4 KB pages the faults
// of fresh memory alone cost more than reading the file.
#include <cstddef>
#include <new>

// Regions from this size on are mapped on their own and advised; smaller ones come from malloc.
// A region that is touched in part (the spare room of a growing array) costs its whole huge
// pages, so only regions large enough to make that share small are advised.
inline constexpr std::size_t HugePageThreshold = std::size_t{16} << 20;
// The size of a huge page: blocks that are filled whole are best made of whole ones.
inline constexpr std::size_t HugePageSize = std::size_t{2} << 20;

// size bytes, aligned as malloc aligns (a huge page from the threshold on); never null (throws
// std::bad_alloc).
void* AllocateLarge(std::size_t size);
void FreeLarge(void* memory, std::size_t size) noexcept;

// An allocator for arrays that may grow large (the columns of a loaded base).
template <class T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLarge(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const HugePageAllocator<U>&) const noexcept {
    return true;
  }
};
