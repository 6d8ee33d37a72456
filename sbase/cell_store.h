#pragma once
// How a base's cells are held: the bytes in a few large blocks (a loaded file's own bytes,
// and blocks for the values written since), each cell an 8-byte reference to its first byte.
// A cell's bytes end at the first CR or LF after them, which the format never lets a cell hold:
// a file's line end, or the LF that a stored value is given.
#include <cstddef>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fileutil/huge_pages.h"

// Readable bytes after the last byte of every block, so that a scan may load 64 bytes at a time.
inline constexpr std::size_t CellScanPadding = 64;

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)
// One bit per byte of the 16 from p: set where the byte is a CR or an LF.
inline unsigned LineEndMask16(const char* p) noexcept {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<std::uint16_t>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\n')))));
}
#endif

// The first CR or LF from p on; the bytes up to it are readable in steps of 16 (padding).
inline const char* FindLineEnd(const char* p) noexcept {
#if defined(__SSE2__)
  for (;; p += 16)
    if (const unsigned mask = LineEndMask16(p); mask != 0) return p + __builtin_ctz(mask);
#else
  while (*p != '\n' && *p != '\r') ++p;
  return p;
#endif
}

// The first CR or LF in [p, end), or end: for bytes without padding after them.
inline const char* FindLineEndBefore(const char* p, const char* end) noexcept {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16)
    if (const unsigned mask = LineEndMask16(p); mask != 0) return p + __builtin_ctz(mask);
#endif
  while (p != end && *p != '\r' && *p != '\n') ++p;
  return p;
}

// One bit per byte of the 64 from p: set where the byte is a CR or an LF.
inline std::uint64_t LineEndBits(const char* p) noexcept {
  std::uint64_t bits = 0;
#if defined(__SSE2__)
  for (int i = 0; i < 4; ++i)
    bits |= static_cast<std::uint64_t>(LineEndMask16(p + 16 * i)) << (16 * i);
#else
  for (int i = 0; i < 64; ++i)
    if (p[i] == '\r' || p[i] == '\n') bits |= std::uint64_t{1} << i;
#endif
  return bits;
}

// A cell: a reference to its first byte in a block, its bytes ending at the next CR or LF; or,
// for a value of at most 7 bytes written since the load, the bytes themselves, kept in the
// cell. A view of a cell is therefore valid while the cell stays where it is.
class Cell {
 public:
  // The empty cell.
  Cell() noexcept : bits_(InlineFlag) {}
  explicit Cell(const char* bytes) noexcept : bits_(reinterpret_cast<std::uintptr_t>(bytes)) {}
  // A cell holding value itself; value has at most MaxInline bytes.
  static Cell Inline(std::string_view value) noexcept {
    Cell cell;
    std::memcpy(&cell.bits_, value.data(), value.size());
    cell.bits_ |= InlineFlag | (static_cast<std::uint64_t>(value.size()) << 56);
    return cell;
  }
  static constexpr std::size_t MaxInline = 7;

  std::string_view View() const noexcept {
    if (bits_ & InlineFlag)
      return {reinterpret_cast<const char*>(&bits_), static_cast<std::size_t>((bits_ >> 56) & 7)};
    const char* bytes = reinterpret_cast<const char*>(bits_);
    return {bytes, static_cast<std::size_t>(FindLineEnd(bytes) - bytes)};
  }
  operator std::string_view() const noexcept { return View(); }
  std::string Str() const { return std::string(View()); }
  bool empty() const noexcept { return View().empty(); }

 private:
  // Set in inline cells; user-space addresses never have it (their top bits are clear).
  static constexpr std::uint64_t InlineFlag = std::uint64_t{1} << 63;
  static_assert(std::endian::native == std::endian::little, "inline bytes come first in memory");
  std::uint64_t bits_;
};

inline bool operator==(const Cell& a, std::string_view b) noexcept { return a.View() == b; }
inline bool operator==(const Cell& a, const Cell& b) noexcept { return a.View() == b.View(); }
inline std::ostream& operator<<(std::ostream& out, const Cell& cell) { return out << cell.View(); }

// One column of a category, cells by row.
using CellColumn = std::vector<Cell, HugePageAllocator<Cell>>;

// The blocks of one handle. Blocks never move, so cells stay valid while their block is kept.
class CellStore {
 public:
  CellStore() = default;
  CellStore(const CellStore&) = delete;
  CellStore& operator=(const CellStore&) = delete;
  CellStore(CellStore&&) noexcept = default;
  CellStore& operator=(CellStore&&) noexcept = default;

  // A new block for the bytes of a file: capacity bytes, then the padding.
  char* AddBlock(std::size_t capacity);
  std::size_t BlockCount() const { return blocks_.size(); }
  // Drops the blocks [first, last).
  void DropBlocks(std::size_t first, std::size_t last);

  // A cell holding value (which holds no CR or LF): in the cell itself when it is short, else
  // in a block; a value put lately (a date or a name that many rows share) reuses the bytes it
  // was given then, since no cell's bytes ever change.
  Cell Put(std::string_view value);

  // The bytes of the blocks, their padding included.
  std::size_t HeldBytes() const;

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
  // A copy of value, ended by an LF, in the current block (a new one when it is full).
  const char* Copy(std::string_view value);

  // A value put lately: where its bytes are, by a hash of them.
  struct Recent {
    const char* Bytes = nullptr;
    std::size_t Size = 0;
  };
  static constexpr std::size_t RecentSlots = 4096;

  std::vector<Block> blocks_;
  // RecentSlots entries, made with the first value that goes into a block.
  std::unique_ptr<Recent[]> recent_;
  // Where Put writes: the free part of its current block.
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t putBlockSize_ = std::size_t{64} << 10;
};
