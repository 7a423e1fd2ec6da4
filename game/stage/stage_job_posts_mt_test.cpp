/*
 * Runs the posts and finishes on a real job pool. One test swaps in bodies that wait for a gate
 * and over-count, which makes slot exhaustion and clamping repeatable; others run the real kernels
 * in the order 1, 2, 3 over an empty stage and over one object. The draw-list set and the group
 * refresh are tested without a pool. Blocking finishes run under a hang guard, and jobs that run
 * together are given different sets.
 */
#include "game/stage/stage_job_posts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "engine/core/test_system.h"
#include "game/stage/stage_visibility_test_support.h"
#include "tools/testing/failing_allocator.h"
#include "tools/testing/wait.h"

namespace {

// Ten seconds is the limit for a blocking call, so a job that never ends is reported instead of
// stalling the run.
constexpr std::chrono::milliseconds kPostsHangGuard{10000};

// Bodies that wait for the gate, then count past the capacity of the list
// they were handed, as a kernel that met more than it could keep does.
std::atomic<bool> g_postsGateOpen{true};
// Written on a job thread and read by the test, hence atomic; it shows which capacity the kernel
// was handed.
std::atomic<u32> g_postsSeenCapacity{0};

// Spins until the gate opens, so a job stays unfinished for as long as the test wants.
void WaitForPostsGate() {
  while (!g_postsGateOpen.load()) {
  }
}
// Reports 7 more than fit, so a list of 5 is counted as 12 and the finish has to bring it back to
// 5. No entry is written.
void OverfillGathered(void* input, void*) {
  WaitForPostsGate();
  auto* in = static_cast<StageGatherInput*>(input);
  g_postsSeenCapacity = in->listA.capacity;
  *in->listA.ownCount = in->listA.capacity + 7;
}
void OverfillCulled(void* input, void*) {
  WaitForPostsGate();
  auto* in = static_cast<StageCullInput*>(input);
  g_postsSeenCapacity = in->listB.capacity;
  *in->listB.ownCount = in->listB.capacity + 7;
}
void OverfillItems(void* input, void*) {
  WaitForPostsGate();
  auto* in = static_cast<StageDrawInput*>(input);
  g_postsSeenCapacity = in->listD.capacity;
  *in->listD.ownCount = in->listD.capacity + 7;
}

// Positions 1 to 3 line up with the job kinds; position 0 keeps the real cell-span kind, which
// these tests do not post.
constexpr StageJobKind kOverfillKinds[kStageJobKindCount] = {
    kCellSpanJobKind,
    {sizeof(StageGatherInput), 16, OverfillGathered},
    {sizeof(StageCullInput), 16, OverfillCulled},
    {sizeof(StageDrawInput), 16, OverfillItems},
};

class NullListener : public IStageJobListener {
 public:
  void OnJobDone(StageJobRecord*) override {}
};

class StageJobPostsTest : public ::testing::Test {
 protected:
  void Make(const StageJobKind (&kinds)[kStageJobKindCount]) {
    m_pool = CStageJobManager::Create(m_system.Get()->GetAllocator(), m_system.Get(), kinds);
    // A fatal assertion returns from Make alone and can leave later members null; TearDown checks
    // for that.
    ASSERT_NE(m_pool, nullptr);
    // 5, 6 and 7 differ so that a post wired to the wrong list shows up as a wrong capacity.
    m_set = CStageDrawListSet::Create(5, 6, 7, m_system.Get()->GetAllocator());
    ASSERT_NE(m_set, nullptr);
    m_secondSet = CStageDrawListSet::Create(5, 6, 7, m_system.Get()->GetAllocator());
    ASSERT_NE(m_secondSet, nullptr);
  }
  void TearDown() override {
    // The gate opens first, or a test that stopped early could leave jobs spinning while the pool
    // is destroyed. The pool goes before the sets because its jobs write to them.
    g_postsGateOpen = true;
    if (m_pool) talv::testing::CallWithHangGuard("pool destroy", [&] { m_pool->Destroy(); }, kPostsHangGuard);
    if (m_set) m_set->Destroy(m_system.Get()->GetAllocator());
    if (m_secondSet) m_secondSet->Destroy(m_system.Get()->GetAllocator());
  }

