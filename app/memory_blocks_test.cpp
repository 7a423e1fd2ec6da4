/*
 * Runs the real globals through reservation, setup and release, checking that a partial
 * reservation can be released and that each heap allocates inside its own range. Both tests end
 * with the block pointers null again.
 */
#include "app/memory_blocks.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryBlocks, FailedBlockLeavesEarlierOnesForRelease) {
  for (int failing : {1, 2, 3}) {
    test::FailBlockAllocation(failing);
    EXPECT_FALSE(ReserveMemory());
    // With failing at 2 the device block is set and the game block null; with 3 both are set.
    EXPECT_EQ(g_pDeviceBlock != nullptr, failing > 1);
    EXPECT_EQ(g_pGameBlock != nullptr, failing > 2);
    EXPECT_EQ(g_pSpareBlock, nullptr);
    ReleaseMemory();
    EXPECT_EQ(g_pDeviceBlock, nullptr);
    EXPECT_EQ(g_pGameBlock, nullptr);
  }
  // The setting is a global that outlives this test, so 0 lets the next one reserve all blocks.
  test::FailBlockAllocation(0);
}

TEST(MemoryBlocks, HeapsLieBackToBackInTheGameBlock) {
  ASSERT_TRUE(ReserveMemory());
  ASSERT_TRUE(SetupHeaps());
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  auto* game = static_cast<u8*>(g_pGameBlock);
  auto* m = static_cast<u8*>(g_MainHeap.Alloc(64, &info));
  auto* f = static_cast<u8*>(g_FileHeap.Alloc(64, &info));
  auto* s = static_cast<u8*>(g_SoundHeap.Alloc(64, &info));
  auto* p = static_cast<u8*>(g_SpareHeap.Alloc(64, &info));
  EXPECT_TRUE(m >= game && m < game + kMainHeapSize);
  EXPECT_TRUE(f >= game + kMainHeapSize && f < game + kMainHeapSize + kFileHeapSize);
  EXPECT_TRUE(s >= game + kMainHeapSize + kFileHeapSize && s < game + kGameBlockSize);
  EXPECT_TRUE(p >= g_pSpareBlock && p < static_cast<u8*>(g_pSpareBlock) + kSpareBlockSize);
  EXPECT_EQ(g_MainHeap.GetTotalSize(), kMainHeapSize - 128);
  ReleaseMemory();
  EXPECT_EQ(g_MainHeap.Alloc(16, &info), nullptr);
}

}  // namespace
