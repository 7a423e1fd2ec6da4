/*
 * Exercises the quadtree on its own and then the double-buffered index built over it. The tree
 * tests insert bare entries as rectangles and check which node holds them, in what order a walk
 * meets them and whether moving or unlinking keeps the lists right. The index tests follow the
 * call order of a frame: Init, ResetHalf to place the bounds, InsertCharacter, then a count
 * through the current half. Both fixtures allocate from their own test heap and check on teardown
 * that no block is left, so each test also covers ownership.
 */
#include "game/battle/character_spatial_index.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/data/fake_file_source.h"

namespace {

struct QuadTreeTest : ::testing::Test {
  CTestHeap heap;
  CCharacterQuadTree* tree = nullptr;
  std::vector<SpatialEntry> entries = std::vector<SpatialEntry>(8);

  // 1,600 square, depth 4: cells of 100.
  QuadTreeTest() {
    tree = CCharacterQuadTree::Create(0, 0, 1600, 1600, 4, &heap);
    // The vector zeroes its entries and cell 0 would name the root. Insert unlinks first, so an
    // entry that is in no list must start with a cell outside the tree.
    for (SpatialEntry& e : entries) e.cell = 0xFFFFFFFFu;
  }
  ~QuadTreeTest() override {
    // Create gives a count of 1, so this release must be the last one; the heap can only be
    // checked after it.
    EXPECT_EQ(orgl::ReleaseOwnedResource(tree), 0u);
    EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  }
};

TEST_F(QuadTreeTest, LevelsAndNodeCountFollowTheDepth) {
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->GetNodeCount(), 341u);
  EXPECT_EQ(CCharacterQuadTree::NodeCountOfDepth(0), 1u);
  // 1 + 4 + 16 nodes; depth 4 adds 64 and 256 for the 341 above.
  EXPECT_EQ(CCharacterQuadTree::NodeCountOfDepth(2), 21u);
  for (u32 k = 0; k <= 4; ++k) EXPECT_EQ(tree->GetLevelSizes()[k], 1u << (2 * k));
  EXPECT_EQ(tree->GetCellWidth(), 100.f);
  EXPECT_EQ(tree->GetCellDepth(), 100.f);
  EXPECT_EQ(tree->GetRefCount(), 1u);
}

TEST_F(QuadTreeTest, ARectangleLandsInTheSmallestNodeHoldingIt) {
  struct Case {
    const char* name;
    f32 minX, minZ, maxX, maxZ;
    u32 node;
  };
  // Leaves start at node 85 (1 + 4 + 16 + 64) and follow in Morton order, x in the low bit: column
  // 1, row 1 has code 3, so node 88. When the corners fall in different leaves, the node is their
  // lowest common ancestor: 95 to 105 spans leaves 85 and 86, whose parent is (85 - 1) / 4 = 21.
  // Corners outside the area count as the nearest edge cell, which keeps 1600 in column 15, while
  // a rectangle that misses the area or holds a NaN gives the node count.
  const Case cases[] = {
      {"first cell", 10, 10, 90, 90, 85},
      {"second column", 110, 10, 190, 90, 86},
      {"second row", 10, 110, 90, 190, 87},
      {"on the first column boundary", 95, 10, 105, 90, 21},
      {"on the middle line", 790, 10, 810, 90, 0},
      {"on the first quarter's middle line", 390, 10, 410, 90, 1},
      {"across the centre", 790, 790, 810, 810, 0},
      {"exactly on a cell edge", 100, 100, 100, 100, 88},
      {"last cell", 1510, 1510, 1590, 1590, 340},
      {"touching the far corner", 1590, 1590, 1600, 1600, 340},
      {"the whole area", 0, 0, 1600, 1600, 0},
      {"wider than the area", -500, -500, 2100, 2100, 0},
      {"partly outside", -50, -50, 50, 50, 85},
      {"wholly outside", 1700, 10, 1800, 90, 341},
      {"wholly below", 10, -300, 90, -200, 341},
      {"not a number", NAN, 10, 90, 90, 341},
  };
  for (const Case& c : cases) EXPECT_EQ(tree->GetCellIndex(c.minX, c.minZ, c.maxX, c.maxZ), c.node) << c.name;
}

