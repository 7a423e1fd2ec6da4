/*
 * Checks the stream pools on small class tables and then on the map's own tables. The tests follow
 * slots through acquire and release, through a device loss with its restore, and through stream
 * creations that are made to fail. Pools register themselves in lists shared by the whole program,
 * so the fixture terminates each one after a test to leave those lists empty for the next.
 */
#include "game/render/warmap/map_stream_pool.h"

#include <gtest/gtest.h>

#include "engine/gfx/gfx_test_support.h"

namespace {

class MapStreamPoolTest : public talv::testing::GfxTest {
 protected:
  // Terminate does nothing on a pool that is not initialised, so this one list serves each test,
  // whichever pools it set up.
  void ReleaseObjects() override {
    pool.Terminate();
    other.Terminate();
    index.Terminate();
    TerminateLodVertexPool();
    TerminateGroundPools();
  }
  CVertexStreamPool pool, other;
  CIndexStreamPool index;
};

// Classes 0 to 3 hold 2, 3, 0 and 1 streams. The calls below use up all six, moving on to a larger
// class whenever the fitting one is full or has no streams.
TEST_F(MapStreamPoolTest, AcquireSkipsSmallAndFullClasses) {
  const SStreamPoolClass classes[] = {{100, 2}, {200, 3}, {400, 0}, {800, 1}};
  EXPECT_EQ(pool.Initialize(classes, 4), 1);
  EXPECT_EQ(pool.StreamAt(1, 0)->GetSize(), 200u);
  // Too big for class 0.
  orgl::CDX11VertexStream* a = pool.Acquire(150, 0);
  EXPECT_EQ(a, pool.StreamAt(1, 0));
  EXPECT_EQ(pool.Acquire(100, 0), pool.StreamAt(0, 0));
  EXPECT_EQ(pool.Acquire(100, 0), pool.StreamAt(0, 1));
  // Class 0 full: the next larger one serves.
  EXPECT_EQ(pool.Acquire(100, 0), pool.StreamAt(1, 1));
  EXPECT_EQ(pool.Acquire(100, 1), pool.StreamAt(1, 2));
  // Class 2 holds no streams; class 3 is the last.
  EXPECT_EQ(pool.Acquire(300, 0), pool.StreamAt(3, 0));
  // Even a single byte finds nothing now, because each class is fully taken.
  EXPECT_EQ(pool.Acquire(1, 0), nullptr);
  EXPECT_EQ(pool.HighWater(1), 3u);
  // A stream searched for from a later class is not found there.
  pool.Release(pool.StreamAt(0, 1), 1);
  EXPECT_EQ(pool.InUse(0), 2u);
  pool.Release(pool.StreamAt(0, 1), 0);
  EXPECT_EQ(pool.InUse(0), 1u);
  // The high-water mark keeps the peak of 2 although only one stream is still out.
  EXPECT_EQ(pool.HighWater(0), 2u);
}

// After eight acquires next has wrapped to 0. The releases then move it to 6, 3, 7 and, with the
// repeated release of slot 5, back to 6, so the order of later acquires depends on the last
// release and not on the lowest free slot.
TEST_F(MapStreamPoolTest, SearchStartsAfterTheLastSlotTouched) {
  const SStreamPoolClass classes[] = {{64, 8}};
  ASSERT_EQ(pool.Initialize(classes, 1), 1);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(pool.Acquire(64, 0), pool.StreamAt(0, i));
  pool.Release(pool.StreamAt(0, 5), 0);
  pool.Release(pool.StreamAt(0, 2), 0);
  pool.Release(pool.StreamAt(0, 6), 0);
  pool.Release(pool.StreamAt(0, 5), 0);  // next = 6
  EXPECT_EQ(pool.Acquire(64, 0), pool.StreamAt(0, 6));
  EXPECT_EQ(pool.Acquire(64, 0), pool.StreamAt(0, 2));  // wraps past 7, 0, 1
  EXPECT_EQ(pool.Acquire(64, 0), pool.StreamAt(0, 5));
  // Slots 6, 2 and 5 were the only free ones, so a full round finds nothing.
  EXPECT_EQ(pool.Acquire(64, 0), nullptr);
}

TEST_F(MapStreamPoolTest, DeviceLossRecreatesStreamsAndKeepsInUseBits) {
  const SStreamPoolClass classes[] = {{32, 2}};
  ASSERT_EQ(pool.Initialize(classes, 1), 1);
  ASSERT_EQ(other.Initialize(classes, 1), 1);
  const SStreamPoolClass indexClasses[] = {{24, 1}};
  ASSERT_EQ(index.Initialize(indexClasses, 1), 1);
  EXPECT_NE(index.Acquire(24, 0), nullptr);
  // The index pool is not counted here, as each stream kind keeps its own registry.
  EXPECT_EQ(CVertexStreamPool::Registry().size(), 2u);
  EXPECT_EQ(CIndexStreamPool::Registry().size(), 1u);
  EXPECT_NE(pool.Acquire(32, 0), nullptr);
  InvalidateAllVertexStreamPools();
  InvalidateAllIndexStreamPools();
  EXPECT_EQ(pool.StreamAt(0, 0), nullptr);
  EXPECT_EQ(other.StreamAt(0, 1), nullptr);
  EXPECT_EQ(index.StreamAt(0, 0), nullptr);
  ResetAllVertexStreamPools();
  ResetAllIndexStreamPools();
  ASSERT_NE(pool.StreamAt(0, 0), nullptr);
  EXPECT_EQ(pool.InUse(0), 1u);
  // Slot 0 still counts as taken after the restore, although its old stream is gone, so the free
  // slot 1 is handed out.
  EXPECT_EQ(pool.Acquire(32, 0), pool.StreamAt(0, 1));
  other.Terminate();
  EXPECT_EQ(CVertexStreamPool::Registry().size(), 1u);
  pool.Terminate();
  EXPECT_TRUE(CVertexStreamPool::Registry().empty());
  EXPECT_EQ(CVertexStreamPool::Registry().capacity(), 0u);
  // Never initialised: nothing to do.
  CVertexStreamPool idle;
  idle.Terminate();
  EXPECT_FALSE(idle.IsInitialized());
}

TEST_F(MapStreamPoolTest, StreamsTheDeviceCannotMakeFailTheSetUpAndTheRestore) {
  const SStreamPoolClass classes[] = {{32, 2}, {64, 1}};
  const u32 live = plat::test::LiveGpuObjects();
  i32 initialised = 0;
  talv::testing::ForEachFailedGpuCreation(
      [&] {
        // Initialize asserts that the pool is not yet set up, so whatever an earlier pass left is
        // torn down first.
        pool.Terminate();
        initialised = pool.Initialize(classes, 2);
      },
      [&](u64 k) {
        EXPECT_EQ(initialised, 0) << k;
        EXPECT_FALSE(pool.IsInitialized()) << k;
        EXPECT_TRUE(CVertexStreamPool::Registry().empty()) << k;
        EXPECT_EQ(plat::test::LiveGpuObjects(), live) << k;
      });
  pool.Terminate();
  ASSERT_EQ(pool.Initialize(classes, 2), 1);
  // Takes one slot so that the failed restores below have an in-use bit to preserve.
  ASSERT_NE(pool.Acquire(32, 0), nullptr);
  i32 restored = 0;
  talv::testing::ForEachFailedGpuCreation(
      [&] {
        // A restore fills empty slots by overwriting their pointers, so each pass drops the
        // streams before asking for new ones.
        InvalidateAllVertexStreamPools();
        restored = ResetAllVertexStreamPools();
      },
      [&](u64 k) {
        EXPECT_EQ(restored, kMapRenderFailure) << k;
        for (u32 c = 0; c < 2; ++c)
          for (u32 slot = 0; slot < classes[c].count; ++slot) EXPECT_EQ(pool.StreamAt(c, slot), nullptr) << k;
        EXPECT_EQ(pool.InUse(0), 1u) << k;  // the holder's bit outlives the loss
        EXPECT_EQ(plat::test::LiveGpuObjects(), live) << k;
      });
  EXPECT_EQ(ResetAllVertexStreamPools(), 0);
  EXPECT_NE(pool.StreamAt(1, 0), nullptr);
}

TEST_F(MapStreamPoolTest, TheMapsPoolsSetUpAndTearDown) {
  SetupGroundPools();
  SetupLodVertexPool();
  EXPECT_EQ(g_groundVertexPool.ClassCount(), 3u);
  // The middle ground class has 160 streams of 4 * 1024 * 16 = 65536 bytes, so 159 is its last
  // slot.
  EXPECT_EQ(g_groundVertexPool.StreamAt(1, 159)->GetSize(), 65536u);
  EXPECT_EQ(g_groundIndexPool.StreamAt(0, 159)->m_byteSize, 12288u);
  // Level 1 blocks fit the level-1 class exactly; level 0 and 5 hold none.
  EXPECT_EQ(g_lodVertexPool.Acquire(14280, 0), g_lodVertexPool.StreamAt(4, 0));
  // One byte more passes over the 14280 class. The 48840 class would fit, but its count is 0, so
  // nothing is left to hand out.
  EXPECT_EQ(g_lodVertexPool.Acquire(14281, 0), nullptr);
  TerminateLodVertexPool();
  TerminateGroundPools();
  EXPECT_TRUE(CVertexStreamPool::Registry().empty());
  EXPECT_TRUE(CIndexStreamPool::Registry().empty());
}

// The table runs from level 5 to level 0, hence the index 5 - level. At level 1 a block has 16
// cells a side: 17 * 17 = 289 grid vertices plus 4 * 17 = 68 for the skirt make 357, and 357 * 40
// = 14280 bytes.
TEST(MapStreamPoolClasses, LodClassesHoldAGridAndItsSkirt) {
  for (u32 level = 0; level <= 5; ++level) {
    const u32 a = 32 >> level;
    const u32 vertices = (a + 1) * (a + 1) + 2 * ((a + 1) + (a + 1));
    EXPECT_EQ(kLodVertexClasses[5 - level].size, vertices * 40u) << level;
  }
  EXPECT_EQ(kGroundIndexClasses[0].size, 12288u);
}

}  // namespace
