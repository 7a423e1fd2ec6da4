/*
 * Walks cache 0 through its whole life, with a second creation and the first number past the array
 * on the way.
 */
#include "game/event/scene/event_model_cache.h"

#include <gtest/gtest.h>

#include "game/data/fake_file_source.h"

namespace {

TEST(EventModelCache, MadeOnceOnTheMainHeapAndFreedWhole) {
  CGameDataTestEnvironment env;
  EXPECT_EQ(GetEventModelCache(0), nullptr);
  ASSERT_TRUE(CreateEventModelCache(0));
  CModelCache* cache = GetEventModelCache(0);
  ASSERT_NE(cache, nullptr);
  ASSERT_TRUE(CreateEventModelCache(0));
  EXPECT_EQ(GetEventModelCache(0), cache);  // the one already made
  EXPECT_FALSE(CreateEventModelCache(kEventModelCacheCount));
  EXPECT_EQ(GetEventModelCache(kEventModelCacheCount), nullptr);
  EXPECT_EQ(GetEventModelCache(1), nullptr);
  DestroyEventModelCaches();
  EXPECT_EQ(GetEventModelCache(0), nullptr);
  // No used block may remain, which covers both the cache object and whatever it allocated on this
  // heap.
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u);
}

}  // namespace
