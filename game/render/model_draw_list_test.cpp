/*
 * Checks one draw list from opening to sorted result, and the word stack it borrows from. Between
 * Begin and End, adding a mesh files a pending record. End then places the parts in one entry
 * array, opaque ones first and translucent ones behind, ordered by slot and depth, and attaches
 * instance records. Totals and entries are read once End has closed the list. Entries point at the
 * parts themselves, so the fixture keeps meshes, groups and parts alive and in place.
 */
#include "game/render/model_draw_list.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <vector>

#include "game/data/fake_file_source.h"

namespace {

struct SFakeGroup {
  orgl::S_MODEL_MESH_GROUP head{};
  orgl::S_MODEL_MESH* meshes[8]{};
};
// Meshes() finds the pointers behind the head, so padding between the two members would make it
// read wrong addresses.
static_assert(offsetof(SFakeGroup, meshes) == sizeof(orgl::S_MODEL_MESH_GROUP));

class CTestDrawList final : public CModelDrawList {
 public:
  void Draw(orgl::CScene*) override {}
};

// Closes a batch with the last record of its class and group.
bool CloseOnLast(const SDrawMesh*, const SDrawPending* record, void*) {
  const SInstanceCounter* c = record->instanceCounter;
  return c->counts[(record->batchClass * 8u + record->groupIndex) & 15u] == 0;
}

class ModelDrawListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 4096 words of 64 bits hold the 8192 words of 32 bits named below, and the wider type gives
    // the stack 8-byte alignment.
    words_.assign(4096, 0);
    stack_.Init(reinterpret_cast<u32*>(words_.data()), 8192);
    ASSERT_TRUE(list_.AllocateBuffers(&heap_, 16, 64, 16));
  }

  // A mesh whose first parts are opaque (their slots), then translucent.
  SDrawMesh* Mesh(std::initializer_list<i16> opaque, std::initializer_list<i16> translucent, u8 groupIndex = 0) {
    // Deques keep element addresses stable, which matters because meshes point at groups and
    // groups at parts while later calls add more.
    SFakeGroup& group = groups_.emplace_back();
    u32 n = 0;
    for (i16 slot : opaque) group.meshes[n++] = Part(slot);
    for (i16 slot : translucent) group.meshes[n++] = Part(slot);
    group.head.meshCountA = static_cast<u32>(opaque.size());
    group.head.meshCountB = static_cast<u32>(translucent.size());
    SDrawMesh& mesh = meshes_.emplace_back();
    mesh.group = &group.head;
    mesh.groupIndex = groupIndex;
    return &mesh;
  }
  orgl::S_MODEL_MESH* Part(i16 slot) {
    orgl::S_MODEL_MESH& part = parts_.emplace_back();
    part.resourceSlot = slot;
    return &part;
  }
  const orgl::S_MODEL_MESH* PartOf(const SDrawMesh* mesh, u32 i) { return mesh->group->Meshes()[i]; }
  const SDrawEntry& At(u32 i) { return list_.Entries()[i]; }
  bool Add(const SDrawMesh* mesh, f32 depth, u16 split = kSplitByCounts, i16 offset = 0) {
    return AddMeshToDrawList(&list_, mesh, depth, split, 0, 0, offset, nullptr);
  }

  CTestHeap heap_;
  std::vector<u64> words_;
  CDrawWordStack stack_;
  CTestDrawList list_;
  std::deque<SFakeGroup> groups_;
  std::deque<SDrawMesh> meshes_;
  std::deque<orgl::S_MODEL_MESH> parts_;
};

TEST(ModelDrawListBuffers, OneBlockOfTheListedSizesAndFailure) {
  CTestHeap heap;
  {
    CTestDrawList list;
    ASSERT_TRUE(list.AllocateBuffers(&heap, 512, 100, 10));
    // Three arrays share one block: 4096 bytes for buckets, 1600 for entries and 720 for
    // instances, 6416 in all.
    EXPECT_EQ(heap.GetUsedSize(), 8u * 512 + 16u * 100 + 72u * 10);
    EXPECT_EQ(list.opaqueMax, 100u);
    EXPECT_EQ(list.translucentMax, 100u);
    EXPECT_FALSE(list.IsOpen());
    // The old block is freed even though the new one cannot be had, so the list is left without a
    // buffer and Begin must refuse.
    heap.SetFailAllocations(true);
    EXPECT_FALSE(list.AllocateBuffers(&heap, 512, 100, 10));
    EXPECT_EQ(heap.GetUsedSize(), 0u) << "the previous buffer is freed";
    CDrawWordStack stack;
    EXPECT_FALSE(list.Begin(&stack)) << "no buffer";
    heap.SetFailAllocations(false);
    ASSERT_TRUE(list.AllocateBuffers(&heap, 2, 1, 1));
  }
  EXPECT_EQ(heap.GetUsedSize(), 0u) << "freed by the destructor";
}

