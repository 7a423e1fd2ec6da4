#include "engine/gfx/state_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace orgl;

class StateCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_block.reset(new u8[kHeapSize]);
    ASSERT_TRUE(m_heap.Initialize(m_block.get(), kHeapSize, 4, 4, 16));
  }
  static constexpr u64 kHeapSize = 1 << 20;
  std::unique_ptr<u8[]> m_block;
  CMemoryAllocator m_heap;
};

// Stands for a state object: never dereferenced, since Erase keeps objects
// and the test empties the cache by erasing.
plat::gpu::Object* Tag(u64 key) { return reinterpret_cast<plat::gpu::Object*>(static_cast<uintptr_t>(key | 1)); }

// Keys from a small range so that inserts meet existing keys and erases
// find them; the cache is emptied when full, as the contexts do.
TEST_F(StateCacheTest, RandomOperationsAgreeWithAMap) {
  for (u32 capacity : {1u, 9u, 100u, 250u}) {
    CStateCache cache;
    ASSERT_TRUE(cache.Init(&m_heap, capacity, false));
    EXPECT_EQ(cache.PoolNodes(), (capacity + 8) / 9 + 4);
    std::map<u64, int> model;
    std::mt19937_64 random(capacity);
    std::vector<S_STATE_CACHE_ENTRY> entries(capacity + 1);
    for (int step = 0; step < 20000; ++step) {
      // Spread over the whole 64-bit range.
      const u64 key = random() % (3 * capacity + 5) * 0x9E3779B97F4A7C15ull;
      const bool present = model.count(key) != 0;
      switch (random() % 3) {
        case 0:
          if (!present && cache.Count() >= cache.Capacity()) {
            const u32 n = cache.Collect(entries.data(), static_cast<u32>(entries.size()));
            for (u32 i = 0; i < n; ++i) ASSERT_TRUE(cache.Erase(entries[i].key, nullptr));
            model.clear();
          }
          ASSERT_EQ(cache.Insert({key, nullptr, Tag(key)}), model.count(key) == 0)
              << "the pool ran out or a duplicate went in";
          model[key] = 0;
          break;
        case 1: ASSERT_EQ(cache.Erase(key, nullptr), model.erase(key) == 1); break;
        default: ASSERT_EQ(cache.Find(key, nullptr), present ? Tag(key) : nullptr); break;
      }
      ASSERT_EQ(cache.Count(), model.size());
      ASSERT_TRUE(cache.CheckInvariants()) << "step " << step;
    }
    const u32 n = cache.Collect(entries.data(), static_cast<u32>(entries.size()));
    ASSERT_EQ(n, model.size());
    u32 i = 0;
    for (const auto& entry : model) EXPECT_EQ(entries[i++].key, entry.first);
    for (u32 k = 0; k < n; ++k) ASSERT_TRUE(cache.Erase(entries[k].key, nullptr));
    EXPECT_EQ(cache.FreeNodes(), cache.PoolNodes());
  }
}

TEST_F(StateCacheTest, BlendKeysWithDifferingTargetsCompareTheirExtensions) {
  // The entries point at these words, so they outlive the cache.
  const u32 a[7] = {1, 2, 3, 4, 5, 6, 7}, b[7] = {1, 2, 3, 4, 5, 6, 8};
  CStateCache cache;
  ASSERT_TRUE(cache.Init(&m_heap, 100, true));
  const u64 differ = kBlendTargetsDiffer | 0x1234;
  auto* tagA = reinterpret_cast<plat::gpu::Object*>(&cache);  // never dereferenced: Erase keeps objects
  ASSERT_TRUE(cache.Insert({differ, a, nullptr}));
  EXPECT_TRUE(cache.Insert({differ, b, nullptr}));
  EXPECT_FALSE(cache.Insert({differ, a, nullptr}));
  // Without bit 62 the extension plays no part.
  EXPECT_TRUE(cache.Insert({0x1234, a, tagA}));
  EXPECT_EQ(cache.Find(0x1234, b), tagA);
  EXPECT_FALSE(cache.Insert({0x1234, b, nullptr}));
  EXPECT_EQ(cache.Count(), 3u);
  EXPECT_TRUE(cache.Erase(differ, b));
  EXPECT_FALSE(cache.Erase(differ, b));
  EXPECT_TRUE(cache.Erase(0x1234, nullptr));
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_TRUE(cache.CheckInvariants());
}

}  // namespace
