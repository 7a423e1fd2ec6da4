/*
 * Reserves a block of 256 MiB, checks that its first, middle and last bytes read zero and hold a
 * write, then covers a null release and a zero size.
 */
#include "platform/memory.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatformMemory, ABlockReadsZeroAndTakesWritesToItsLastByte) {
  constexpr u64 kSize = u64{256} << 20;  // pages backed only where touched
  auto* block = static_cast<u8*>(plat::ReserveBlock(kSize));
  ASSERT_NE(block, nullptr);
  for (u64 at : {u64{0}, kSize / 2, kSize - 1}) {
    EXPECT_EQ(block[at], 0u);
    block[at] = 0x5A;
    EXPECT_EQ(block[at], 0x5A);
  }
  plat::ReleaseBlock(block, kSize);
  plat::ReleaseBlock(nullptr, kSize);
  EXPECT_EQ(plat::ReserveBlock(0), nullptr);
}

}  // namespace
