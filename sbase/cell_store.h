#pragma once
// How a base's cells are held: the bytes in a few large blocks (a loaded file's own bytes,
// and blocks for the values written since), each cell an 8-byte reference to its first byte.
// A cell's bytes end at the first CR or LF after them, which the format never lets a cell hold:
// a file's line end, or the LF that a stored value is given.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fileutil/huge_pages.h"

// Readable bytes after the last byte of every block, so that a scan may load 16 bytes at a time.
inline constexpr std::size_t CellScanPadding = 32;

// The first CR or LF from p on; the bytes up to it are readable in steps of 16 (padding).
const char* FindLineEnd(const char* p) noexcept;

class TCell {
 public:
  TCell() noexcept;
  explicit TCell(const char* bytes) noexcept : bytes_(bytes) {}

  std::string_view View() const noexcept {
    return {bytes_, static_cast<std::size_t>(FindLineEnd(bytes_) - bytes_)};
  }
  operator std::string_view() const noexcept { return View(); }
  std::string Str() const { return std::string(View()); }
  bool empty() const noexcept { return *bytes_ == '\n' || *bytes_ == '\r'; }

 private:
  const char* bytes_;
};

inline bool operator==(const TCell& a, std::string_view b) noexcept { return a.View() == b; }
inline bool operator==(const TCell& a, const TCell& b) noexcept { return a.View() == b.View(); }
inline std::ostream& operator<<(std::ostream& out, const TCell& cell) { return out << cell.View(); }

// One column of a category, cells by row.
using TCellColumn = std::vector<TCell, HugePageAllocator<TCell>>;

// The blocks of one handle. Blocks never move, so cells stay valid while their block is kept.
class TCellStore {
 public:
  TCellStore() = default;
  TCellStore(const TCellStore&) = delete;
  TCellStore& operator=(const TCellStore&) = delete;
  TCellStore(TCellStore&&) noexcept = default;
  TCellStore& operator=(TCellStore&&) noexcept = default;

  // A new block for the bytes of a file: capacity bytes, then the padding.
  char* AddBlock(std::size_t capacity);
  // The last block, grown to capacity bytes with its content kept (while no cell points into it).
  char* GrowLastBlock(std::size_t used, std::size_t capacity);
  std::size_t BlockCount() const { return blocks_.size(); }
  // Drops the blocks [first, last).
  void DropBlocks(std::size_t first, std::size_t last);

  // A cell holding a copy of value (which holds no CR or LF).
  TCell Put(std::string_view value);

 private:
  struct Block {
    struct Free {
      std::size_t Size;
      void operator()(char* p) const noexcept { FreeLarge(p, Size); }
    };
    std::unique_ptr<char, Free> Bytes;
    std::size_t Capacity = 0;
  };
  Block MakeBlock(std::size_t capacity);

  std::vector<Block> blocks_;
  // Where Put writes: the free part of its current block.
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t putBlockSize_ = std::size_t{64} << 10;
};
