#pragma once
// Large regions of memory mapped from the system on their own, for memory that is touched once
// and whole (the bytes of a loaded base): on Linux aligned to a huge page and advised to be
// backed by huge pages, whose faults cost far less than those of 4 KB pages.
#include <cstddef>

namespace platform {

// length bytes (a multiple of alignment) starting on a multiple of alignment where the system
// allows it (always at least the page size); nullptr when the address space has no room.
void* MapRegion(std::size_t length, std::size_t alignment);
// A region from MapRegion, with its length.
void UnmapRegion(void* region, std::size_t length) noexcept;

}  // namespace platform