  // Jobs running at once write different sets, as the players' jobs do.
  bool Post(u32 kind, StageJobHolder* holder, CStageDrawListSet* set = nullptr) {
    if (!set) set = m_set;
    switch (kind) {
      case 1:
        return PostStageJobKind1(holder, m_pool, set, m_sources, 0, m_view, m_planes, &m_listener);
      case 2:
        return PostStageJobKind2(holder, m_pool, set, m_sources, 0, m_view, m_planes, &m_listener);
      default:
        return PostStageJobKind3(holder, m_pool, set, m_sources, &m_listener);
    }
  }
  static bool Finish(u32 kind, StageJobHolder* holder, bool wait) {
    switch (kind) {
      case 1:
        return FinishStageJobKind1(holder, wait);
      case 2:
        return FinishStageJobKind2(holder, wait);
      default:
        return FinishStageJobKind3(holder, wait);
    }
  }

  orgl::test::CTestSystem m_system;
  CStageJobManager* m_pool = nullptr;
  CStageDrawListSet* m_set = nullptr;
  CStageDrawListSet* m_secondSet = nullptr;
  StageJobSources m_sources{};
  StageViewRecord m_view{};
  StageCullingPlanes m_planes{};
  NullListener m_listener;
};

// Every kind: a post past the pool's records finds no slot and leaves its
// holder empty; a running job is not finished by a poll and keeps its
// slot; once done the kernel's over-count is clamped and the slot returns.
TEST_F(StageJobPostsTest, SlotsRunOutPollsKeepRunningJobsAndFinishesClamp) {
  Make(kOverfillKinds);
  struct Case {
    u32 kind;
    u32 capacity;
    const u32* count[kStageJobRecordsPerKind];
  };
  // sets and the count pointers are written out for two records, and the mask 0b11 below also
  // stands for two.
  static_assert(kStageJobRecordsPerKind == 2);
  CStageDrawListSet* const sets[kStageJobRecordsPerKind] = {m_set, m_secondSet};
  const Case cases[] = {{1, 5, {&m_set->Gathered().count, &m_secondSet->Gathered().count}},
                        {2, 6, {&m_set->Culled().count, &m_secondSet->Culled().count}},
                        {3, 7, {&m_set->Items().count, &m_secondSet->Items().count}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // With the gate shut the posted jobs cannot end, so both slots stay taken for the checks that
    // follow.
    g_postsGateOpen = false;
    StageJobHolder held[kStageJobRecordsPerKind] = {};
    for (u32 i = 0; i < kStageJobRecordsPerKind; ++i) ASSERT_TRUE(Post(c.kind, &held[i], sets[i]));
    StageJobHolder extra{};
    // The third post fails while taking the slot, before it resets any count, so the job already
    // running on m_set is not disturbed.
    EXPECT_FALSE(Post(c.kind, &extra));
    EXPECT_EQ(extra.slot, nullptr);
    EXPECT_EQ(m_pool->GetFreeMask(c.kind), 0);

    EXPECT_FALSE(Finish(c.kind, &held[0], false));
    EXPECT_NE(held[0].slot, nullptr);
    EXPECT_EQ(held[0].output.capacity, c.capacity);
    g_postsGateOpen = true;
    for (StageJobHolder& h : held) {
      bool finished = false;
      talv::testing::CallWithHangGuard("finish", [&] { finished = Finish(c.kind, &h, true); }, kPostsHangGuard);
      EXPECT_TRUE(finished);
      EXPECT_EQ(h.slot, nullptr);
    }
    EXPECT_EQ(g_postsSeenCapacity.load(), c.capacity);
    // The kernels reported 12, 13 and 14, which must have become 5, 6 and 7.
    for (const u32* count : c.count) EXPECT_EQ(*count, c.capacity);
    EXPECT_EQ(m_pool->GetFreeMask(c.kind), 0b11);
    // A holder that never had a job counts as finished even for a poll.
    StageJobHolder none{};
    EXPECT_TRUE(Finish(c.kind, &none, false));
  }
}

// The real kernels over a stage with nothing placed: stale counts of the
// last frame are reset and every list of the set ends empty.
TEST_F(StageJobPostsTest, RealKernelsOverAnEmptyStageLeaveElevenEmptyLists) {
  Make(StageVisibilityJobKinds());
  // A post that did not reset these counts would hand the next kernel entries that were never
  // written.
  m_set->Gathered().count = 3;
  m_set->Culled().count = 4;
  m_set->Items().count = 6;
  m_view.viewProjection = orgl::S_FLOAT_MATRIX44{};
  // The order matters: kind 2 reads the list kind 1 filled, and kind 3 the one kind 2 filled.
  for (u32 kind = 1; kind <= 3; ++kind) {
    StageJobHolder holder{};
    ASSERT_TRUE(Post(kind, &holder));
    bool finished = false;
    talv::testing::CallWithHangGuard("finish", [&] { finished = Finish(kind, &holder, true); }, kPostsHangGuard);
    ASSERT_TRUE(finished);
  }
  EXPECT_EQ(m_set->Gathered().count, 0u);
  EXPECT_EQ(m_set->Culled().count, 0u);
  EXPECT_EQ(m_set->Items().count, 0u);
  // There is one boundary more than there are lists, since a list runs from its boundary to the
  // next.
  for (u32 list = 0; list + 1 < kStageDrawListCount; ++list) EXPECT_EQ(m_set->GetListCount(list), 0u);
  for (u32 b = 0; b < kStageDrawListCount; ++b) EXPECT_EQ(m_set->Boundaries()[b], m_set->Items().items);
}

// Through the scene builder's seam: a player without a set starts nothing.
TEST_F(StageJobPostsTest, BuilderStartsNeedThePlayersSet) {
  Make(StageVisibilityJobKinds());
  CStageDrawListSet* const sets[kStagePlayerViews] = {m_set, nullptr};
  CStageJobPosts posts(m_pool, sets, &m_sources);
  StageJobHolder holder{};
  EXPECT_FALSE(posts.StartDrawItemJob(&holder, 1, &m_listener));
  EXPECT_EQ(holder.slot, nullptr);
  ASSERT_TRUE(posts.StartObjectGatheringJob(&holder, 0, m_view, m_planes, &m_listener));
  // The holder must point at the set's own array and count, as the finish clamps through it.
  EXPECT_EQ(holder.output.items, m_set->Gathered().items);
  EXPECT_EQ(holder.output.count, &m_set->Gathered().count);
  bool finished = false;
  talv::testing::CallWithHangGuard("finish", [&] { finished = FinishStageJobKind1(&holder, true); }, kPostsHangGuard);
  EXPECT_TRUE(finished);
}

// One placed object with one instance of a one-part model, through the
// three posts and the real kernels: the part reaches the set's draw lists.
TEST_F(StageJobPostsTest, OneObjectReachesTheDrawLists) {
  Make(StageVisibilityJobKinds());
  ::test::GatherFixture grid(1, 4);
  grid.objects.push_back(::test::PlacedObject(0, 50));
  grid.objects[0].instanceCount = 1;
  grid.AddToGlobal(0);
  std::vector<StageDrawInstanceRecord> instances{::test::Instance(0, 0, 50)};
  StageMeshPart part{64, 3, 2, 0, 0, nullptr};
  StageMesh meshes[4] = {};
  StageDrawModelRecord model{{0, 0, 0, 1}, {1, 1, 1, 0}, {}};
  // The four mesh places share one part, so the part found at the end is the same whichever mesh
  // is drawn.
  for (u32 m = 0; m < 4; ++m) {
    meshes[m] = {m + 1, {}, 0, 1, &part, 0};
    model.mesh[m] = &meshes[m];
  }
  const StageDetailLevelEntry detail{0, {0, 100, 200}};
  StageGroupRecord groups[1] = {};

  m_sources.columnShift = grid.columnShift;
  m_sources.areaShift = grid.areaShift;
  m_sources.rowCount = 1;
  m_sources.areaFilterAndFade = 1;
  m_sources.objects = {grid.objects.data(), 1};
  m_sources.indexes = {{grid.cellArray.data(), static_cast<u32>(grid.cellArray.size())},
                       {grid.cellOffsets.data(), static_cast<u32>(grid.cellOffsets.size())},
                       {grid.areaArray.data(), static_cast<u32>(grid.areaArray.size())},
                       {grid.areaOffsets.data(), static_cast<u32>(grid.areaOffsets.size())},
                       {grid.nodes.data(), static_cast<u32>(grid.nodes.size())},
                       grid.globalHead,
                       {grid.areaHeads.data(), static_cast<u32>(grid.areaHeads.size())},
                       {grid.cellHeads.data(), static_cast<u32>(grid.cellHeads.size())}};
  m_sources.rowSpans[0] = grid.spans.data();
  m_sources.models[0] = m_sources.models[1] = {&model, 1};
  m_sources.instances = {instances.data(), 1};
  m_sources.detail = {&detail, 1};
  m_sources.groups = groups;
  m_sources.groupCount = 1;
  m_view.viewProjection = ::test::DepthIsZViewProjection();
  m_view.eye = {0, 0, 0, 1};
  m_view.target = {0, 0, 1000, 1};
  m_planes = ::test::SimplePlanes(false);

  for (u32 kind = 1; kind <= 3; ++kind) {
    StageJobHolder holder{};
    ASSERT_TRUE(Post(kind, &holder));
    bool finished = false;
    talv::testing::CallWithHangGuard("finish", [&] { finished = Finish(kind, &holder, true); }, kPostsHangGuard);
    ASSERT_TRUE(finished);
  }
  ASSERT_EQ(m_set->Gathered().count, 1u);
  EXPECT_EQ(groups[0].fade, static_cast<StageGatheredObject*>(m_set->Gathered().items)[0].secondFade);
  EXPECT_GE(m_set->Culled().count, 1u);
  ASSERT_GE(m_set->Items().count, 1u);
  // The lists' lengths must add up to the item count, so that the ranges together account for the
  // items.
  u32 listed = 0;
  for (u32 list = 0; list + 1 < kStageDrawListCount; ++list) {
    const StageSortKey* items = m_set->GetListItems(list);
    for (u32 i = 0; i < m_set->GetListCount(list); ++i) {
      EXPECT_EQ(items[i].part, &part);
      EXPECT_EQ(items[i].packed & 0xFFu, 64u);
      ++listed;
    }
  }
  EXPECT_EQ(listed, m_set->Items().count);
}

TEST(StageDrawListSetTest, NewSetHasElevenEmptyListsAndFailedArraysReleaseAll) {
  orgl::test::CTestSystem system;
  orgl::IMemoryAllocator* heap = system.Get()->GetAllocator();
  CStageDrawListSet* set = CStageDrawListSet::Create(CStageDrawListSet::kGatheredCapacity,
                                                     CStageDrawListSet::kCulledCapacity,
                                                     CStageDrawListSet::kDrawItemCapacity, heap);
  ASSERT_NE(set, nullptr);
  // The expected defaults, in array order. The fourth array is aligned to 8 bytes and the others
  // to 16, as checked below.
  const u32 capacities[4] = {3968, 7680, 7680, 30720};
  for (u32 a = 0; a < 4; ++a) {
    EXPECT_EQ(set->Array(a).capacity, capacities[a]);
    EXPECT_EQ(set->Array(a).count, 0u);
    EXPECT_EQ(set->Array(a).ownCount, &set->Array(a).count);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(set->Array(a).items) % (a == 3 ? 8 : 16), 0u);
  }
  for (u32 b = 0; b < kStageDrawListCount; ++b) EXPECT_EQ(set->Boundaries()[b], set->Items().items);
  for (u32 list = 0; list + 1 < kStageDrawListCount; ++list) EXPECT_EQ(set->GetListItems(list), nullptr);
  set->Destroy(heap);

  const u64 used = heap->GetUsedSize();
  // Creation must fail for the budgets 0 to 4, and the unchanged used size shows that whatever it
  // had already taken is given back.
  for (i64 budget = 0; budget < 5; ++budget) {
    talv::testing::CFailingAllocator failing(heap, budget);
    EXPECT_EQ(CStageDrawListSet::Create(4, 4, 4, &failing), nullptr) << budget;
    EXPECT_EQ(heap->GetUsedSize(), used) << budget;
  }
}

// Boundaries a kernel wrote stay inside the counted items.
TEST(StageDrawListSetTest, ListsStayInsideTheCountedItems) {
  orgl::test::CTestSystem system;
  orgl::IMemoryAllocator* heap = system.Get()->GetAllocator();
  CStageDrawListSet* set = CStageDrawListSet::Create(1, 1, 8, heap);
  ASSERT_NE(set, nullptr);
  auto* items = static_cast<StageSortKey*>(set->Items().items);
  set->Items().count = 6;
  // With 6 items counted, list 0 runs from 0 to 2. List 1 would end at 9 and is cut to 6, which
  // leaves 4, and list 2 ends before it starts and is empty.
  StageSortKey** b = set->Boundaries();
  b[0] = items;
  b[1] = items + 2;
  b[2] = items + 9;  // past the count
  b[3] = items + 1;  // before its start
  EXPECT_EQ(set->GetListCount(0), 2u);
  EXPECT_EQ(set->GetListCount(1), 4u);
  EXPECT_EQ(set->GetListCount(2), 0u);
  set->Items().count = 40;  // counted past the capacity
  // The count of 40 is cut to the capacity of 8, so list 1 now runs from 2 to 8.
  EXPECT_EQ(set->GetListCount(1), 6u);
  set->Destroy(heap);
}

TEST(StageGroupRecordTest, GatheredEntriesRefreshTheirGroupsOnly) {
  StageGatheredObject entries[3] = {};
  // The entries name records 1, 5 and 0, so the record must be found through object and not
  // through the entry's position.
  entries[0].object = 1;
  entries[0].secondFade = 0.25f;
  entries[0].drawValue0 = 7;
  entries[0].drawValue1 = 9;
  entries[1].object = 5;  // no such group
  entries[2].object = 0;
  entries[2].secondFade = 0.5f;
  StageGroupRecord groups[2] = {};
  // A marker past the refreshed fields, to show that the refresh leaves it alone.
  groups[1].rest[0] = 0xAB;
  RefreshStageGroupRecords({3, 3, nullptr, entries}, groups, 2);
  EXPECT_EQ(groups[1].fade, 0.25f);
  EXPECT_EQ(groups[1].drawValue0, 7);
  EXPECT_EQ(groups[1].drawValue1, 9);
  EXPECT_EQ(groups[1].rest[0], 0xAB);
  EXPECT_EQ(groups[0].fade, 0.5f);
  // Ten 4-byte words put the fade at byte 40, and its own 4 bytes put the first draw value at 44.
  EXPECT_EQ(reinterpret_cast<u8*>(&groups[1].fade) - reinterpret_cast<u8*>(&groups[1]), 40);
  EXPECT_EQ(&groups[1].drawValue0 - reinterpret_cast<u8*>(&groups[1]), 44);
  // A count past the capacity reads no further than the array.
  RefreshStageGroupRecords({1, 3, nullptr, entries}, groups, 2);
}

}  // namespace
