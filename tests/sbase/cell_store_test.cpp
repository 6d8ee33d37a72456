// The cell store: values kept whole and apart, whatever their bytes share; a value put again
// reuses the bytes it was given, so repeated values do not grow the store; a drop of the blocks
// forgets them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sbase/cell_store.h"

namespace {

TEST(CellStoreTest, ValuesPutAgainReuseTheirBytes) {
  CellStore store;
  const Cell first = store.Put("01.02.2024 9:05:03");
  const std::size_t held = store.HeldBytes();
  for (int i = 0; i < 100000; ++i) {
    const Cell again = store.Put("01.02.2024 9:05:03");
    ASSERT_EQ(again.View().data(), first.View().data());
  }
  // 1.9 MB of copies would have needed blocks of their own.
  EXPECT_EQ(store.HeldBytes(), held);
  // Short values live in the cell itself and take no block at all.
  EXPECT_EQ(store.Put("1234567").View(), "1234567");
  EXPECT_EQ(store.HeldBytes(), held);
}

TEST(CellStoreTest, EveryValueStaysItsOwn) {
  // Values alike at both ends and in length, values that differ in one byte, a value that is a
  // prefix of another, empty and short ones, long ones: put in turns, many times over.
  std::vector<std::string> values = {"", "a", "1234567", "12345678", "123456789", "12345678 ",
                                     std::string(100000, 'x'), std::string(99999, 'x')};
  for (int i = 0; i < 3000; ++i) {
    values.push_back("Ivanov " + std::to_string(i) + " Petrovich");
    values.push_back("AAAAAAAA" + std::to_string(i % 97) + "ZZZZZZZZ");
  }
  CellStore store;
  std::vector<Cell> cells;
  for (int round = 0; round < 3; ++round)
    for (const std::string& value : values) cells.push_back(store.Put(value));
  for (std::size_t i = 0; i < cells.size(); ++i)
    ASSERT_EQ(cells[i].View(), values[i % values.size()]) << i;
}

TEST(CellStoreTest, DroppedBlocksAreNotReused) {
  CellStore store;
  // Away from the block's start, where freed memory mostly keeps its bytes: reused, they would
  // still compare equal.
  EXPECT_EQ(store.Put("a first value, the block's first bytes").View(),
            "a first value, the block's first bytes");
  EXPECT_EQ(store.Put("a value in a block").View(), "a value in a block");
  store.DropBlocks(0, store.BlockCount());
  EXPECT_EQ(store.HeldBytes(), 0u);
  // The bytes put before went with their block: the value is copied anew.
  const Cell again = store.Put("a value in a block");
  EXPECT_GT(store.HeldBytes(), 0u);
  EXPECT_EQ(again.View(), "a value in a block");
}

}  // namespace
