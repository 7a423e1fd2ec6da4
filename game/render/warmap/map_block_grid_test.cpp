/*
 * Lays a small grid over a terrain file built in memory and checks what the grid derives from it:
 * sample positions, corner boxes, water levels, block flags and excluded rectangles. Heights,
 * codes, water and exclusions go into the fixture first and Build comes after, since Build loads
 * the bytes and takes the rectangles as they stand at that call. The scene-grid test loads no
 * terrain: it fills the fields of a bare grid by hand and asks it about single blocks.
 */
#include "game/render/warmap/map_block_grid.h"

#include <gtest/gtest.h>

#include "game/render/warmap/map_terrain_fixture.h"

namespace {

// A 64 x 64-sample terrain (2 x 2 blocks) at origin (10, -20).
struct GridFixture {
  ::test::MapTerrainFile file{64, 64};
  ::test::OwnedMapTerrain terrain;
  CMapBlockGrid grid;
  std::vector<SMapBlockRect> excluded;

  // Fill `excluded` before the call: the descriptor takes a raw pointer into the vector's storage,
  // which a later push could move.
  bool Build() {
    if (!terrain.Load(file.Bytes(), 4, 4)) return false;
    SMapGridDesc d{};
    d.originX = 10.0f, d.originZ = -20.0f, d.spacingX = d.spacingZ = 2.5f;
    d.samplesX = d.samplesZ = 64, d.blockSamplesX = d.blockSamplesZ = 32;
    d.terrain = &terrain.data;
    d.excludedRects = excluded.data();
    d.excludedRectCount = static_cast<u32>(excluded.size());
    return grid.Initialize(d);
  }
};

TEST(MapBlockGrid, SamplePositionsAndCorners) {
  GridFixture f;
  f.file.SetHeight(64, 64, 100);
  f.file.SetHeight(40, 10, 200);
  f.file.SetHeight(33, 1, 4);
  ASSERT_TRUE(f.Build());
  // Sample 64 is the far edge of the last block and still valid: x = 10 + 64 * 2.5 = 170, z = -20
  // + 64 * 2.5 = 140, y = 100 * 0.04125.
  const auto p = f.grid.GetSamplePosition(64, 64);
  EXPECT_FLOAT_EQ(p.x, 170.0f);
  EXPECT_FLOAT_EQ(p.y, 4.125f);
  EXPECT_FLOAT_EQ(p.z, 140.0f);
  // An index below 0 or above 64 on either axis gives the zero vector.
  for (auto [sx, sz] : {std::pair{-1, 0}, {65, 0}, {0, 65}, {3, -1}}) {
    const auto q = f.grid.GetSamplePosition(sx, sz);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
  }
  orgl::S_FLOAT_VECTOR4 c[8];
  // Block (1, 0) starts at sample 32, so x runs from 10 + 32 * 2.5 = 90 to 170. Sample (40, 10)
  // lies inside it and sets the top, while untouched samples keep the bottom at 0.
  f.grid.GetBlockCorners(1, 0, c);
  EXPECT_FLOAT_EQ(c[0].x, 90.0f);
  EXPECT_FLOAT_EQ(c[1].x, 170.0f);
  EXPECT_FLOAT_EQ(c[0].z, -20.0f);
  EXPECT_FLOAT_EQ(c[2].z, 60.0f);
  EXPECT_FLOAT_EQ(c[0].y, 0.0f);
  EXPECT_FLOAT_EQ(c[7].y, 200 * 0.04125f);
  EXPECT_EQ(c[7].w, 1.0f);
  // The axes are handled apart: column 2 zeroes the x values, yet row 1 still ends at z = -20 + 64
  // * 2.5 = 140.
  f.grid.GetBlockCorners(2, 1, c);  // x outside the grid
  EXPECT_EQ(c[0].x, 0.0f);
  EXPECT_EQ(c[1].x, 0.0f);
  EXPECT_FLOAT_EQ(c[3].z, 140.0f);
}

TEST(MapBlockGrid, WaterLevelAndFlags) {
  GridFixture f;
  f.file.SetAll(10, 63);
  // Block (0, 0): tiles 0, 2.0-ish, same: level.  Block (1, 0): two levels.
  f.file.SetWater(1, 0, 20);
  // Eight water tiles span a block side, so tile 7 is the last of block 0 and tile 8 the first of
  // block 1.
  f.file.SetWater(2, 0, 20);
  f.file.SetWater(8, 0, 20);
  f.file.SetWater(9, 0, 10);
  // Block (1, 1): water then dry in the same row.
  f.file.SetWater(8, 8, 20);
  f.file.SetWater(9, 9, 0);
  ASSERT_TRUE(f.Build());
  const f32 level20 = WaterLevelFromByte(20);
  const SMapBlockBounds& b00 = f.grid.Block(0, 0);
  EXPECT_FLOAT_EQ(b00.waterLevel, level20);
  // The water lies above the ground here.
  EXPECT_FLOAT_EQ(b00.maxHeight, level20);
  EXPECT_FLOAT_EQ(b00.minHeight, 10 * 0.04125f);
  // Flooded tiles beside dry ones: the first dry tile after water breaks it.
  EXPECT_EQ(b00.flags, kMapBlockWater);
  // All samples here have code 63, yet a partly flooded block does not get the all-sea flag; a
  // wholly dry or wholly flooded one does.
  EXPECT_EQ(f.grid.Block(1, 0).flags, kMapBlockWater);
  EXPECT_FLOAT_EQ(f.grid.Block(1, 0).waterLevel, level20);
  EXPECT_EQ(f.grid.Block(1, 1).flags, kMapBlockWater);
  // A dry block of code 63: level, no water.
  EXPECT_EQ(f.grid.Block(0, 1).flags, kMapBlockAllSea);
  EXPECT_EQ(f.grid.Block(0, 1).waterLevel, 0.0f);
}

TEST(MapBlockGrid, FloodedLevelBlock) {
  GridFixture f;
  f.file.SetAll(1, 63);
  for (u32 tz = 0; tz < 8; ++tz)
    for (u32 tx = 0; tx < 8; ++tx) f.file.SetWater(tx, tz, 30);
  // Replaces the heights and codes set above but leaves the water tiles, which the water flag
  // checked below depends on.
  f.file.SetAll(2, 0);
  // Sample 32 lies on the edge shared with the next block, so both loops include it.
  for (u32 sz = 0; sz <= 32; ++sz)
    for (u32 sx = 0; sx <= 32; ++sx) f.file.SetHeight(sx, sz, 1, 63);
  ASSERT_TRUE(f.Build());
  const SMapBlockBounds& b = f.grid.Block(0, 0);
  EXPECT_EQ(b.flags, kMapBlockWater | kMapBlockAllSea);
  EXPECT_FLOAT_EQ(b.minHeight, 0.04125f);
  EXPECT_FLOAT_EQ(b.maxHeight, WaterLevelFromByte(30));  // the water lies above every sample
  // Block (1, 0) touches code-63 samples only along its left edge.
  EXPECT_EQ(f.grid.Block(1, 0).flags, 0);
  EXPECT_TRUE(f.grid.SubBlockIsCode63(7, 7));
  EXPECT_FALSE(f.grid.SubBlockIsCode63(8, 0));
  EXPECT_TRUE(f.grid.SubBlockIsCode0(9, 9));
}

TEST(MapBlockGrid, ExcludedBlocksCarryOnlyTheirFlag) {
  GridFixture f;
  f.file.SetWater(0, 0, 5);
  // The rectangle covers block (0, 0) alone. Its water level is still worked out, but the water
  // flag is left off.
  f.excluded = {{0, 0, 1, 1}};
  ASSERT_TRUE(f.Build());
  EXPECT_EQ(f.grid.Block(0, 0).flags, kMapBlockExcluded);
  EXPECT_FLOAT_EQ(f.grid.Block(0, 0).waterLevel, WaterLevelFromByte(5));
  EXPECT_EQ(f.grid.Block(1, 0).flags, kMapBlockAllFlat);
}

TEST(MapBlockGrid, SceneGridsAndTheirExcludedRectangles) {
  CMapTerrainData unused;
  const SMapGridDesc g0 = MakeMapGridDesc(0, &unused, nullptr);
  const SMapGridDesc g1 = MakeMapGridDesc(1, &unused, nullptr);
  EXPECT_EQ(g0.samplesX, 1536u);
  EXPECT_EQ(g1.samplesZ, 384u);
  EXPECT_FLOAT_EQ(g1.originX, 3360.0f);
  EXPECT_FLOAT_EQ(g1.originZ, -960.0f);
  CMapBlockGrid probe;
  // 1536 / 32 gives 48 columns, so column 48, asked for below, is one past the last.
  probe.samplesX = 1536, probe.samplesZ = 768, probe.blockSamplesX = probe.blockSamplesZ = 32;
  probe.excludedRects = g0.excludedRects;
  probe.excludedRectCount = g0.excludedRectCount;
  EXPECT_TRUE(probe.IsExcluded(15, 0));
  // Blocks (15, 0) and (14, 9) are excluded but (15, 9) is not, which a single rectangle could not
  // produce.
  EXPECT_FALSE(probe.IsExcluded(15, 9));
  EXPECT_TRUE(probe.IsExcluded(14, 9));
  EXPECT_FALSE(probe.IsExcluded(48, 14));
  EXPECT_FLOAT_EQ(MapGridTextureRect(1).uMax, 0.30419921875f);
}

TEST(MapBlockGrid, RefusesTerrainSmallerThanTheGrid) {
  GridFixture f;
  ASSERT_TRUE(f.terrain.Load(f.file.Bytes(), 4, 4));
  SMapGridDesc d = MakeMapGridDesc(0, &f.terrain.data, nullptr);
  EXPECT_FALSE(f.grid.Initialize(d));
  d.samplesX = d.samplesZ = 64;
  // 64 samples do not divide into blocks of 6. A refused Initialize leaves the grid usable for
  // another try, as the last call shows.
  d.blockSamplesX = 6;
  EXPECT_FALSE(f.grid.Initialize(d));
  d.blockSamplesX = 32;
  EXPECT_TRUE(f.grid.Initialize(d));
  EXPECT_EQ(f.grid.blocks.size(), 4u);
}

}  // namespace
