/*
 * Runs one sequence of requests against a single arena, so each expectation depends on the offset
 * the earlier ones left.
 */
#include <gtest/gtest.h>

#include "engine/core/zlib_block_stream.h"

namespace {

TEST(ZlibBumpAlloc, HandsOutZeroedMemoryUntilTheArenaIsFull) {
  alignas(16) u8 memory[kZlibArenaSize];
  std::fill(std::begin(memory), std::end(memory), 0xCD);
  S_ZLIB_ARENA arena{memory, 0, sizeof memory};
  auto* first = static_cast<u8*>(ZlibBumpAlloc(&arena, 3, 5));
  ASSERT_EQ(first, memory);
  EXPECT_EQ(first[14], 0);
  auto* second = static_cast<u8*>(ZlibBumpAlloc(&arena, 1, 100));
  EXPECT_EQ(second, memory + 16);  // kept aligned
  EXPECT_EQ(ZlibBumpAlloc(&arena, 1, kZlibArenaSize), nullptr);
  // 65536 x 65536 wraps to 0 in 32 bits; counted in 64 it cannot fit.
  EXPECT_EQ(ZlibBumpAlloc(&arena, 0x10000, 0x10000), nullptr);
  EXPECT_EQ(ZlibBumpAlloc(&arena, 0xFFFFFFFF, 0xFFFFFFFF), nullptr);
  // 100 bytes took up 112 after rounding. This fits only if the three refused requests above left
  // the offset where it was.
  EXPECT_NE(ZlibBumpAlloc(&arena, 1, kZlibArenaSize - 16 - 112), nullptr);  // the rest, exactly
  EXPECT_EQ(ZlibBumpAlloc(&arena, 1, 1), nullptr);
}

}  // namespace