struct SVisitLog {
  std::vector<const SpatialEntry*> seen;
  CCharacterQuadTree* unlinkFrom = nullptr;
};
// Unlinking here clears the entry's links, which the walk allows for by reading the next entry
// before it calls the visitor.
void LogVisit(SpatialEntry* e, void* context, SpatialEntry**) {
  auto* log = static_cast<SVisitLog*>(context);
  log->seen.push_back(e);
  if (log->unlinkFrom) log->unlinkFrom->Unlink(e);
}

TEST_F(QuadTreeTest, VisitsTheNodeItsAncestorsAndItsDescendants) {
  // Node 1 (the first quarter), its child 5, grandchild 21, the root and an
  // unrelated quarter (node 2).
  ASSERT_TRUE(tree->Insert(&entries[0], 10, 10, 90, 90));     // 85
  ASSERT_TRUE(tree->Insert(&entries[1], 95, 10, 105, 90));    // 21
  ASSERT_TRUE(tree->Insert(&entries[2], 390, 10, 410, 90));   // 1
  ASSERT_TRUE(tree->Insert(&entries[3], 790, 790, 810, 810));  // 0
  // Columns 9 and 10 share a parent only two levels up, at node 9, a child of node 2. A walk from
  // node 1 must therefore leave this entry out.
  ASSERT_TRUE(tree->Insert(&entries[4], 900, 10, 1000, 90));  // node under 2
  ASSERT_TRUE(tree->Insert(&entries[5], 20, 20, 30, 30));     // 85, now its head
  ASSERT_FALSE(tree->Insert(&entries[6], 2000, 0, 2100, 10));
  EXPECT_EQ(entries[6].cell, 0xFFFFFFFFu);

  SVisitLog log;
  tree->VisitCell(1, true, &LogVisit, &log);
  // Start node first, then its ancestors, then the levels below: node 1, the root, node 21, node
  // 85. Within node 85 the later insertion comes first because Insert puts an entry at the head.
  EXPECT_EQ(log.seen, (std::vector<const SpatialEntry*>{&entries[2], &entries[3], &entries[1], &entries[5], &entries[0]}));
  log.seen.clear();
  tree->VisitCell(85, false, &LogVisit, &log);
  EXPECT_EQ(log.seen, (std::vector<const SpatialEntry*>{&entries[5], &entries[0], &entries[1], &entries[2], &entries[3]}));
  log.seen.clear();
  // 341 is what GetCellIndex returns for a miss, so a miss can be passed on and visits nothing.
  tree->VisitCell(341, true, &LogVisit, &log);
  EXPECT_TRUE(log.seen.empty());

  // A visitor that unlinks each entry empties what it walks.
  log.unlinkFrom = tree;
  tree->VisitCell(0, true, &LogVisit, &log);
  // All six linked entries, the one under node 2 included; the rejected entry 6 was never linked.
  EXPECT_EQ(log.seen.size(), 6u);
  for (u32 node = 0; node < tree->GetNodeCount(); ++node) EXPECT_EQ(tree->GetNodeHead(node), nullptr) << node;

  // Moving an entry takes it off its old list.
  ASSERT_TRUE(tree->Insert(&entries[0], 10, 10, 90, 90));
  ASSERT_TRUE(tree->Insert(&entries[5], 10, 10, 90, 90));
  ASSERT_TRUE(tree->Insert(&entries[0], 110, 10, 190, 90));
  EXPECT_EQ(tree->GetNodeHead(85), &entries[5]);
  EXPECT_EQ(entries[5].cellNext, nullptr);
  EXPECT_EQ(tree->GetNodeHead(86), &entries[0]);
}