// Frames nest: popping the inner one must bring back the top, the used count and the outer frame's
// count. A Take that does not fit returns null and leaves the frame usable.
TEST(DrawWordStack, FramesTakeAndFree) {
  alignas(8) u32 words[16] = {};
  CDrawWordStack stack;
  stack.Init(words, 16);
  const u32 outer = stack.PushFrame();
  ASSERT_NE(outer, CDrawWordStack::kNoFrame);
  EXPECT_EQ(stack.FrameCount(), 0u);
  u32* a = stack.Take(4);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
  const u32 top = stack.Top(), used = stack.Used();
  const u32 inner = stack.PushFrame();
  ASSERT_NE(inner, CDrawWordStack::kNoFrame);
  EXPECT_EQ(stack.Take(64), nullptr) << "does not fit";
  EXPECT_NE(stack.Take(2), nullptr);
  stack.PopFrame(inner);
  EXPECT_EQ(stack.Top(), top);
  EXPECT_EQ(stack.Used(), used);
  EXPECT_EQ(stack.FrameCount(), 5u) << "the enclosing frame's count is back on top";
  stack.PopFrame(outer);
  EXPECT_EQ(stack.Used(), 1u);
  // Eats the remaining words, so that the next frame finds no room.
  while (stack.Take(1)) {
  }
  EXPECT_EQ(stack.PushFrame(), CDrawWordStack::kNoFrame);
  EXPECT_LE(stack.Used(), stack.Capacity());
}

// Only an open list takes meshes, and an open list cannot be opened again. Closing it empty gives
// zero totals.
TEST_F(ModelDrawListTest, OpenAndCloseRules) {
  EXPECT_FALSE(Add(Mesh({1}, {}), 1.0f)) << "closed list";
  ASSERT_TRUE(list_.Begin(&stack_));
  EXPECT_FALSE(list_.Begin(&stack_));
  list_.End(false, false, false);
  EXPECT_FALSE(list_.IsOpen());
  EXPECT_EQ(list_.OpaqueTotal() + list_.TranslucentTotal(), 0u);
  EXPECT_EQ(list_.InstanceCount(), 0u);
  list_.End(false, false, false);  // closed: nothing
}

TEST_F(ModelDrawListTest, SingleRecordNormalisesToBucketZero) {
  // One record has no spread of depths to scale by, and it must still come out as entry 0, for a
  // depth of zero as well as above it.
  for (f32 depth : {0.0f, 7.5f}) {
    ASSERT_TRUE(list_.Begin(&stack_));
    SDrawMesh* mesh = Mesh({3}, {});
    ASSERT_TRUE(Add(mesh, depth));
    list_.End(false, false, false);
    ASSERT_EQ(list_.OpaqueTotal(), 1u);
    EXPECT_EQ(At(0).part, PartOf(mesh, 0));
    EXPECT_EQ(list_.InstanceCount(), 1u);
    EXPECT_EQ(At(0).instance->instanceCount, 0u) << "no instance source";
    EXPECT_EQ(At(0).instance->drawnCount, 0u);
  }
}

// Records of equal depth keep their add order, with and without the sort inside buckets. The far
// mesh goes in first to show that depth still counts before add order.
TEST_F(ModelDrawListTest, EqualDepthsKeepAddOrder) {
  for (bool sorted : {false, true}) {
    ASSERT_TRUE(list_.Begin(&stack_));
    SDrawMesh* a = Mesh({4}, {});
    SDrawMesh* b = Mesh({4}, {});
    SDrawMesh* far = Mesh({4}, {});
    ASSERT_TRUE(Add(far, 9.0f));
    ASSERT_TRUE(Add(a, 2.0f));
    ASSERT_TRUE(Add(b, 2.0f));
    list_.End(false, sorted, false);
    EXPECT_EQ(At(0).part, PartOf(a, 0)) << sorted;
    EXPECT_EQ(At(1).part, PartOf(b, 0)) << sorted;
    EXPECT_EQ(At(2).part, PartOf(far, 0)) << sorted;
  }
}

