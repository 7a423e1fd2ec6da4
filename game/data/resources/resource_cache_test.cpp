/*
 * Checks the resource cache by itself, with fake loaders that note each call, from queueing and
 * sorting through loading to release. Requests only fill the pending list; Process turns them into
 * loaded entries, and the tests then look at the entries and at which loader was called. The cache
 * has no destructor that unloads, so tests that load entries through the fixture end with
 * DestroyAll. The release level is global state, which is why tests that depend on it hold a
 * CReleaseLevelScope.
 */
#include "game/data/resources/resource_cache.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/data/fake_file_source.h"
#include "game/data/resources/resource_test_support.h"

namespace {

using CMergingCache = TResourceCache<::test::SFakePayload, 8, ::test::CFakeResourceLoader>;
using CUnsortedCache = TResourceCache<::test::SFakePayload, 8, ::test::CFakeResourceLoader, false>;

class ResourceCacheTest : public ::testing::Test {
 protected:
  // Merging is on; tests that need a cache without it make their own.
  std::unique_ptr<CMergingCache> cache = std::make_unique<CMergingCache>(true);
  ::test::CFakeResourceLoader& A() { return cache->GetLoaderA(); }
  ::test::CFakeResourceLoader& B() { return cache->GetLoaderB(); }
};

TEST_F(ResourceCacheTest, RequestsQueueMergeAndDrop) {
  EXPECT_EQ(cache->Request(5, 0x1, false, 7), 1u);
  // Only argument A is merged: 0x1 | 0x4 gives 0x5. Argument B stays 7, and the entry still loads
  // through loader A although this request asked for B.
  EXPECT_EQ(cache->Request(5, 0x4, true, 9), 0u) << "already pending";
  ASSERT_EQ(cache->GetPendingCount(), 1u);
  EXPECT_EQ(cache->GetPendingArgumentA(0), 0x5u) << "argument A widened";
  EXPECT_EQ(cache->GetPendingArgumentB(0), 7u);
  EXPECT_EQ(cache->GetPendingFlags(0), 0u);

  // Id 5 is already pending, so the loop adds the other seven and fills all eight places.
  for (u32 id = 0; id < 8; ++id) (void)cache->Request(id, 0, false, 0);
  EXPECT_EQ(cache->GetPendingCount(), 8u);
  // Duplicates are looked for before the full list is considered, so a pending id still answers 0.
  EXPECT_EQ(cache->Request(7, 0, false, 0), 0u);

  // With every slot pending (the list is full), a further request is
  // dropped and answered 1, as is an id past the cache.
  EXPECT_EQ(cache->Request(8, 0, false, 0), 1u);
  EXPECT_EQ(cache->Request(1000, 0, false, 0), 1u);
  EXPECT_EQ(cache->GetPendingCount(), 8u);
  ASSERT_EQ(cache->Process(nullptr), 1u);
  // All eight go through loader A, id 5 included, because its first request set the flag.
  EXPECT_EQ(A().calls.size(), 8u);
  cache->DestroyAll();
}

// Without merging, a duplicate changes nothing at all: argument, second argument and loader flag
// stay those of the first request.
TEST_F(ResourceCacheTest, KeptApartCachesKeepTheFirstArguments) {
  auto apart = std::make_unique<CUnsortedCache>(false);
  EXPECT_EQ(apart->Request(2, 0x1, true, 3), 1u);
  EXPECT_EQ(apart->Request(2, 0x6, false, 4), 0u);
  EXPECT_EQ(apart->GetPendingArgumentA(0), 0x1u);
  EXPECT_EQ(apart->GetPendingArgumentB(0), 3u);
  EXPECT_EQ(apart->GetPendingFlags(0), 1u);
}

TEST_F(ResourceCacheTest, SortIsStableAndMovesArgumentsAlong) {
  // The arguments are derived from the id, so one left behind by the sort shows up: id 6 carries
  // 60 and 600, and the odd ids 7 and 3 are flagged for loader B.
  const u32 ids[] = {6, 2, 7, 0, 3};
  for (u32 id : ids) (void)cache->Request(id, id * 10, id % 2 != 0, id * 100);
  cache->SortPending();
  const u32 sorted[] = {0, 2, 3, 6, 7};
  for (u32 i = 0; i < 5; ++i) {
    EXPECT_EQ(cache->GetPendingId(i), sorted[i]);
    EXPECT_EQ(cache->GetPendingArgumentA(i), sorted[i] * 10);
    EXPECT_EQ(cache->GetPendingArgumentB(i), sorted[i] * 100);
    EXPECT_EQ(cache->GetPendingFlags(i), sorted[i] % 2);
  }

  auto unsorted = std::make_unique<CUnsortedCache>(false);
  for (u32 id : ids) (void)unsorted->Request(id, 0, false, 0);
  // With Sorts false the body of SortPending is compiled out, so the ids keep their request order.
  unsorted->SortPending();
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(unsorted->GetPendingId(i), ids[i]) << "the rig-set cache does not sort";
}

TEST_F(ResourceCacheTest, ProcessPicksTheLoaderAndStampsTheLevel) {
  ::test::CReleaseLevelScope level(2);
  ::test::CFakeResourceLoader override;
  (void)cache->Request(1, 0xA, false, 0xB);
  (void)cache->Request(2, 0, true, 0);
  ASSERT_EQ(cache->Process(nullptr), 1u);
  EXPECT_EQ(cache->GetPendingCount(), 0u);
  ASSERT_EQ(A().calls.size(), 1u);
  EXPECT_EQ(A().calls[0].id, 1u);
  EXPECT_EQ(A().calls[0].a, 0xAu);
  EXPECT_EQ(A().calls[0].b, 0xBu);
  ASSERT_EQ(B().calls.size(), 1u);
  EXPECT_EQ(cache->GetLoaderOfEntry(1), &A());
  EXPECT_EQ(cache->GetLoaderOfEntry(2), &B());
  // Resident follows the request's loader flag: 0 for id 1 through A, 1 for id 2 through B.
  EXPECT_EQ(cache->Get(1).resident, 0);
  EXPECT_EQ(cache->Get(2).resident, 1);
  EXPECT_EQ(cache->Get(1).level, 2);
  // The fake loader stores the id as the payload's value, which shows that the payload was copied
  // into the entry.
  EXPECT_EQ(cache->Get(1).payload.value, 1u);

  // An id already loaded costs no Load; the override takes every other one.
  cache->Reset(&override);
  (void)cache->Request(1, 0, false, 0);
  (void)cache->Request(3, 0, true, 0);
  ASSERT_EQ(cache->Process(nullptr), 1u);
  EXPECT_EQ(A().calls.size(), 1u);
  EXPECT_EQ(B().calls.size(), 1u);
  ASSERT_EQ(override.calls.size(), 1u);
  EXPECT_EQ(override.calls[0].id, 3u);
  EXPECT_EQ(cache->Get(3).resident, 1) << "the flag, not the loader, decides";

  // The override lasts one batch.
  (void)cache->Request(4, 0, false, 0);
  ASSERT_EQ(cache->Process(nullptr), 1u);
  EXPECT_EQ(cache->GetLoaderOfEntry(4), &A());
  // Entry 3 still refers to the local override loader, and the fixture's cache outlives this body.
  // It has to be unloaded before that loader goes out of scope.
  cache->DestroyAll();
}

TEST_F(ResourceCacheTest, TheFirstFailureStopsWithTheRestPending) {
  A().failing = {4};
  for (u32 id : {1u, 4u, 6u}) (void)cache->Request(id, 0, false, 0);
  EXPECT_EQ(cache->Process(nullptr), 0u);
  EXPECT_TRUE(cache->IsLoaded(1));
  EXPECT_FALSE(cache->IsLoaded(4));
  EXPECT_FALSE(cache->IsLoaded(6)) << "behind the failure: not tried";
  // Id 1 is loaded but still listed, because the list is emptied only when the whole batch
  // succeeds. That is why id 4 is found at index 1.
  EXPECT_EQ(cache->GetPendingCount(), 3u);
  EXPECT_EQ(cache->GetPendingId(1), 4u);
  EXPECT_EQ(cache->GetPendingId(2), 6u);

  A().failing.clear();
  ASSERT_EQ(cache->Process(nullptr), 1u) << "a retry skips what is loaded";
  EXPECT_TRUE(cache->IsLoaded(6));
  // Ids 1 and 4 in the first run, then 4 and 6 in the retry: the failed attempt counts as a call,
  // and id 1 is not loaded again.
  EXPECT_EQ(A().calls.size(), 4u);
  cache->DestroyAll();
}

TEST_F(ResourceCacheTest, ReleaseFollowsLevelsAndTheResidentFlag) {
  struct Load {
    u32 id;
    i32 level;
    bool resident;
  };
  // At release level 3 a non-resident entry goes when its own level is 3 or more. So ids 2 and 3
  // go, id 1 stays with level 2, and ids 4 and 5 stay as residents whatever their level.
  const Load loads[] = {{1, 2, false}, {2, 3, false}, {3, 4, false}, {4, 0, true}, {5, 4, true}};
  for (const Load& l : loads) {
    ::test::CReleaseLevelScope::Set(l.level);
    (void)cache->Request(l.id, 0, l.resident, 0);
    // Processed one at a time because the level is stamped when an entry loads, not when it is
    // requested.
    ASSERT_EQ(cache->Process(nullptr), 1u);
  }
  ::test::CReleaseLevelScope level(3);
  cache->ReleaseAll();
  EXPECT_TRUE(cache->IsLoaded(1)) << "loaded under an outer level";
  EXPECT_FALSE(cache->IsLoaded(2));
  EXPECT_FALSE(cache->IsLoaded(3));
  EXPECT_TRUE(cache->IsLoaded(4)) << "resident";
  EXPECT_TRUE(cache->IsLoaded(5)) << "resident";
  EXPECT_EQ(cache->Get(2).level, kNoResourceLevel);
  EXPECT_EQ(cache->GetLoaderOfEntry(2), nullptr) << "a released entry forgets its loader";

  cache->Release(5, false);
  EXPECT_TRUE(cache->IsLoaded(5));
  // Force skips both the resident and the level test.
  cache->Release(5, true);
  EXPECT_FALSE(cache->IsLoaded(5));
  EXPECT_EQ(cache->Get(5).resident, 0);
  const size_t unloads = A().unloads.size() + B().unloads.size();
  // The empty handle ends the call early, before a loader is looked up; the entry no longer has
  // one.
  cache->Release(5, true);
  EXPECT_EQ(A().unloads.size() + B().unloads.size(), unloads) << "a second release does nothing";

  // Takes what ReleaseAll left: id 1 with its lower level and id 4, which is resident.
  cache->DestroyAll();
  EXPECT_FALSE(cache->IsLoaded(1));
  EXPECT_FALSE(cache->IsLoaded(4));
}

TEST(ResourceReleaseLevel, StaysWithinZeroToNine) {
  ::test::CReleaseLevelScope level(0);
  LowerResourceReleaseLevel();
  EXPECT_EQ(GetResourceReleaseLevel(), 0);
  // Twelve raises from 0 would reach 12; the level stops at 9.
  for (int i = 0; i < 12; ++i) RaiseResourceReleaseLevel();
  EXPECT_EQ(GetResourceReleaseLevel(), 9);
}

TEST(ResourceCacheCreation, ComesFromTheHeapAndGoesBack) {
  // Two heaps, so the cache's own block can be told apart from the memory its loaders would use.
  CTestHeap heap, loads;
  CMergingCache* cache = CreateResourceCache<CMergingCache>(&heap, true, &loads);
  ASSERT_NE(cache, nullptr);
  // Entries, pending arrays and both loaders lie inside the cache object, so one block holds
  // everything.
  EXPECT_EQ(heap.CountUsedBlocks(), 1u);
  EXPECT_EQ(cache->GetLoaderA().GetAllocator(), &loads);
  EXPECT_EQ(cache->GetLoaderB().GetAllocator(), &loads);
  EXPECT_EQ(cache->Get(7).level, kNoResourceLevel);
  // This runs the destructor and frees the block but unloads no entries; nothing was loaded here.
  DestroyResourceCache(&heap, cache);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  // A failed allocation must give null before anything is constructed.
  heap.SetFailAllocations(true);
  EXPECT_EQ(CreateResourceCache<CMergingCache>(&heap, true, &loads), nullptr);
}

}  // namespace
