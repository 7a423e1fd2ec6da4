#include "game/render/warmap/map_terrain_query.h"

#include <gtest/gtest.h>

#include "game/render/warmap/map_terrain_fixture.h"

namespace {

constexpr f32 kUnit = 0.04125f;  // one height unit with the default scale

struct QueryGrid {
  ::test::MapTerrainFile file{64, 64};
  ::test::OwnedMapTerrain terrain;
  CMapBlockGrid grid;

  bool Build() {
    if (!terrain.Load(file.Bytes(), 4, 4)) return false;
    SMapGridDesc d{};
    d.spacingX = d.spacingZ = 2.5f, d.samplesX = d.samplesZ = 64, d.blockSamplesX = d.blockSamplesZ = 32;
    d.terrain = &terrain.data;
    return grid.Initialize(d);
  }
};

TEST(MapTerrainQuery, SurfaceHeightFollowsTheTwoTriangles) {
  QueryGrid g;
  // Cell (4, 6): A (4, 6) 0, B (5, 6) 40, C (4, 7) 80, D (5, 7) 200 units.
  g.file.SetHeight(5, 6, 40);
  g.file.SetHeight(4, 7, 80);
  g.file.SetHeight(5, 7, 200);
  ASSERT_TRUE(g.Build());
  const f32 x0 = 10.0f, z0 = 15.0f;
  // A's triangle: A + (B - A) fx + (C - A) fz.
  EXPECT_NEAR(GetTerrainHeight(g.grid, x0 + 0.5f, z0 + 1.0f), (40 * 0.2f + 80 * 0.4f) * kUnit, 1e-5f);
  // On the diagonal: A's triangle, which meets D's there anyway.
  EXPECT_NEAR(GetTerrainHeight(g.grid, x0 + 1.25f, z0 + 1.25f), (40 * 0.5f + 80 * 0.5f) * kUnit, 1e-5f);
  // D's triangle: D + (C - D)(1 - fx) + (B - D)(1 - fz) at fx = 0.8, fz = 0.6.
  EXPECT_NEAR(GetTerrainHeight(g.grid, x0 + 2.0f, z0 + 1.5f), (200 + (80 - 200) * 0.2f + (40 - 200) * 0.4f) * kUnit,
              1e-4f);
  EXPECT_FLOAT_EQ(GetSampleHeight(g.grid, 5, 7), 200 * kUnit);
  EXPECT_EQ(GetSampleHeight(g.grid, 65, 7), 0.0f);
  EXPECT_EQ(GetTerrainHeight(g.grid, -0.1f, 3.0f), 0.0f);
  EXPECT_EQ(GetTerrainHeight(g.grid, 160.0f, 3.0f), 0.0f);
  MapVec q[4];
  GetCellQuad(g.grid, q, 4, 6, 1);
  EXPECT_FLOAT_EQ(q[3].x, 12.5f);
  EXPECT_FLOAT_EQ(q[3].z, 17.5f);
  EXPECT_FLOAT_EQ(q[3].y, 200 * kUnit);
}

TEST(MapTerrainQuery, WaterHeights) {
  QueryGrid g;
  g.file.SetWater(2, 3, 10);
  ASSERT_TRUE(g.Build());
  // Tile (2, 3) covers cells 8-11 x 12-15, world [20, 30) x [30, 40).
  EXPECT_FLOAT_EQ(GetWaterHeight(g.grid, 20.0f, 39.9f), WaterLevelFromByte(10));
  EXPECT_EQ(GetWaterHeight(g.grid, 19.9f, 35.0f), 0.0f);
  // No water byte, no water, even over ground at 0.
  EXPECT_EQ(GetWaterHeight(g.grid, 5.0f, 5.0f), 0.0f);
  EXPECT_EQ(GetWaterHeight(g.grid, -5.0f, 35.0f), 0.0f);
  EXPECT_EQ(GetWaterHeight(g.grid, 25.0f, 1e6f), 0.0f);
  EXPECT_TRUE(CellHasWater(g.grid, 11, 12));
  EXPECT_FALSE(CellHasWater(g.grid, 12, 12));
  EXPECT_FALSE(CellHasWater(g.grid, 64, 12));
}

TEST(MapTerrainQuery, PickingRays) {
  QueryGrid g;
  g.file.SetAll(100, 0);  // flat at 4.125
  g.file.SetWater(5, 5, 40);  // 6.6123 over cells 20-23 x 20-23
  ASSERT_TRUE(g.Build());
  const f32 ground = 100 * kUnit;
  MapVec hit{};
  // Straight down from far above: clipped to the highest terrain, then one cell.
  ASSERT_TRUE(PickTerrain(g.grid, &hit, {11.0f, 100.0f, 13.0f, 1.0f}, {0.0f, -200.0f, 0.0f, 0.0f}));
  EXPECT_NEAR(hit.y, ground, 1e-4f);
  EXPECT_NEAR(hit.x, 11.0f, 1e-4f);
  EXPECT_FALSE(PickTerrain(g.grid, &hit, {11.0f, 10.0f, 13.0f, 1.0f}, {0.0f, 5.0f, 0.0f, 0.0f}));
  EXPECT_FALSE(PickTerrain(g.grid, &hit, {11.0f, -0.5f, 13.0f, 1.0f}, {1.0f, 1.0f, 0.0f, 0.0f}));

  // A slanted ray: down 1 per 1 across x, from (1, 10.125) it meets 4.125 at x = 7.
  ASSERT_TRUE(PickTerrain(g.grid, &hit, {1.0f, 10.125f, 1.0f, 1.0f}, {1.0f, -1.0f, 0.0f, 0.0f}));
  EXPECT_NEAR(hit.x, 7.0f, 1e-3f);
  EXPECT_NEAR(hit.y, ground, 1e-3f);

  // Over the flooded tile the ray stops on the water. A vertical ray is one
  // segment: it has to reach down that far.
  const f32 water = WaterLevelFromByte(40);
  EXPECT_FALSE(PickTerrain(g.grid, &hit, {51.0f, 20.0f, 52.0f, 1.0f}, {0.0f, -1.0f, 0.0f, 0.0f}));
  ASSERT_TRUE(PickTerrain(g.grid, &hit, {51.0f, 20.0f, 52.0f, 1.0f}, {0.0f, -50.0f, 0.0f, 0.0f}));
  EXPECT_NEAR(hit.y, water, 1e-4f);

  // A ray that leaves the map before coming down misses.
  EXPECT_FALSE(PickTerrain(g.grid, &hit, {1.0f, 40.0f, 1.0f, 1.0f}, {1.0f, -0.01f, 1.0f, 0.0f}));
}

TEST(MapTerrainQuery, TheFlaresPickerAsksTheGrid) {
  QueryGrid g;
  g.file.SetAll(100, 0);
  ASSERT_TRUE(g.Build());
  CMapGridTerrainPicker picker(&g.grid);
  EXPECT_TRUE(picker.IsRayBlocked({11.0f, 100.0f, 13.0f, 1.0f}, {0.0f, -200.0f, 0.0f, 0.0f}));
  EXPECT_FALSE(picker.IsRayBlocked({11.0f, 10.0f, 13.0f, 1.0f}, {0.0f, 5.0f, 0.0f, 0.0f}));
  CMapGridTerrainPicker none(nullptr);
  EXPECT_FALSE(none.IsRayBlocked({11.0f, 100.0f, 13.0f, 1.0f}, {0.0f, -200.0f, 0.0f, 0.0f}));
}

TEST(MapTerrainQuery, SegmentUnderTheSurfaceHitsAtTheFirstVertex) {
  QueryGrid g;
  g.file.SetAll(300, 0);
  g.file.SetHeight(7, 7, 320);
  ASSERT_TRUE(g.Build());
  MapVec hit{};
  ASSERT_TRUE(IntersectCell(g.grid, &hit, {18.0f, 1.5f, 18.0f, 1.0f}, {19.0f, 1.0f, 19.0f, 1.0f}, 7, 7));
  EXPECT_NEAR(hit.x, 18.0f + 1.0f / 3.0f, 1e-4f);
  EXPECT_FLOAT_EQ(hit.y, 320 * kUnit);
  // Above the cell: no hit; outside the grid: no hit.
  EXPECT_FALSE(IntersectCell(g.grid, &hit, {18.0f, 30.0f, 18.0f, 1.0f}, {19.0f, 31.0f, 19.0f, 1.0f}, 7, 7));
  EXPECT_FALSE(IntersectCell(g.grid, &hit, {18.0f, 1.0f, 18.0f, 1.0f}, {19.0f, 1.5f, 19.0f, 1.0f}, 64, 7));
  EXPECT_FALSE(IntersectCell(g.grid, &hit, {18.0f, 1.0f, 18.0f, 1.0f}, {19.0f, 1.5f, 19.0f, 1.0f}, -1, 7));
}

}  // namespace