TEST_F(ModelDrawListTest, SortWithinBucketOrdersOneBucketByDepth) {
  CTestDrawList coarse;  // two buckets: 0 and 1 hold everything below the far end
  ASSERT_TRUE(coarse.AllocateBuffers(&heap_, 2, 8, 8));
  SDrawMesh* nearMesh = Mesh({1}, {});
  SDrawMesh* midMesh = Mesh({1}, {});
  SDrawMesh* farMesh = Mesh({1}, {});
  for (bool sorted : {false, true}) {
    ASSERT_TRUE(coarse.Begin(&stack_));
    // Depths run from 1 to 10, so 5 scales to (5 - 1) / (10 - 1) = 0.44 and shares the lower
    // bucket with 1. Without the inner sort these two stay in add order, mid before near.
    ASSERT_TRUE(AddMeshToDrawList(&coarse, midMesh, 5.0f, 0, 0, 0, 0, nullptr));
    ASSERT_TRUE(AddMeshToDrawList(&coarse, nearMesh, 1.0f, 0, 0, 0, 0, nullptr));
    ASSERT_TRUE(AddMeshToDrawList(&coarse, farMesh, 10.0f, 0, 0, 0, 0, nullptr));
    coarse.End(false, sorted, false);
    const SDrawEntry* e = coarse.Entries();
    EXPECT_EQ(e[0].part, PartOf(sorted ? nearMesh : midMesh, 0));
    EXPECT_EQ(e[1].part, PartOf(sorted ? midMesh : nearMesh, 0));
    EXPECT_EQ(e[2].part, PartOf(farMesh, 0));
  }
}

// Six entries come out: opaque slots 2, 5, 5 and then translucent slots 5, 5, 7. Parts of one mesh
// that share a slot keep their order in both areas.
TEST_F(ModelDrawListTest, SplitModeZeroPlacesOpaqueUpAndTranslucentDown) {
  ASSERT_TRUE(list_.Begin(&stack_));
  SDrawMesh* other = Mesh({2}, {7});
  SDrawMesh* mesh = Mesh({5, 5}, {5, 5});
  ASSERT_TRUE(Add(other, 1.0f));
  ASSERT_TRUE(Add(mesh, 1.0f));
  list_.End(false, false, false);
  ASSERT_EQ(list_.OpaqueTotal(), 3u);
  ASSERT_EQ(list_.TranslucentTotal(), 3u);
  EXPECT_EQ(At(0).part, PartOf(other, 0)) << "slot 2 before slot 5";
  EXPECT_EQ(At(1).part, PartOf(mesh, 0));
  EXPECT_EQ(At(2).part, PartOf(mesh, 1));
  EXPECT_EQ(At(3).part, PartOf(mesh, 2)) << "translucent, read upward: first part";
  EXPECT_EQ(At(4).part, PartOf(mesh, 3));
  EXPECT_EQ(At(5).part, PartOf(other, 1)) << "slot 7 above slot 5";
}

TEST_F(ModelDrawListTest, DepthOrderWithinSlotAndTranslucentByDepthOnly) {
  struct Case {
    bool byDepthOnly;
    bool farFirst;  // translucent area read upward
  };
  for (Case c : {Case{false, false}, Case{true, true}}) {
    ASSERT_TRUE(list_.Begin(&stack_));
    // Slot and depth disagree for the translucent parts: by slot, 10 comes before 200 and near is
    // first; by depth only, far is first. The opaque parts share slot 8, so they run near to far
    // both times.
    SDrawMesh* nearMesh = Mesh({8}, {10});
    SDrawMesh* farMesh = Mesh({8}, {200});
    ASSERT_TRUE(Add(nearMesh, 1.0f));
    ASSERT_TRUE(Add(farMesh, 100.0f));
    list_.End(c.byDepthOnly, false, false);
    EXPECT_EQ(At(0).part, PartOf(nearMesh, 0)) << "opaque near to far";
    EXPECT_EQ(At(1).part, PartOf(farMesh, 0));
    EXPECT_EQ(At(2).part, PartOf(c.farFirst ? farMesh : nearMesh, 1)) << c.byDepthOnly;
    EXPECT_EQ(At(3).part, PartOf(c.farFirst ? nearMesh : farMesh, 1)) << c.byDepthOnly;
  }
  // Same slot: translucent entries read upward run far to near.
  ASSERT_TRUE(list_.Begin(&stack_));
  SDrawMesh* nearMesh = Mesh({}, {9});
  SDrawMesh* farMesh = Mesh({}, {9});
  ASSERT_TRUE(Add(farMesh, 50.0f));
  ASSERT_TRUE(Add(nearMesh, 1.0f));
  list_.End(false, false, false);
  EXPECT_EQ(At(0).part, PartOf(farMesh, 0));
  EXPECT_EQ(At(1).part, PartOf(nearMesh, 0));
}

