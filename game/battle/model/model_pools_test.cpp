/*
 * Tests the pools on small counts that a few takes can exhaust, and then once at the game's
 * default sizes. The fixture gives each test freshly built pools on its own heap, while the last
 * three tests manage heap and pools themselves to check creation, failure and teardown. Those
 * compare the heap's used size before and after, so a block that is not given back shows up as a
 * difference.
 */
#include "game/battle/model/model_pools.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/effect/effect_test_support.h"
#include "tools/testing/failing_allocator.h"

namespace {

// Gives four models, three model sets and four pose buffers split 2, 1 and 1. The tests below rely
// on these exact counts when they run a pool dry.
SModelPoolSizes SmallModelPools() {
  SModelPoolSizes s;
  s.models = 4;
  s.modelSets = 3;
  s.poseBuffers[0] = 2;
  s.poseBuffers[1] = 1;
  s.poseBuffers[2] = 1;
  return s;
}

class ModelPoolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_heap.Get(), nullptr);
    ASSERT_TRUE(m_pools.Init(m_heap.Get(), SmallModelPools()));
  }

  // The heap is declared before the pools, so it is destroyed after them and is still there when
  // the pools' destructor frees its blocks.
  orgl::test::CTestHeap m_heap{u64{16} << 20};
  CModelPoolSet m_pools;
};

TEST_F(ModelPoolsTest, PoseBuffersComeFromTheSmallestPoolThatHoldsTheJoints) {
  struct Case {
    u32 joints;
    i32 pool;  // -1: none
  };
  // Tests both sides of each pool limit: 74 and 75, 128 and 129, 192 and 193.
  const Case cases[] = {{74, 0}, {1, 0}, {75, 1}, {128, 1}, {129, 2}, {192, 2}, {193, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joints);
    ModelPoolsTest::TearDown();
    // Init begins with Term, so building again gives each case untouched pools, and the active
    // count of 1 below can come only from this case's take.
    ASSERT_TRUE(m_pools.Init(m_heap.Get(), SmallModelPools()));
    EXPECT_EQ(m_pools.HasFreePoseBuffer(c.joints), c.pool >= 0);
    SPoseBuffer* b = m_pools.AcquirePoseBuffer(c.joints);
    if (c.pool < 0) {
      EXPECT_EQ(b, nullptr);
      continue;
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->capacity, CModelPoolSet::kPosePoolJoints[c.pool]);
    EXPECT_EQ(m_pools.GetActivePoseBufferCount(static_cast<u32>(c.pool)), 1u);
    m_pools.ReleasePoseBuffer(&b);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(m_pools.GetActivePoseBufferCount(static_cast<u32>(c.pool)), 0u);
  }
}

TEST_F(ModelPoolsTest, AnEmptyPosePoolDoesNotFallBackAndATakenBufferIsZeroed) {
  // Ten joints map to the smallest pool, which holds two buffers here, so these two takes empty
  // it.
  SPoseBuffer* a = m_pools.AcquirePoseBuffer(10);
  SPoseBuffer* b = m_pools.AcquirePoseBuffer(10);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(m_pools.HasFreePoseBuffer(10));
  EXPECT_EQ(m_pools.AcquirePoseBuffer(10), nullptr);  // the larger pools have buffers left
  EXPECT_TRUE(m_pools.HasFreePoseBuffer(75));
  EXPECT_EQ(m_pools.GetActivePoseBufferCount(1), 0u);

  // Scribbled on, given back, taken again: clean.
  const_cast<i16*>(a->parents)[3] = 7;
  a->working[5].parent = 9;
  // Entry 73 is the last of the 74 in this pool, though the buffer was taken for 10 joints.
  // Finding it zero later shows that the whole capacity is cleared, not just the joints asked for.
  a->stored[73].parent = 9;
  SPoseBuffer* const first = a;
  m_pools.ReleasePoseBuffer(&a);
  SPoseBuffer* again = m_pools.AcquirePoseBuffer(74);
  // b is still held, so the buffer just given back is the only free one in its pool and must be
  // the one returned.
  ASSERT_EQ(again, first);
  EXPECT_EQ(again->parents[3], 0);
  EXPECT_EQ(again->working[5].parent, 0);
  EXPECT_EQ(again->stored[73].parent, 0);
}

