#include "sbase/cell_store.h"

#include <algorithm>
#include <cstring>


namespace {
// Put's blocks grow to this size, their padding included: whole huge pages.
constexpr std::size_t LargestPutBlock = std::size_t{16} << 20;

// The slot of a value of more than Cell::MaxInline bytes among `slots` (a power of two): its
// first and last 8 bytes and its length, mixed. Values that differ only in between share a slot,
// and the bytes are compared anyway.
std::size_t RecentSlot(std::string_view value, std::size_t slots) {
  std::uint64_t first = 0, last = 0;
  std::memcpy(&first, value.data(), 8);
  std::memcpy(&last, value.data() + value.size() - 8, 8);
  const std::uint64_t mixed =
      (first * 0x9E3779B97F4A7C15u) ^ ((last + value.size()) * 0xC2B2AE3D27D4EB4Fu);
  return static_cast<std::size_t>((mixed * 0x9E3779B97F4A7C15u) >> 32) & (slots - 1);
}
}  // namespace

CellStore::Block CellStore::MakeBlock(std::size_t capacity) {
  const std::size_t size = capacity + CellScanPadding;
  Block block{std::unique_ptr<char, Block::Free>(static_cast<char*>(AllocateLarge(size)),
                                                 Block::Free{size}),
              capacity};
  std::memset(block.Bytes.get() + capacity, '\n', CellScanPadding);
  return block;
}

char* CellStore::AddBlock(std::size_t capacity) {
  blocks_.push_back(MakeBlock(capacity));
  return blocks_.back().Bytes.get();
}

void CellStore::DropBlocks(std::size_t first, std::size_t last) {
  for (std::size_t i = first; i < last; ++i) {
    const char* bytes = blocks_[i].Bytes.get();
    if (next_ >= bytes && next_ <= bytes + blocks_[i].Capacity) next_ = end_ = nullptr;
  }
  // Some of the values put lately may have been in them.
  recent_.reset();
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                blocks_.begin() + static_cast<std::ptrdiff_t>(last));
}

Cell CellStore::Put(std::string_view value) {
  static_assert(Cell::MaxInline < 8, "a value in a block has 8 bytes to hash at each end");
  if (value.size() <= Cell::MaxInline) return Cell::Inline(value);
  if (!recent_) recent_ = std::make_unique<Recent[]>(RecentSlots);
  Recent& recent = recent_[RecentSlot(value, RecentSlots)];
  if (recent.Size == value.size() && std::memcmp(recent.Bytes, value.data(), value.size()) == 0)
    return Cell(recent.Bytes);
  const char* bytes = Copy(value);
  recent = {bytes, value.size()};
  return Cell(bytes);
}

const char* CellStore::Copy(std::string_view value) {
  if (static_cast<std::size_t>(end_ - next_) < value.size() + 1) {
    const std::size_t capacity = std::max(putBlockSize_ - CellScanPadding, value.size() + 1);
    putBlockSize_ = std::min(putBlockSize_ * 2, LargestPutBlock);
    next_ = AddBlock(capacity);
    end_ = next_ + capacity;
  }
  char* cell = next_;
  std::memcpy(cell, value.data(), value.size());
  cell[value.size()] = '\n';
  next_ += value.size() + 1;
  return cell;
}

std::size_t CellStore::HeldBytes() const {
  std::size_t total = 0;
  for (const Block& block : blocks_) total += block.Capacity + CellScanPadding;
  return total;
}