TEST_F(ModelDrawListTest, SplitModesAndSlotOffset) {
  ASSERT_TRUE(list_.Begin(&stack_));
  SDrawMesh* mesh = Mesh({1}, {2});
  // The offset is added to each part's slot: 1 and 2 become 11 and 12 here, 301 and 302 with 300,
  // and -1 and 0 with -2. A slot outside 0 to 255 is skipped without failing the call.
  ASSERT_TRUE(Add(mesh, 1.0f, kSplitAllOpaque, 10));
  ASSERT_TRUE(Add(mesh, 1.0f, kSplitAllTranslucent));
  ASSERT_TRUE(Add(mesh, 1.0f, kSplitAllOpaque, 300));  // slots past 255: nothing placed
  ASSERT_TRUE(Add(mesh, 1.0f, kSplitAllOpaque, -2));   // slot -1 and 0
  EXPECT_EQ(list_.OpaqueCount(11), 1u);
  EXPECT_EQ(list_.OpaqueCount(12), 1u);
  EXPECT_EQ(list_.TranslucentCount(1), 1u);
  EXPECT_EQ(list_.TranslucentCount(2), 1u);
  EXPECT_EQ(list_.OpaqueCount(0), 1u);
  list_.End(false, false, false);
  EXPECT_EQ(list_.OpaqueTotal(), 3u);
  EXPECT_EQ(list_.TranslucentTotal(), 2u);
  EXPECT_EQ(At(0).part, PartOf(mesh, 1)) << "slot 2 - 2";
}

TEST_F(ModelDrawListTest, FlatRangeNearZeroStaysInTheBuckets) {
  ASSERT_TRUE(list_.Begin(&stack_));
  SDrawMesh* a = Mesh({1}, {});
  SDrawMesh* b = Mesh({1}, {});
  // The second mesh is the nearer one, so it has to come first although it was added last.
  ASSERT_TRUE(Add(a, -1e-6f));
  ASSERT_TRUE(Add(b, -2e-6f));
  // The largest depth stays the smallest normal float, so the divisor is
  // tiny and a's value far above 1: clamped into the last bucket.
  list_.End(false, false, false);
  EXPECT_EQ(list_.OpaqueTotal(), 2u);
  EXPECT_EQ(At(0).part, PartOf(b, 0));
  EXPECT_EQ(At(1).part, PartOf(a, 0));
}