TEST_F(ModelPoolsTest, ModelsKeepTheirActiveListInTakeOrder) {
  CGameCharaModel* a = m_pools.AcquireModel(nullptr, nullptr, nullptr);
  CGameCharaModel* b = m_pools.AcquireModel(nullptr, nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(m_pools.IsInitialisedFromPool(a));  // no model data given
  m_pools.ReleaseModel(&a);
  EXPECT_EQ(a, nullptr);
  ASSERT_NE(m_pools.GetActiveModels(), nullptr);
  // With a gone from the front, b must become the head with no neighbours, which checks that
  // releasing the head repairs the links on both sides.
  EXPECT_EQ(&m_pools.GetActiveModels()->model, b);
  EXPECT_EQ(m_pools.GetActiveModels()->next, nullptr);
  EXPECT_EQ(m_pools.GetActiveModels()->prev, nullptr);
  EXPECT_EQ(m_pools.GetActiveModelCount(), 1u);

  std::vector<CGameCharaModel*> taken;
  while (CGameCharaModel* m = m_pools.AcquireModel(nullptr, nullptr, nullptr)) taken.push_back(m);
  // b still holds one of the four slots, so three more takes succeed before the pool gives null.
  EXPECT_EQ(taken.size(), 3u);  // four in all
  EXPECT_EQ(m_pools.GetActiveModelCount(), 4u);
}

TEST_F(ModelPoolsTest, ModelSetsAreResetAndShareTheParityWord) {
  CCharaModelSet* a = m_pools.AcquireModelSet();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->parity, m_pools.GetSharedParityWord());
  a->partCount = 5;
  // Any non-null value will do here. The pointer is only compared with null after the reset and is
  // not followed.
  a->channels[0].motionIn = reinterpret_cast<const SCharaMotion*>(a);
  CCharaModelSet* const first = a;
  m_pools.ReleaseModelSet(&a);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(m_pools.GetActiveModelSetCount(), 0u);
  CCharaModelSet* again = m_pools.AcquireModelSet();
  // Two other slots are free at this point, so this also pins the reuse order: the slot given back
  // last is taken next.
  ASSERT_EQ(again, first);
  EXPECT_EQ(again->partCount, 0u);
  EXPECT_EQ(again->channels[0].motionIn, nullptr);

  *m_pools.GetSharedParityWord() = 1;
  EXPECT_EQ(again->CurrentHalf(), 1u);
  CCharaModelSet* b = m_pools.AcquireModelSet();
  CCharaModelSet* c = m_pools.AcquireModelSet();
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(m_pools.AcquireModelSet(), nullptr);
  // b was taken after the shared word became 1, and its next half is 0 without the test writing to
  // b, so it reads the same word as the earlier set.
  EXPECT_EQ(b->NextHalf(), 0u);
}

TEST_F(ModelPoolsTest, TheUpdateWalksTakenSetsInTakeOrderLessTheSkippedOnes) {
  CCharaModelSet* sets[3] = {m_pools.AcquireModelSet(), m_pools.AcquireModelSet(), m_pools.AcquireModelSet()};
  for (CCharaModelSet* s : sets) {
    ASSERT_NE(s, nullptr);
    // Bits 0 and 1 are set, so the walks with 0x1 and 0x2 each meet this mask, while 0x4 shares no
    // bit with it.
    s->layerMask = 0x3;
    s->flags |= 1u;
    s->stateBits = 0;
  }
  auto walk = [&](u32 layerMask, bool visibleOnly) {
    std::vector<CCharaModelSet*> seen;
    ForEachUpdatableModelSet(m_pools, layerMask, visibleOnly, [&](CCharaModelSet& s) { seen.push_back(&s); });
    return seen;
  };
  EXPECT_EQ(walk(0x1, false), (std::vector<CCharaModelSet*>{sets[0], sets[1], sets[2]}));
  EXPECT_TRUE(walk(0x4, false).empty());  // no shared layer
  // One set is excluded through its state bits and another through its flags, which leaves only
  // the third and tests the two conditions apart.
  sets[0]->stateBits |= 1u << 5;
  sets[1]->flags |= 1u << 15;
  EXPECT_EQ(walk(0x2, false), std::vector<CCharaModelSet*>{sets[2]});
  sets[2]->flags &= ~1u;
  // Clearing flag bit 0 changes nothing while visibleOnly is false. The same set drops out only in
  // the walk that asks for visible sets.
  EXPECT_EQ(walk(0x2, false), std::vector<CCharaModelSet*>{sets[2]});
  EXPECT_TRUE(walk(0x2, true).empty());  // not visible
  // Sets without a body model are passed over by the recording itself.
  UpdatePooledModelSets(m_pools, nullptr, nullptr, 1.0f / 60.0f, 0x3, false, false);
  // The null sink and arena passed above are not used: without joint matrices nothing is recorded,
  // and binding returns as soon as it finds no body. The matrices therefore stay null.
  EXPECT_EQ(sets[2]->poseView.jointMatrices, nullptr);
}

