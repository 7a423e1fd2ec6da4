/*
 * Checks the cell map queries against maps whose bytes come from a fixture writer. Each map is
 * created on a test heap over those bytes, so the byte vector has to stay alive while the map is
 * queried. The cases cover side selection, the size check at creation and the blocked halves,
 * together with positions just outside the map.
 */
#include "game/stage/stage_cell_map.h"

#include <gtest/gtest.h>

#include "game/data/fake_file_source.h"
#include "tools/fixtures/route_data.h"

namespace {

TEST(StageCellMap, GroundAttributeBySideNearestToThePoint) {
  // Sides: -x 1, -z 2, +x 3, +z 4 in cell (1, 0) of a 2 x 1 map.
  std::vector<talv::fixtures::StageCellFixture> cells(2);
  // One digit per side, lowest first: -x, -z, +x, +z.
  cells[1].attribute = 0x4321;
  const std::vector<u8> bytes = talv::fixtures::WriteStageCellMap(2, 1, cells);
  CTestHeap heap;
  StageCellMap* map = CreateGroundAttributeGrid(&heap, bytes.data(), bytes.size(), 2, 1);
  ASSERT_NE(map, nullptr);
  struct Case {
    u32 x, z;
    f32 fx, fz;
    u32 attribute;
  };
  // The points (0.5, 0.5) and (0.9, 0.9) are ties, which z decides: -z at the centre, +z at the
  // corner. The cell numbers 2 and 0xFFFFFFFF lie beyond the width.
  for (const Case c : {Case{1, 0, 0.5f, 0.5f, 2}, Case{1, 0, 0.9f, 0.9f, 4}, Case{1, 0, 0.9f, 0.6f, 3},
                       Case{1, 0, 0.1f, 0.4f, 1}, Case{1, 0, 0.5f, 0.1f, 2}, Case{2, 0, 0.5f, 0.5f, 0},
                       Case{1, 1, 0.5f, 0.5f, 0}, Case{0xFFFFFFFFu, 0, 0.5f, 0.5f, 0}, Case{0, 0, 0.9f, 0.5f, 0}}) {
    EXPECT_EQ(GetGroundAttribute(map, c.x, c.z, c.fx, c.fz), c.attribute) << c.x << " " << c.fx << " " << c.fz;
  }
  // 950 and 490 scale to 1.9 and 0.98, so z is farther from the centre (0.48 against 0.4) and +z
  // answers.
  EXPECT_EQ(GetGroundAttributeAt(map, 950.0f, 490.0f), 4u);
  EXPECT_EQ(GetGroundAttributeAt(map, -1.0f, 100.0f), 0u);
  DestroyGroundAttributeGrid(map);
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

TEST(StageCellMap, CellsMustFitTheBlock) {
  const std::vector<u8> bytes = talv::fixtures::WriteStageCellMap(3, 2, {});
  CTestHeap heap;
  // 3 x 2 cells of 18 bytes need 108 bytes, and 3 x 3 need 162.
  EXPECT_EQ(CreateGroundAttributeGrid(&heap, bytes.data(), bytes.size() - 1, 3, 2), nullptr);
  EXPECT_EQ(CreateGroundAttributeGrid(&heap, bytes.data(), bytes.size(), 3, 3), nullptr);
  heap.SetFailAllocations(true);
  EXPECT_EQ(CreateGroundAttributeGrid(&heap, bytes.data(), bytes.size(), 3, 2), nullptr);
}

TEST(StageCellMap, BlockedCellsAndHalves) {
  std::vector<talv::fixtures::StageCellFixture> cells(6);
  // The cell number equals its first-layer code, so x = 500 * code + lx selects the code under
  // test.
  for (u8 code = 1; code <= 5; ++code) cells[code].code0 = code;
  cells[0].code1 = 1;
  const std::vector<u8> bytes = talv::fixtures::WriteStageCellMap(6, 1, cells);
  CTestHeap heap;
  StageCellMap* map = CreateGroundAttributeGrid(&heap, bytes.data(), bytes.size(), 6, 1);
  ASSERT_NE(map, nullptr);
  struct Case {
    f32 lx, lz;      // inside the cell
    i32 covered[6];  // codes 0-5 with halves
  };
  // The four points lie in the four triangles cut by both diagonals, so each is covered by one of
  // codes 2 and 3 and one of 4 and 5.
  for (const Case c : {Case{100, 300, {0, 1, 1, 0, 1, 0}}, Case{400, 300, {0, 1, 0, 1, 0, 1}},
                       Case{300, 100, {0, 1, 0, 1, 1, 0}}, Case{200, 450, {0, 1, 1, 0, 0, 1}}}) {
    for (u32 code = 0; code <= 5; ++code) {
      const f32 x = 500.0f * code + c.lx;
      EXPECT_EQ(StageGridContains(map, x, c.lz, true, 0), c.covered[code]) << code << " " << c.lx << " " << c.lz;
      EXPECT_EQ(StageGridContains(map, x, c.lz, false, 0), code != 0 ? 1 : 0);
    }
  }
  // Cell 0 is free in the first layer and blocked only in the second.
  EXPECT_EQ(StageGridContains(map, 100, 100, true, 1), 1);
  EXPECT_EQ(StageGridContains(map, 3100, 100, true, 0), 0);
  EXPECT_EQ(StageGridContains(map, 100, -1, true, 0), 0);
  DestroyGroundAttributeGrid(map);
}

}  // namespace
