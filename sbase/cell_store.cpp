#include "sbase/cell_store.h"

#include <algorithm>
#include <cstring>


namespace {
// Put's blocks grow to this size, their padding included: whole huge pages.
constexpr std::size_t LargestPutBlock = std::size_t{16} << 20;
}  // namespace

TCellStore::Block TCellStore::MakeBlock(std::size_t capacity) {
  const std::size_t size = capacity + CellScanPadding;
  Block block{std::unique_ptr<char, Block::Free>(static_cast<char*>(AllocateLarge(size)),
                                                 Block::Free{size}),
              capacity};
  std::memset(block.Bytes.get() + capacity, '\n', CellScanPadding);
  return block;
}

char* TCellStore::AddBlock(std::size_t capacity) {
  blocks_.push_back(MakeBlock(capacity));
  return blocks_.back().Bytes.get();
}

void TCellStore::DropBlocks(std::size_t first, std::size_t last) {
  for (std::size_t i = first; i < last; ++i) {
    const char* bytes = blocks_[i].Bytes.get();
    if (next_ >= bytes && next_ <= bytes + blocks_[i].Capacity) next_ = end_ = nullptr;
  }
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                blocks_.begin() + static_cast<std::ptrdiff_t>(last));
}

TCell TCellStore::Put(std::string_view value) {
  if (value.size() <= TCell::MaxInline) return TCell::Inline(value);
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
  return TCell(cell);
}
