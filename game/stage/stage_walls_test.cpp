/*
 * Checks the wall lines and the region list by themselves, then through the stage that holds them.
 * Inputs sit in small tables whose case names are printed on failure; the segment and wall tables
 * run a second time with the operands exchanged, because neither answer may depend on their order.
 * Coordinates are picked against the 5000-unit cells, so that a case can turn on the cell lookup
 * alone even where the segments themselves cross.
 */
#include "game/stage/stage_walls.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/core/maths.h"
#include "game/stage/stage.h"

namespace {

constexpr f32 kWallTestNaN = std::numeric_limits<f32>::quiet_NaN();

orgl::S_FLOAT_VECTOR4 WallTestPoint(f32 x, f32 z) { return {x, 0.0f, z, 1.0f}; }

TEST(StageWalls, GroundSegmentsCrossWhenEachSplitsTheOther) {
  struct Case {
    const char* name;
    f32 a[4];  // segment a-b
    f32 c[4];  // segment c-d
    bool cross;
  } cases[] = {
      {"an X", {0, 0, 10, 10}, {0, 10, 10, 0}, true},
      {"parallel", {0, 0, 10, 0}, {0, 1, 10, 1}, false},
      {"an end touching the other", {0, 0, 10, 0}, {5, 0, 5, 10}, true},
      {"ends meeting", {0, 0, 10, 0}, {10, 0, 20, 5}, true},
      {"collinear and overlapping", {0, 0, 10, 0}, {5, 0, 15, 0}, true},
      {"collinear apart", {0, 0, 10, 0}, {11, 0, 20, 0}, false},
      {"short of the other", {0, 0, 10, 0}, {5, 0.5f, 5, 10}, false},
      {"boxes overlap, no crossing", {0, 0, 10, 10}, {6, 0, 10, 3}, false},
      {"beside the other's end", {0, 0, 10, 0}, {11, -5, 11, 5}, false},
  };
  // Two rows each pin down one half of the test. In "collinear apart" all cross products are 0, so
  // only the bounding boxes (x up to 10 against x from 11) reject it. In "boxes overlap, no
  // crossing" x - z is 6 and 7 at the second segment's ends, both on one side of the first, so
  // only the side check does.
  for (const Case& k : cases) {
    EXPECT_EQ(DoGroundSegmentsCross(k.a[0], k.a[1], k.a[2], k.a[3], k.c[0], k.c[1], k.c[2], k.c[3]), k.cross) << k.name;
    EXPECT_EQ(DoGroundSegmentsCross(k.c[0], k.c[1], k.c[2], k.c[3], k.a[0], k.a[1], k.a[2], k.a[3]), k.cross)
        << k.name << ", swapped";
  }
}

TEST(StageWalls, ALineMarksTheRouteCellsItPassesThrough) {
  CStageWallLines walls;
  // Along z = 2500 from x = 1000 to 14000: cells (0-2, 0). A diagonal from
  // (21000, 1000) to (29000, 8000): cells (4, 0), (5, 0), (5, 1) only.
  const SStageWallLine lines[] = {{1000, 2500, 14000, 2500}, {21000, 1000, 29000, 8000}};
  ASSERT_EQ(walls.Set(lines, 2), 2u);
  EXPECT_EQ(walls.GetCount(), 2);
  for (i32 x : {0, 1, 2}) EXPECT_TRUE(walls.IsWallCell(x, 0)) << x;
  EXPECT_FALSE(walls.IsWallCell(3, 0));
  EXPECT_FALSE(walls.IsWallCell(0, 1));
  EXPECT_TRUE(walls.IsWallCell(4, 0));
  EXPECT_TRUE(walls.IsWallCell(5, 0));
  EXPECT_TRUE(walls.IsWallCell(5, 1));
  // The diagonal is at z 4500 when x reaches 25000 and gets to z 5000 near x 25571, so it enters
  // row 1 from cell (5, 0). Marking its whole bounding box would set (4, 1) too.
  EXPECT_FALSE(walls.IsWallCell(4, 1));
  // Off the set.
  EXPECT_FALSE(walls.IsWallCell(-1, 0));
  // Bit x + 32 z would take (32, 0) for cell (0, 1), so x needs a bound of its own.
  EXPECT_FALSE(walls.IsWallCell(32, 0));

  f32 a[2], b[2];
  walls.GetLine(1, a, b);
  EXPECT_EQ(a[0], 21000.0f);
  EXPECT_EQ(b[1], 8000.0f);
  walls.GetLine(2, a, b);  // past the count
  EXPECT_EQ(a[0], 0.0f);
  EXPECT_EQ(b[1], 0.0f);

  // Setting again forgets the old lines and their cells.
  const SStageWallLine other{60000, 60000, 61000, 61000};
  ASSERT_EQ(walls.Set(&other, 1), 1u);
  EXPECT_FALSE(walls.IsWallCell(0, 0));
  EXPECT_TRUE(walls.IsWallCell(12, 12));
}

TEST(StageWalls, LinesThatAreNotNumbersOrPastTheCapacityAreDropped) {
  std::vector<SStageWallLine> lines(kStageWallLineCapacity + 10, SStageWallLine{100, 100, 200, 200});
  lines[3].bz = kWallTestNaN;
  lines[4].ax = std::numeric_limits<f32>::infinity();
  CStageWallLines walls;
  // 266 lines less the 2 bad ones leave 264, so the full 256 comes back only if a dropped line
  // takes no slot.
  EXPECT_EQ(walls.Set(lines.data(), static_cast<u32>(lines.size())), kStageWallLineCapacity);
  // Lines far off the set are kept but mark no cell.
  const SStageWallLine far{-90000, -90000, -80000, -80000};
  // These ends lie in cells -18 and -16 on both axes; marking has to clip them, not wrap them into
  // the set.
  EXPECT_EQ(walls.Set(&far, 1), 1u);
  for (i32 z = 0; z < 32; ++z)
    for (i32 x = 0; x < 32; ++x) ASSERT_FALSE(walls.IsWallCell(x, z)) << x << "," << z;
  EXPECT_EQ(walls.Set(nullptr, 0), 0u);
}

TEST(StageWalls, AWallBetweenNeedsACrossingLineAndAWalledCellUnderAPoint) {
  CStageWallLines walls;
  // A wall along x = 5200 from z = 3000 to 4900, inside cell (1, 0) only.
  const SStageWallLine wall{5200, 3000, 5200, 4900};
  ASSERT_EQ(walls.Set(&wall, 1), 1u);
  struct Case {
    const char* name;
    orgl::S_FLOAT_VECTOR4 a, b;
    bool wall;
  } cases[] = {
      {"across it", WallTestPoint(4000, 4000), WallTestPoint(6000, 4000), true},
      {"both on one side", WallTestPoint(5500, 3500), WallTestPoint(6000, 4500), false},
      {"past its end", WallTestPoint(4000, 4950), WallTestPoint(6000, 4950), false},
      {"touching its end", WallTestPoint(4000, 4900), WallTestPoint(6000, 4900), true},
      // From cell (0, 0) to cell (1, 1) through cell (1, 0): neither point
      // stands in a walled cell, so the lines are not asked.
      {"through a walled cell between", WallTestPoint(4900, 3000), WallTestPoint(5500, 5100), false},
      {"a point that is not a number", WallTestPoint(kWallTestNaN, 4000), WallTestPoint(4000, 4000), false},
      {"both points off the set", WallTestPoint(170000, 4000), WallTestPoint(171000, 4000), false},
  };
  // "through a walled cell between" does meet the wall, at x 5200 and z 4050, and is still false
  // because the cells looked up are (0, 0) and (1, 1). In "past its end" the point at x 6000
  // stands in the walled cell, so there the segment test itself says no.
  for (const Case& k : cases) {
    EXPECT_EQ(walls.IsWallBetween(k.a, k.b), k.wall) << k.name;
    // In "across it" only the point at x 6000 stands in the walled cell, so both passes hold only
    // if either point's cell counts.
    EXPECT_EQ(walls.IsWallBetween(k.b, k.a), k.wall) << k.name << ", reversed";
  }
}

TEST(StageWalls, RegionsHoldTheirRectanglesBoundsIncluded) {
  const SStageRegion regions[] = {
      {0, 1000, 1000, 2000, 3000},
      {-1, 5000, 5000, 6000, 6000},
      {2, 9000, 9000, 8000, 9500},  // min above max: dropped
      {3, kWallTestNaN, 0, 100, 100},       // not a number: dropped
  };
  CStageRegionList list;
  // The region with id -1 is kept: leaving it out is decided by each query, not here.
  ASSERT_EQ(list.Set(regions, 4), 2u);
  struct Case {
    const char* name;
    f32 x, z;
    bool skip;
    bool inside;
  } cases[] = {
      {"inside", 1500, 2500, true, true},
      {"on the corner", 2000, 3000, true, true},
      {"just outside", 2000.5f, 3000, true, false},
      {"a negative id, skipped", 5500, 5500, true, false},
      {"a negative id, counted", 5500, 5500, false, true},
      {"in a dropped rectangle", 8500, 9200, false, false},
      {"not a number", kWallTestNaN, 2500, false, false},
  };
  for (const Case& k : cases) EXPECT_EQ(list.Contains(k.x, k.z, k.skip), k.inside) << k.name;

  // Equal rectangles are not merged: 65 copies fill the 64 slots and the last is dropped.
  std::vector<SStageRegion> many(kStageRegionCapacity + 1, SStageRegion{1, 0, 0, 10, 10});
  EXPECT_EQ(list.Set(many.data(), static_cast<u32>(many.size())), kStageRegionCapacity);
}

TEST(StageWalls, TheStageAnswersForItsLinesAndRegions) {
  CStage stage;
  EXPECT_EQ(stage.GetWallLineCount(), 0);
  EXPECT_FALSE(stage.IsWallBetween(WallTestPoint(4000, 4000), WallTestPoint(6000, 4000))) << "no lines: no walls";
  EXPECT_FALSE(IsInStageRegion(&stage, 1500, 2500, true)) << "no regions";
  EXPECT_FALSE(IsInStageRegion(nullptr, 1500, 2500, true)) << "no stage";

  // The wall runs on the border of columns 0 and 1. The two points asked about below stand one in
  // each, so the answer does not hang on which column the border belongs to.
  const SStageWallLine wall{5000, 0, 5000, 9000};
  ASSERT_EQ(stage.m_wallLines.Set(&wall, 1), 1u);
  const SStageRegion region{0, 1000, 1000, 2000, 3000};
  ASSERT_EQ(stage.m_regions.Set(&region, 1), 1u);
  EXPECT_EQ(stage.GetWallLineCount(), 1);
  f32 a[2], b[2];
  stage.GetWallLine(0, a, b);
  EXPECT_EQ(b[1], 9000.0f);
  EXPECT_TRUE(stage.IsWallBetween(WallTestPoint(4000, 4000), WallTestPoint(6000, 4000)));
  EXPECT_TRUE(IsInStageRegion(&stage, 1500, 2500, true));
}

}  // namespace