// The tree knows whether a mount is linked: a mount search over a tree
// without one is skipped.
TEST_F(QuadTreeTest, KnowsWhetherASpecialEntryIsLinked) {
  EXPECT_FALSE(tree->HasSpecialEntries());
  entries[1].specialKind = 1;
  entries[2].specialKind = 1;
  ASSERT_TRUE(tree->Insert(&entries[0], 10, 10, 90, 90));
  EXPECT_FALSE(tree->HasSpecialEntries());
  ASSERT_TRUE(tree->Insert(&entries[1], 10, 10, 90, 90));
  ASSERT_TRUE(tree->Insert(&entries[2], 390, 10, 410, 90));
  ASSERT_TRUE(tree->Insert(&entries[1], 110, 10, 190, 90));  // a move counts once
  // A failed insert still takes the entry off its old node, so only entry 1 remains counted.
  ASSERT_FALSE(tree->Insert(&entries[2], 2000, 0, 2100, 10));  // off the tree: unlinked
  EXPECT_TRUE(tree->HasSpecialEntries());
  tree->Unlink(&entries[1]);
  // A second decrement would wrap the unsigned count and report a mount that is not there.
  tree->Unlink(&entries[1]);  // twice: counts once
  EXPECT_FALSE(tree->HasSpecialEntries());
  ASSERT_TRUE(tree->Insert(&entries[1], 10, 10, 90, 90));
  tree->ClearNodes();
  EXPECT_FALSE(tree->HasSpecialEntries());
}

orgl::S_FLOAT_VECTOR4 FlatPoint(f32 x, f32 z) { return {x, 0, z, 1}; }

SSpatialCharacterView SpatialViewAt(const void* id, f32 x, f32 z, f32 radius = 20) {
  SSpatialCharacterView v;
  v.character = id;
  v.bodyPosition = FlatPoint(x, z);
  v.bodyRadius = radius;
  return v;
}

struct SpatialIndexTest : ::testing::Test {
  CTestHeap heap;
  CCharacterSpatialIndex index;
  // Only the addresses are used, as identities to compare; there are more of them than the pool
  // has entries.
  int characters[400] = {};

  ~SpatialIndexTest() override {
    // Term runs again in the index's own destructor, so it must bear being called twice. It is
    // called here so that the heap check sees its result.
    index.Term();
    EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  }
};

TEST_F(SpatialIndexTest, HalvesFollowThePlayerViews) {
  ASSERT_TRUE(index.Init(&heap));
  const auto& half = index.GetHalf(0);
  EXPECT_EQ(half.jobContext->size, 17600u);
  EXPECT_EQ(half.jobContext->quadTree, half.quadTree);
  EXPECT_EQ(half.totalSize, 12800.f);

  struct Case {
    f32 distance, cell, total;
  };
  // The area is twice the distance between the views, split into 16 cells a side, but a cell never
  // drops below 800. A distance of 8000 gives 16000 / 16 = 1000, while 4000 would give 500 and is
  // raised to 800. The last case leaves the size at 25600, which the one-view check below relies
  // on.
  for (Case c : {Case{8000, 1000, 16000}, {4000, 800, 12800}, {0, 800, 12800}, {12800, 1600, 25600}}) {
    // The 0.6 and 0.8 offsets make the views exactly the case's distance apart, with their
    // midpoint at 0.3 of it in x.
    const auto a = FlatPoint(100, 200), b = FlatPoint(100 + c.distance * 0.6f, 200 + c.distance * 0.8f);
    index.ResetHalf(0, &a, &b);
    EXPECT_FLOAT_EQ(half.cellSize, c.cell) << c.distance;
    EXPECT_FLOAT_EQ(half.totalSize, c.total) << c.distance;
    f32 minX, minZ, maxX, maxZ;
    half.quadTree->GetBounds(&minX, &minZ, &maxX, &maxZ);
    EXPECT_FLOAT_EQ((minX + maxX) * 0.5f, 100 + c.distance * 0.3f);
    EXPECT_FLOAT_EQ(maxZ - minZ, c.total);
    EXPECT_FLOAT_EQ(half.quadTree->GetCellWidth(), c.cell);
  }

  // One view: a cell-offset square of the current size; none: bounds stay.
  const auto a = FlatPoint(1000, -1000);
  index.ResetHalf(0, &a, nullptr);
  f32 minX, minZ, maxX, maxZ;
  half.quadTree->GetBounds(&minX, &minZ, &maxX, &maxZ);
  // The offset is 800 although the cell is now 1600: 1000 + 800 - 12800 = -11000.
  EXPECT_FLOAT_EQ(minX, 1000 + 800 - 25600 / 2.f);
  EXPECT_FLOAT_EQ(maxZ, -1000 + 800 + 25600 / 2.f);
  index.ResetHalf(0, nullptr, nullptr);
  f32 again[4];
  half.quadTree->GetBounds(&again[0], &again[1], &again[2], &again[3]);
  EXPECT_EQ(again[0], minX);
  EXPECT_EQ(again[3], maxZ);
}