TEST(ModelPoolSetTest, TheGamesPoolsAreBuiltOnceAndFreedWhole) {
  orgl::test::CTestHeap heap{u64{192} << 20};
  ASSERT_NE(heap.Get(), nullptr);
  const u64 before = heap.Used();
  ASSERT_TRUE(CreateModelPoolSet(heap.Get()));
  ASSERT_NE(g_pModelPoolSet, nullptr);
  EXPECT_TRUE(CreateModelPoolSet(heap.Get()));  // kept
  EXPECT_EQ(g_pModelPoolSet->GetPoseBufferCapacity(0), 656u);
  EXPECT_EQ(g_pModelPoolSet->GetPoseBufferCapacity(1), 72u);
  EXPECT_EQ(g_pModelPoolSet->GetPoseBufferCapacity(2), 40u);
  for (u32 i = 0; i < 768; ++i) ASSERT_NE(g_pModelPoolSet->AcquireModelSet(), nullptr);
  EXPECT_EQ(g_pModelPoolSet->AcquireModelSet(), nullptr);
  u32 models = 0;
  while (g_pModelPoolSet->AcquireModel(nullptr, nullptr, nullptr)) ++models;
  EXPECT_EQ(models, 12288u);
  // All the model sets and models are still taken here, so this also checks that destroying the
  // pools does not depend on earlier releases.
  DestroyModelPoolSet();
  EXPECT_EQ(g_pModelPoolSet, nullptr);
  EXPECT_EQ(heap.Used(), before);
}

TEST(ModelPoolSetTest, AFailedBuildLeavesNothingBehind) {
  orgl::test::CTestHeap heap{u64{4} << 20};  // far too small for the game's pools
  ASSERT_NE(heap.Get(), nullptr);
  const u64 before = heap.Used();
  EXPECT_FALSE(CreateModelPoolSet(heap.Get()));
  EXPECT_EQ(g_pModelPoolSet, nullptr);
  EXPECT_EQ(heap.Used(), before);

  // Init's partial build stays until Term.
  SModelPoolSizes sizes = SmallModelPools();
  // This pool is built last, so the models and model sets already exist when it fails. Its slots
  // need at least 1,408 bytes each for the two joint tables, so 100,000 of them need over 140 MB
  // from a 4 MiB heap.
  sizes.poseBuffers[2] = 100000;
  CModelPoolSet pools;
  EXPECT_FALSE(pools.Init(heap.Get(), sizes));
  EXPECT_NE(pools.AcquireModelSet(), nullptr);
  pools.Term();
  EXPECT_EQ(heap.Used(), before);
  pools.Term();  // twice is harmless
}

TEST(ModelPoolSetTest, EveryFailedAllocationOfTheBuildIsUndoneByTerm) {
  orgl::test::CTestHeap heap;
  ASSERT_NE(heap.Get(), nullptr);
  const u64 before = heap.Used();
  // Two pool blocks, three pose blocks and two arrays for each of 4 buffers.
  constexpr i64 kAllocations = 2 + 3 + 2 * 4;
  // The budget runs from 0 to 13. Each value below 13 stops the build at a different allocation,
  // and 13 itself lets it finish, so Term is tried after each possible stopping point.
  for (i64 budget = 0; budget <= kAllocations; ++budget) {
    SCOPED_TRACE(budget);
    talv::testing::CFailingAllocator failing(heap.Get(), budget);
    CModelPoolSet pools;
    EXPECT_EQ(pools.Init(&failing, SmallModelPools()), budget == kAllocations);
    pools.Term();
    EXPECT_EQ(heap.Used(), before);
  }
}

}  // namespace