// Three records form one batch with index 1 * 8 + 3 = 11. The third closes it and takes all three
// instances: the batch starts at the running total 10 and moves it on to 13. The other two opaque
// entries get no instance record.
TEST_F(ModelDrawListTest, InstancedRecordsBatch) {
  SInstanceSource source;
  source.runningTotal = 10;
  source.addInstance = &CloseOnLast;
  for (bool single : {false, true}) {
    source.runningTotal = 10;
    ASSERT_TRUE(list_.Begin(&stack_));
    SDrawMesh* mesh = Mesh({1}, {2}, 3);
    mesh->instanceSource = &source;
    const f32 colour[4] = {1, 0, 0, 1};
    for (f32 depth : {1.0f, 2.0f, 3.0f}) ASSERT_TRUE(AddMeshToDrawList(&list_, mesh, depth, 0, 1, 0, 0, colour));
    ASSERT_NE(source.counters, nullptr);
    EXPECT_EQ(source.counters->starts[0], SInstanceCounter::kUnassigned);
    EXPECT_EQ(source.counters->counts[11], 3u);
    list_.End(false, false, single);
    // The same source goes into the next pass, where a counter still linked would bring old counts
    // along.
    EXPECT_EQ(source.counters, nullptr) << "unlinked at total 0";
    EXPECT_EQ(source.runningTotal, 13u) << "ranges assigned once";
    ASSERT_EQ(list_.OpaqueTotal(), 3u);
    EXPECT_EQ(At(0).instance, nullptr) << single;
    EXPECT_EQ(At(1).instance, nullptr) << single;
    const SDrawInstance* closing = At(2).instance;
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(closing->instanceCount, 3u);
    EXPECT_EQ(closing->instanceStart, 10u);
    EXPECT_EQ(closing->colour, nullptr);
    if (!single) {
      EXPECT_EQ(list_.InstanceCount(), 1u);
      EXPECT_EQ(closing->drawnCount, 3u);
      EXPECT_EQ(closing->instanceIndex, 10u);
      continue;
    }
    // In this mode each record gets its own instance, so that translucent parts can be drawn one
    // at a time in depth order. The closing record is the third: 10 - 1 + 3 = 12.
    ASSERT_EQ(list_.InstanceCount(), 3u) << "every record with translucent parts";
    EXPECT_EQ(closing->drawnCount, 1u);
    EXPECT_EQ(closing->instanceIndex, 12u) << "start - 1 + n";
    // Translucent area: far record at the bottom, read upward.
    const SDrawInstance* first = At(5).instance;
    const SDrawInstance* second = At(4).instance;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->instanceCount, 0u);
    EXPECT_EQ(first->instanceIndex, 0u);
    EXPECT_EQ(second->instanceIndex, 1u);
    EXPECT_EQ(At(3).instance, closing);
  }
}

TEST_F(ModelDrawListTest, FixedInstanceCountWithoutCallback) {
  SInstanceSource source;
  // Without a callback the fixed count goes straight to the single record, and no counter stays
  // linked.
  source.fixedCount = 4;
  ASSERT_TRUE(list_.Begin(&stack_));
  SDrawMesh* mesh = Mesh({1}, {});
  mesh->instanceSource = &source;
  ASSERT_TRUE(Add(mesh, 1.0f));
  list_.End(false, false, false);
  ASSERT_NE(At(0).instance, nullptr);
  EXPECT_EQ(At(0).instance->instanceCount, 4u);
  EXPECT_EQ(At(0).instance->drawnCount, 4u);
  EXPECT_EQ(source.counters, nullptr);
}

TEST_F(ModelDrawListTest, FullCapacitiesDropRecords) {
  CTestDrawList small;
  // There is room for three entries and one instance. The mesh of four parts is refused whole,
  // which leaves the space to the smaller ones. The drop count of 2 is that refusal plus the
  // second record's missing instance.
  ASSERT_TRUE(small.AllocateBuffers(&heap_, 4, 3, 1));
  ASSERT_TRUE(small.Begin(&stack_));
  SDrawMesh* big = Mesh({1, 1}, {1, 1});
  SDrawMesh* one = Mesh({1}, {});
  EXPECT_FALSE(AddMeshToDrawList(&small, big, 1.0f, 0, 0, 0, 0, nullptr)) << "four entries in three";
  EXPECT_TRUE(AddMeshToDrawList(&small, one, 1.0f, 0, 0, 0, 0, nullptr));
  EXPECT_TRUE(AddMeshToDrawList(&small, one, 2.0f, 0, 0, 0, 0, nullptr));
  small.End(false, false, false);
  EXPECT_EQ(small.OpaqueTotal(), 2u);
  EXPECT_EQ(small.InstanceCount(), 1u);
  EXPECT_NE(small.Entries()[0].instance, nullptr);
  EXPECT_EQ(small.Entries()[1].instance, nullptr) << "no instance record left: skipped when drawn";
  EXPECT_EQ(small.DroppedCount(), 2u);

  // Forty words hold one record but not a second. The failed add leaves the first record intact,
  // and the drop count is 1 and not 3, because it starts again with each opening.
  alignas(8) u32 few[40] = {};
  CDrawWordStack tight;
  tight.Init(few, 40);
  ASSERT_TRUE(small.Begin(&tight));
  EXPECT_TRUE(AddMeshToDrawList(&small, one, 1.0f, 0, 0, 0, 0, nullptr));
  EXPECT_FALSE(AddMeshToDrawList(&small, one, 1.0f, 0, 0, 0, 0, nullptr)) << "stack full";
  small.End(false, false, false);
  EXPECT_EQ(small.OpaqueTotal(), 1u);
  EXPECT_EQ(small.DroppedCount(), 1u);
}

}  // namespace