TEST_F(SpatialIndexTest, EntriesCopyTheCharacterAndTheirGuardState) {
  ASSERT_TRUE(index.Init(&heap));
  const auto a = FlatPoint(0, 0);
  index.ResetHalf(1, &a, nullptr);
  struct Case {
    bool blocked, kind;
    u32 count;
    bool stats, stat16;
    u8 guard;
  };
  // The first case sets every other input and still expects 0, so a blocked guard overrides them
  // all.
  const Case cases[] = {{true, true, 1, true, true, 0},    {false, true, 1, false, false, 2},
                        {false, true, 0, false, true, 1},  {false, false, 0, true, false, 2},
                        {false, false, 0, false, false, 0}};
  for (u32 i = 0; i < std::size(cases); ++i) {
    SSpatialCharacterView v = SpatialViewAt(&characters[i], 100.f * i, 0, 10);
    v.guardBlocked = cases[i].blocked;
    v.guardKind = cases[i].kind;
    v.guardCount = cases[i].count;
    v.guardStats = cases[i].stats;
    v.guardStat16 = cases[i].stat16;
    v.spatialSize = i == 1;
    v.hasModel = i != 2;
    // Only the word of half 1 is filled, the half being inserted into. Bit 0x8 feeds display8 and
    // leaves display4 clear.
    v.modelDisplayFlags[1] = 0x8;
    index.InsertCharacter(1, v, i == 0);
  }
  const auto& pool = index.GetHalf(1).entries;
  ASSERT_EQ(pool.ActiveCount(), std::size(cases));
  u32 i = 0;
  // The pool's active list keeps insertion order, which lets i pair each entry with its case.
  for (const SpatialEntry* e = pool.ActiveHead(); e; e = e->next, ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e->character, &characters[i]);
    EXPECT_EQ(e->guardState, cases[i].guard);
    EXPECT_EQ(e->blocking, i == 0 ? 1 : 0);
    // Entry 1 has a spatial size, so its radius of 10 is tripled.
    EXPECT_EQ(e->effectiveRadius, i == 1 ? 30.f : 10.f);
    EXPECT_EQ(e->display4, i == 2 ? 1 : 0);  // no model: both set
    EXPECT_EQ(e->display8, 1);
    EXPECT_LT(e->cell, 341u);
  }
}

