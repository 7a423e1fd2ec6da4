/*
 * Checks the collision map against sections and cell blocks built by the fixtures: what loading
 * stores and turns, what it refuses, what a failed allocation leaves behind, and the edges of the
 * grid and the pool. The map lives on a test heap that can be told to fail and reports its used
 * bytes. Sections are copied into aligned memory first, since the loader refuses an unaligned base
 * and edits the boxes where they lie.
 */
#include "game/stage/stage_collision_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/byte_order.h"
#include "game/data/fake_file_source.h"
#include "tools/fixtures/bytes.h"
#include "tools/fixtures/stage_objects.h"

namespace {

using talv::fixtures::CollisionBoxFixture;
using talv::fixtures::CollisionResourceFixture;

// The x range of -1 to 2 is lopsided, so a turn that also negated x would show up as -2 to 1.
CollisionBoxFixture CollisionBox(f32 y0, f32 y1, f32 z0 = 0.0f, f32 z1 = 1.0f) {
  CollisionBoxFixture b;
  b.min[0] = -1.0f;
  b.max[0] = 2.0f;
  b.min[1] = y0;
  b.max[1] = y1;
  b.min[2] = z0;
  b.max[2] = z1;
  b.min[3] = 1.0f;
  b.max[3] = 1.0f;
  return b;
}

// Section bytes in 16-byte aligned memory, as the stage file's sections lie.
struct AlignedSection {
  // Memory from aligned_alloc has to go back through free, hence the custom deleter.
  std::unique_ptr<u8[], decltype(&std::free)> bytes{nullptr, &std::free};
  u64 size = 0;
  explicit AlignedSection(const std::vector<u8>& from) : size(from.size()) {
    // The allocation is rounded up to a multiple of its alignment, while size keeps the true
    // length, so the loader's bounds checks see the real end of the data.
    bytes.reset(static_cast<u8*>(std::aligned_alloc(16, (from.size() + 15) & ~size_t{15})));
    std::memcpy(bytes.get(), from.data(), from.size());
  }
};

// The heap is declared before the map because members are initialised in that order, and it is
// still alive when the destructor body hands the map back.
struct CollisionMapHolder {
  CTestHeap heap;
  CStageCollisionMap* map = CStageCollisionMap::Create(&heap);
  ~CollisionMapHolder() { CStageCollisionMap::Destroy(map); }
};

}  // namespace

TEST(StageCollisionMap, LoadsBothLooksAndTurnsTheBoxes) {
  CollisionResourceFixture bare{{}, {CollisionBox(10.0f, 30.0f, 2.0f, 5.0f)}, true};
  CollisionResourceFixture two{{4, 7}, {CollisionBox(0.0f, 1.0f), CollisionBox(-3.0f, 8.0f)}, false};
  CollisionResourceFixture none;
  // The empty resource sits between two others, so a wrong step over its zero bytes would shift
  // the boxes that follow.
  AlignedSection s(talv::fixtures::WriteCollisionShapeSection({bare, none, two}, {two}));
  CollisionMapHolder h;
  ASSERT_TRUE(h.map->LoadShapeTables(s.bytes.get(), s.size, &h.heap));
  ASSERT_EQ(h.map->GetResourceCount(0), 3u);
  ASSERT_EQ(h.map->GetResourceCount(1), 1u);

  // A 32-byte resource is one type-4 box without a header.
  const StageShapeTableEntry* e = h.map->GetShape(0, 0);
  EXPECT_EQ(e->header[0], 1);
  EXPECT_EQ(e->header[1], kStageShapeTypeBox);
  EXPECT_EQ(reinterpret_cast<const u8*>(e->boxes), s.bytes.get() + 32);  // block at 16: 4 + 12 bytes, aligned
  EXPECT_EQ(e->boxes->min[1], -30.0f);
  EXPECT_EQ(e->boxes->max[1], -10.0f);
  EXPECT_EQ(e->boxes->min[2], -5.0f);
  EXPECT_EQ(e->boxes->max[2], -2.0f);
  EXPECT_EQ(e->boxes->min[0], -1.0f);
  EXPECT_EQ(e->boxes->max[0], 2.0f);

  e = h.map->GetShape(0, 1);
  EXPECT_EQ(e->header[0], 0);
  EXPECT_EQ(e->boxes, nullptr);

  // The types 4 and 7 come from the section's own header, unlike the built-in headers of the two
  // entries above.
  e = h.map->GetShape(1, 0);
  EXPECT_EQ(e->header[0], 2);
  EXPECT_EQ(e->header[1], 4);
  EXPECT_EQ(e->header[2], 7);
  // The second box had y from -3 to 8, which also shows that the turn reaches past the first box.
  EXPECT_EQ(e->boxes[1].min[1], -8.0f);
  EXPECT_EQ(e->boxes[1].max[1], 3.0f);
  EXPECT_EQ(h.map->GetShape(1, 1), nullptr);
  EXPECT_EQ(h.map->GetShape(2, 0), nullptr);
}

