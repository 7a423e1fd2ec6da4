/*
 * Takes the shared effect block through its life on a small heap: refused memory, creation, a
 * repeated request, the default values, and a destruction that leaves no block behind.
 */
#include "game/data/shared_effect_params.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/testing/failing_allocator.h"

namespace {

TEST(SharedEffectParams, CreatedOnceWithDefaults) {
  std::vector<u8> memory(1 << 16);
  orgl::CMemoryAllocator heap;
  heap.Initialize(memory.data(), memory.size(), 4, 4, 16);
  talv::testing::CFailingAllocator failing(&heap, 0);
  // This must run first, since an existing object would be returned without allocating.
  EXPECT_EQ(CreateSharedEffectParams(&failing), nullptr);

  CSharedEffectParams* params = CreateSharedEffectParams(&heap);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(CreateSharedEffectParams(&heap), params);
  EXPECT_EQ(heap.GetUsedSizeByTag(orgl::kAllocTagGame) >= sizeof(CSharedEffectParams), true);
  const f32 expected[12] = {0, 0, 0, 0.1f, 0, 0, 1, 1, 1, 1, 0.7f, 0.8f};
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(params->values[i], expected[i]) << i;
  // Row 31 is the table's last, so the fill reached the end.
  EXPECT_EQ(params->tableC[31].w, 1.0f);
  DestroySharedEffectParams();
  EXPECT_EQ(g_pSharedEffectParams, nullptr);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

}  // namespace
