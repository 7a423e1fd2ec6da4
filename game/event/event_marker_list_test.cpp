// The event marker list: ids with the shown flag, 64 entries, one global list.
#include "game/event/event_marker_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/testing/failing_allocator.h"

namespace {

class EventMarkerList : public ::testing::Test {
 protected:
  void SetUp() override {
    memory.resize(1u << 20);
    ASSERT_TRUE(heap.Initialize(memory.data(), memory.size(), 4, 4, 16));
  }
  void TearDown() override {
    // Runs before the leak check, so a test may leave its list up; destroying twice does nothing
    // more.
    DestroyEventMarkerList();
    EXPECT_EQ(heap.CountUsedBlocks(), 0u) << "the list leaked";
  }
  // Declared before heap and so destroyed after it: the storage outlives the allocator that uses
  // it.
  std::vector<u8> memory;
  orgl::CMemoryAllocator heap;
};

TEST_F(EventMarkerList, OnlyShownEntriesInUseCount) {
  EXPECT_FALSE(HasEventMarker(3)) << "no list";
  ASSERT_TRUE(CreateEventMarkerList(&heap));
  CEventMarkerList& list = *g_pEventMarkerList;
  EXPECT_TRUE(list.Set(3, kEventMarkerShown));
  // 0x1 leaves the shown bit 0x2 clear, so id 4 takes an entry but Has answers false.
  EXPECT_TRUE(list.Set(4, 0x1));
  struct Case {
    const char* what;
    u32 id;
    bool has;
  };
  const Case cases[] = {{"shown", 3, true}, {"in use, not shown", 4, false}, {"absent", 5, false}};
  for (const Case& c : cases) EXPECT_EQ(HasEventMarker(c.id), c.has) << c.what;
  // The flags become 0x3 in the entry id 4 already has, so Count stays at 2.
  EXPECT_TRUE(list.Set(4, kEventMarkerShown | 0x1)) << "a known id keeps its entry";
  EXPECT_EQ(list.Count(), 2u);
  EXPECT_TRUE(HasEventMarker(4));
  list.Remove(3);
  EXPECT_FALSE(HasEventMarker(3));
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(EventMarkerList, AFullListKeepsNothingNew) {
  ASSERT_TRUE(CreateEventMarkerList(&heap));
  CEventMarkerList& list = *g_pEventMarkerList;
  // Ids 100 to 163 take all 64 entries, which leaves 7 as an id the list doesn't know.
  for (u32 id = 0; id < kEventMarkerCapacity; ++id) ASSERT_TRUE(list.Set(id + 100, kEventMarkerShown));
  EXPECT_FALSE(list.Set(7, kEventMarkerShown));
  EXPECT_FALSE(HasEventMarker(7));
  // Flags are replaced, not merged, so 0 clears the shown bit while the entry stays in use.
  EXPECT_TRUE(list.Set(100, 0)) << "an id already there still changes";
  EXPECT_FALSE(HasEventMarker(100));
  list.Remove(101);
  EXPECT_TRUE(list.Set(7, kEventMarkerShown)) << "a freed entry takes a new id";
  EXPECT_TRUE(HasEventMarker(7));
}

TEST_F(EventMarkerList, AFailedAllocationLeavesNoList) {
  talv::testing::CFailingAllocator failing(&heap, 0);
  EXPECT_FALSE(CreateEventMarkerList(&failing));
  EXPECT_EQ(g_pEventMarkerList, nullptr);
  DestroyEventMarkerList();  // nothing to destroy
  // Works only if the failed attempt left the global null; otherwise the assert in
  // CreateEventMarkerList would fire.
  ASSERT_TRUE(CreateEventMarkerList(&heap));
  DestroyEventMarkerList();
  EXPECT_EQ(g_pEventMarkerList, nullptr);
}

}  // namespace