TEST_F(SpatialIndexTest, ThePoolAndTheBoundsLimitWhatIsIndexed) {
  ASSERT_TRUE(index.Init(&heap));
  const auto a = FlatPoint(0, 0);
  index.ResetHalf(0, &a, nullptr);
  index.InsertCharacter(0, SpatialViewAt(&characters[0], 50000, 0), false);  // outside
  // A character outside the bounds must not keep a pool entry, or repeated misses would use up the
  // pool.
  EXPECT_EQ(index.GetHalf(0).entries.ActiveCount(), 0u);
  // One more than the capacity; the last insert is dropped without disturbing the others.
  for (u32 i = 0; i < 346; ++i) index.InsertCharacter(0, SpatialViewAt(&characters[i], 10.f * (i % 100), 0), false);
  EXPECT_EQ(index.GetHalf(0).entries.ActiveCount(), 345u);
  EXPECT_EQ(index.GetHalf(1).entries.ActiveCount(), 0u);

  // A reset empties the half and its cells; the pool serves again.
  index.ResetHalf(0, nullptr, nullptr);
  EXPECT_EQ(index.GetHalf(0).entries.ActiveCount(), 0u);
  for (u32 node = 0; node < 341; ++node) ASSERT_EQ(index.GetHalf(0).quadTree->GetNodeHead(node), nullptr);
  index.InsertCharacter(0, SpatialViewAt(&characters[0], 0, 0), false);
  EXPECT_EQ(index.GetHalf(0).entries.ActiveCount(), 1u);
}

TEST_F(SpatialIndexTest, CountsCharactersNearASegmentInTheCurrentHalf) {
  ASSERT_TRUE(index.Init(&heap));
  g_pCharacterSpatialIndex = &index;
  const auto a = FlatPoint(0, 0), b = FlatPoint(2000, 0);
  index.ResetHalf(1, &a, &b);
  index.InsertCharacter(1, SpatialViewAt(&characters[0], 500, 90), false);     // near
  index.InsertCharacter(1, SpatialViewAt(&characters[1], 1500, -99), false);   // near
  index.InsertCharacter(1, SpatialViewAt(&characters[2], 1000, 300), false);   // too far
  index.InsertCharacter(1, SpatialViewAt(&characters[3], 2090, 0), false);     // near the end
  SSpatialCharacterView special = SpatialViewAt(&characters[4], 600, 0);
  special.specialKind = true;
  index.InsertCharacter(1, special, false);
  // Lies on the segment, but an entry without a character is not counted.
  index.InsertCharacter(1, SpatialViewAt(nullptr, 700, 0), false);

  EXPECT_EQ(index.CountCharactersNearSegment(1, FlatPoint(0, 0), FlatPoint(2000, 0), 100), 3u);
  // Only the character at 500 is left; the mount at 600 stays out even though it stands on the end
  // point.
  EXPECT_EQ(index.CountCharactersNearSegment(1, FlatPoint(400, 0), FlatPoint(600, 0), 100), 1u);
  EXPECT_EQ(CountCharactersNearSegment(FlatPoint(0, 0), FlatPoint(2000, 0), 100), 0u);  // half 0 is empty
  index.SetCurrentHalf(1);
  EXPECT_EQ(CountCharactersNearSegment(FlatPoint(0, 0), FlatPoint(2000, 0), 100), 3u);
  // The index is a fixture member, so the global would dangle once this test ends.
  g_pCharacterSpatialIndex = nullptr;
  EXPECT_EQ(CountCharactersNearSegment(FlatPoint(0, 0), FlatPoint(2000, 0), 100), 0u);
}

TEST_F(SpatialIndexTest, AFailedAllocationFailsInitAndLeavesNothing) {
  // Fewer than six allocations are never enough for both halves, so each round stops Init at a
  // different point. Term must then free whatever was built and leave the index fit for the next
  // Init.
  for (u32 allowed = 0; allowed < 6; ++allowed) {
    heap.FailAfter(allowed);
    EXPECT_FALSE(index.Init(&heap)) << allowed;
    heap.SetFailAllocations(false);
    index.Term();
    EXPECT_EQ(heap.CountUsedBlocks(), 0u) << allowed;
  }
  EXPECT_TRUE(index.Init(&heap));
}

}  // namespace