TEST(StageCollisionMap, RefusesShapeSectionsThatDoNotFit) {
  CollisionResourceFixture two{{4, 4}, {CollisionBox(0.0f, 1.0f), CollisionBox(2.0f, 3.0f)}, false};
  const std::vector<u8> good = talv::fixtures::WriteCollisionShapeSection({two}, {two});
  // Bytes 8 to 11 hold the offset of the look 1 block, whose count comes first and whose first
  // resource size follows 4 bytes later.
  const u32 look1 = orgl::LoadLe32(good.data() + 8);
  struct Case {
    const char* name;
    size_t at;
    u32 value;
    // True patches a single byte, false a 32-bit little-endian word.
    bool byte;
  };
  // Each entry breaks one check. The count 0x40000000 times 4 would wrap to 0 in 32-bit sums, 3
  // boxes need 112 bytes where the resource has 80, and 8 bytes cannot hold a 16-byte header.
  const Case cases[] = {
      {"look 0 offset", 4, static_cast<u32>(good.size()), false},
      {"look 1 count", look1, 0x40000000u, false},
      {"resource size", look1 + 4, 0x1000u, false},
      {"box count", 32, 3, true},
      {"short header", 20, 8, false},
  };
  for (const Case& c : cases) {
    std::vector<u8> bad = good;
    if (c.byte)
      bad[c.at] = static_cast<u8>(c.value);
    else
      talv::fixtures::PutAt<u32>(&bad, c.at, c.value);
    AlignedSection s(bad);
    CollisionMapHolder h;
    EXPECT_FALSE(h.map->LoadShapeTables(s.bytes.get(), s.size, &h.heap)) << c.name;
    EXPECT_EQ(h.map->GetResourceCount(0), 0u) << c.name;
    EXPECT_EQ(h.map->GetShape(0, 0), nullptr) << c.name;
    // The cases that break look 1 matter most here: look 0 is valid, and its boxes must still be
    // untouched.
    EXPECT_EQ(std::memcmp(s.bytes.get(), bad.data(), bad.size()), 0) << c.name << ": boxes turned";
  }
  // Missing section or allocator: no tables, not an error.
  CollisionMapHolder h;
  EXPECT_TRUE(h.map->LoadShapeTables(nullptr, 0, &h.heap));
  EXPECT_EQ(h.map->GetShape(0, 0), nullptr);
}

TEST(StageCollisionMap, FailedAllocationsAreReported) {
  CollisionResourceFixture bare{{}, {CollisionBox(0.0f, 1.0f)}, true};
  AlignedSection s(talv::fixtures::WriteCollisionShapeSection({bare}, {bare}));
  CTestHeap heap;
  CStageCollisionMap* map = CStageCollisionMap::Create(&heap);
  ASSERT_NE(map, nullptr);
  // Set after Create, so the map's own allocation does not use up the one that may succeed.
  heap.FailAfter(1);  // the look-0 table, not the look-1 one
  EXPECT_FALSE(map->LoadShapeTables(s.bytes.get(), s.size, &heap));
  EXPECT_EQ(map->GetShape(0, 0), nullptr);
  EXPECT_FALSE(map->CreateBoxPool(&heap, 4));
  EXPECT_EQ(map->TakeBoxes(1), nullptr);
  CStageCollisionMap::Destroy(map);
  // Zero used bytes prove that the look 0 table was given back when look 1 failed.
  EXPECT_EQ(heap.GetUsedSize(), 0u);
}

TEST(StageCollisionMap, CellsOutsideTheGridAreCellZero) {
  std::vector<u8> block = talv::fixtures::WriteCollisionCells(3, 2);
  CollisionMapHolder h;
  ASSERT_TRUE(h.map->SetCells(block.data(), block.size()));
  EXPECT_EQ(h.map->GetWidth(), 3);
  EXPECT_EQ(h.map->GetHeight(), 2);
  EXPECT_EQ(*h.map->GetCell(2, 1), 6);  // x + (width + 1) z
  // Column 3 is the spare one: the block stores a cell there, yet it counts as outside.
  EXPECT_EQ(*h.map->GetCell(3, 0), 0);
  EXPECT_EQ(*h.map->GetCell(0, 2), 0);
  // A block one byte short of its last cell is refused.
  std::vector<u8> cut(block.begin(), block.begin() + 16 + 8 * 7 - 1);
  // The refused call also drops the grid set before, so even cell 0 is gone.
  EXPECT_FALSE(h.map->SetCells(cut.data(), cut.size()));
  EXPECT_EQ(h.map->GetCell(0, 0), nullptr);
}

TEST(StageCollisionMap, BoxPoolHandsOutItsCapacityOnly) {
  CollisionMapHolder h;
  ASSERT_TRUE(h.map->CreateBoxPool(&h.heap, 5));
  StageCollisionBox* a = h.map->TakeBoxes(3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[2].max[3], 0.0f);
  // Successive takes are contiguous, and 3 + 2 uses up the capacity exactly.
  EXPECT_EQ(h.map->TakeBoxes(2), a + 3);
  EXPECT_EQ(h.map->TakeBoxes(1), nullptr);
  EXPECT_EQ(h.map->GetBoxesTaken(), 5u);
  // Destroying the map leaves the pool alone, so the test releases it itself.
  h.map->ReleaseBoxPool(&h.heap);
  EXPECT_EQ(h.map->TakeBoxes(0), nullptr);
}

TEST(StageCollisionMap, TransformBoxByMatrix) {
  StageCollisionBox in = {{-1.0f, 0.0f, -2.0f, 1.0f}, {1.0f, 4.0f, 2.0f, 1.0f}};
  // A quarter turn about y (x -> -z, z -> x) and a move by (10, 20, 30).
  orgl::S_FLOAT_MATRIX44 m = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {10, 20, 30, 1}}};
  StageCollisionBox out;
  TransformBoxByMatrix(&out, m, in);
  // The z size of 4 becomes the x size, 10 - 2 to 10 + 2, and the x size of 2 becomes the z size,
  // 30 - 1 to 30 + 1.
  const f32 min[4] = {8.0f, 20.0f, 29.0f, 1.0f}, max[4] = {12.0f, 24.0f, 31.0f, 1.0f};
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(out.min[i], min[i]) << i;
    EXPECT_FLOAT_EQ(out.max[i], max[i]) << i;
  }
  TransformBoxByMatrix(&in, orgl::kIdentityMatrix, in);  // in place
  EXPECT_FLOAT_EQ(in.max[1], 4.0f);
}
