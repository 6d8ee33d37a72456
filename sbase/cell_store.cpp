#include "sbase/cell_store.h"

#include <algorithm>
#include <cstring>


namespace {
// Put's blocks grow to this size, their padding included: whole huge pages.
constexpr std::size_t LargestPutBlock = std::size_t{16} << 20;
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
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(first),
                blocks_.begin() + static_cast<std::ptrdiff_t>(last));
}

Cell CellStore::Put(std::string_view value) {
  if (value.size() <= Cell::MaxInline) return Cell::Inline(value);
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
  return Cell(cell);
}
