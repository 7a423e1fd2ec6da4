/*
 * Checks the UV tables entry by entry, then the pattern codes and variant flags on small terrains
 * made in memory. The terrain tests share one path: put kinds in a file, load it, initialize a
 * grid on it and read the attribute records back. Expected cells come from AtlasCellOf, which is
 * itself checked against plain numbers.
 */
#include "game/render/warmap/map_pattern_atlas.h"

#include <gtest/gtest.h>

#include "game/render/warmap/map_terrain_fixture.h"

namespace {

TEST(MapPatternAtlas, UvEntriesSpanTheirCellsWithInsetEdges) {
  CMapBlockGrid grid;
  BuildAtlasUvTableA(&grid, 1);
  BuildAtlasUvTableB(&grid, 40);
  EXPECT_EQ(grid.atlasStepA, 1u);
  EXPECT_EQ(grid.GetAtlasStepB(), 32u);
  // Step 40 served only to show the clamp; with step 1 in both tables, one list of expected values
  // fits both.
  BuildAtlasUvTableB(&grid, 1);
  struct Case {
    u32 col, row;
    SMapUvRect uv;
  } cases[] = {
      {16, 0, {16 / 64.0f + 16 / 4096.0f, 16 / 4096.0f, 17 / 64.0f, 1 / 64.0f}},
      {48, 32, {48 / 64.0f + 16 / 4096.0f, 32 / 64.0f + 16 / 4096.0f, 50 / 64.0f, 34 / 64.0f}},
      {31, 47, {31 / 64.0f, 47 / 64.0f, 32 / 64.0f - 16 / 4096.0f, 48 / 64.0f - 16 / 4096.0f}},
      {5, 50, {5 / 64.0f, 50 / 64.0f, 6 / 64.0f, 51 / 64.0f}},
      {63, 63, {62 / 64.0f, 62 / 64.0f, 64 / 64.0f - 8 / 4096.0f, 64 / 64.0f - 8 / 4096.0f}},  // region 27: 2 cells, wraps
  };
  // The cases cover a region's first and last cell, one inside a region, which gets no inset, and
  // regions 11 and 27, which span two cells in spite of step 1.
  for (const Case& c : cases) {
    for (const SMapUvRect* table : {g_atlasUvA, g_atlasUvB}) {
      const SMapUvRect& e = table[c.row * 64 + c.col];
      EXPECT_FLOAT_EQ(e.uMin, c.uv.uMin) << c.col << "," << c.row;
      EXPECT_FLOAT_EQ(e.vMin, c.uv.vMin) << c.col << "," << c.row;
      EXPECT_FLOAT_EQ(e.uMax, c.uv.uMax) << c.col << "," << c.row;
      EXPECT_FLOAT_EQ(e.vMax, c.uv.vMax) << c.col << "," << c.row;
    }
  }
  EXPECT_EQ(&GetAtlasUvB(16), &g_atlasUvB[16]);
}

TEST(MapPatternAtlas, TransitionTiles) {
  BuildTransitionTileUvs();
  EXPECT_FLOAT_EQ(g_transitionTileUvs[0].uMin, 1 / 128.0f);
  EXPECT_FLOAT_EQ(g_transitionTileUvs[0].uMax, 1 / 16.0f);
  EXPECT_FLOAT_EQ(g_transitionTileUvs[15].uMax, 4 / 16.0f - 1 / 128.0f);
  EXPECT_FLOAT_EQ(g_transitionTileUvs[15].vMin, 3 / 16.0f);
  // Tile 6 is row 1, column 2: its near edges touch no border of the sheet, so they are exact.
  EXPECT_FLOAT_EQ(g_transitionTileUvs[6].vMin, 1 / 16.0f);
  EXPECT_FLOAT_EQ(g_transitionTileUvs[6].uMin, 2 / 16.0f);
}

// Pattern codes of sample (x, z) = (2, 2) of a 64 x 64 terrain from the kinds
// of its four corners (corner-bit order (x, z), (x+1, z), (x, z+1), (x+1, z+1)).
struct CodeCase {
  u8 kinds[4];
  u32 x, z;
  // The lowest corner kind, after the cap at 27.
  u32 baseRegion;
  std::vector<std::pair<u32, u8>> layers;  // region, tile code
};

// The same kinds are tried at neighbouring positions to pin down the parity rule. Kinds 5, 5, 1, 1
// give tile 14 at x = 2 and 13 at x = 3, while the diagonal 3, 5, 5, 3 gives tiles 3 and 12 at
// both.
TEST(MapPatternAtlas, PatternCodesFromCornerKinds) {
  const CodeCase cases[] = {
      {{4, 4, 4, 4}, 2, 2, 4, {}},
      {{3, 5, 5, 3}, 2, 2, 3, {{5, 3}, {5, 12}}},
      {{3, 5, 5, 3}, 3, 2, 3, {{5, 3}, {5, 12}}},
      {{6, 6, 6, 1}, 2, 2, 1, {{6, 5}}},
      {{0, 2, 9, 20}, 2, 3, 0, {{2, 12}, {9, 3}, {20, 0}}},
      {{5, 5, 1, 1}, 2, 2, 1, {{5, 14}}},
      {{5, 5, 1, 1}, 3, 2, 1, {{5, 13}}},
      {{1, 5, 1, 5}, 2, 2, 1, {{5, 8}}},
      {{1, 5, 1, 5}, 2, 3, 1, {{5, 4}}},
      {{2, 1, 1, 2}, 2, 2, 1, {{2, 0}, {2, 15}}},
      {{27, 27, 27, 27}, 13, 2, 27, {}},
      {{40, 27, 27, 27}, 2, 2, 27, {}},
  };
  for (const CodeCase& c : cases) {
    ::test::MapTerrainFile file(64, 64);
    // The four corners in the order of their mask bits.
    file.SetAttribute(c.x, c.z, 0, c.kinds[0]);
    file.SetAttribute(c.x + 1, c.z, 0, c.kinds[1]);
    file.SetAttribute(c.x, c.z + 1, 0, c.kinds[2]);
    file.SetAttribute(c.x + 1, c.z + 1, 0, c.kinds[3]);
    ::test::OwnedMapTerrain t;
    ASSERT_TRUE(t.Load(file.Bytes(), 4, 4));
    CMapBlockGrid grid;
    SMapGridDesc d{};
    d.spacingX = d.spacingZ = 2.5f, d.samplesX = d.samplesZ = 64, d.blockSamplesX = d.blockSamplesZ = 32;
    d.terrain = &t.data;
    // The test makes no code pass of its own: it checks the codes as they stand after Initialize.
    ASSERT_TRUE(grid.Initialize(d));
    const SMapAttributeRecord& a = t.data.Attribute(c.x, c.z);
    EXPECT_EQ(a.baseCell, AtlasCellOf(c.baseRegion, c.x, c.z)) << c.x << "," << c.z;
    // Layer bits start at bit 8 and have no gaps: two layers read as 3, none as 0.
    EXPECT_EQ((a.flags >> 8) & 0xF, (1u << c.layers.size()) - 1) << int(c.kinds[0]) << " at " << c.x;
    for (u32 k = 0; k < c.layers.size(); ++k) {
      EXPECT_EQ(a.layerCells[k], AtlasCellOf(c.layers[k].first, c.x, c.z));
      EXPECT_EQ(a.tileCodes[k], c.layers[k].second) << "layer " << k << " kinds " << int(c.kinds[0]);
    }
  }
}

TEST(MapPatternAtlas, AtlasCellsAndEdgesOfTheMap) {
  EXPECT_EQ(AtlasCellOf(27, 13, 2), (56 + 2) * 64 + 61);  // row 56 + (2 mod 8), column 56 + (13 mod 8)
  EXPECT_EQ(AtlasCellOf(1, 20, 17), 1 * 64 + 16 + 4);
  // The last column reads two corners only: a higher kind beyond it is unseen.
  ::test::MapTerrainFile file(32, 32);
  for (u32 z = 0; z < 32; ++z) file.SetAttribute(31, z, 0, 2);
  // Sample (31, 4) now has kind 2 itself and kind 1 below it, so 1 becomes the base and 2 a layer.
  file.SetAttribute(31, 5, 0, 1);
  ::test::OwnedMapTerrain t;
  ASSERT_TRUE(t.Load(file.Bytes(), 1, 1));
  CMapBlockGrid grid;
  SMapGridDesc d{};
  d.spacingX = d.spacingZ = 2.5f, d.samplesX = d.samplesZ = 32, d.blockSamplesX = d.blockSamplesZ = 32;
  d.terrain = &t.data;
  ASSERT_TRUE(grid.Initialize(d));
  const SMapAttributeRecord& edge = t.data.Attribute(31, 4);
  EXPECT_EQ(edge.baseCell, AtlasCellOf(1, 31, 4));
  EXPECT_EQ(edge.flags & 0x0F00, kMapFlagLayer0);
  EXPECT_EQ(edge.tileCodes[0], 15);  // kind 2 at corner bit 0 only
  // The corner sample reads itself alone.
  EXPECT_EQ(t.data.Attribute(31, 31).flags & 0x0F00, 0);
}

TEST(MapPatternAtlas, VariantFlags) {
  ::test::MapTerrainFile file(32, 32);
  // Kinds 1 and 9 are in the flagged group; 2 is even, and 11 is odd but outside it.
  file.SetAttribute(0, 0, 0, 1);
  file.SetAttribute(1, 0, 0, 2);
  file.SetAttribute(2, 0, 0, 9);
  file.SetAttribute(3, 0, 0, 11);
  file.SetAttribute(4, 0, 0x02, 1);  // flag bits 4 from the file stay
  ::test::OwnedMapTerrain t;
  ASSERT_TRUE(t.Load(file.Bytes(), 1, 1));
  CMapBlockGrid grid;
  SMapGridDesc d{};
  d.spacingX = d.spacingZ = 2.5f, d.samplesX = d.samplesZ = 32, d.blockSamplesX = d.blockSamplesZ = 32;
  d.terrain = &t.data;
  ASSERT_TRUE(grid.Initialize(d));
  grid.UpdateVariantFlags(3);
  auto variant = [&](u32 x) { return (t.data.Attribute(x, 0).flags & kMapFlagVariant) != 0; };
  EXPECT_TRUE(variant(0));
  EXPECT_FALSE(variant(1));
  EXPECT_TRUE(variant(2));
  EXPECT_FALSE(variant(3));
  EXPECT_TRUE(variant(4));
  EXPECT_EQ(t.data.Attribute(4, 0).flags & 0x10, 0x10);
  // A set other than 3 clears the flag on all samples, including those flagged just before.
  grid.UpdateVariantFlags(2);
  for (u32 x = 0; x < 5; ++x) EXPECT_FALSE(variant(x));
  // A later code pass moves a flagged even kind up by one.
  t.data.Attribute(10, 0).flags |= kMapFlagVariant;
  // The other three corners are 8, so the flagged 6 stays lowest after it moves up and shows as
  // base 7. The flag is set by hand, as UpdateVariantFlags would clear it on an even kind.
  t.data.Attribute(10, 0).kind = 6;
  t.data.Attribute(11, 0).kind = 8;
  t.data.Attribute(10, 1).kind = 8;
  t.data.Attribute(11, 1).kind = 8;
  // Rebuilds one sample only; its neighbours are read but not rewritten.
  grid.BuildPatternCodes(10, 0, 11, 1);
  EXPECT_EQ(t.data.Attribute(10, 0).baseCell, AtlasCellOf(7, 10, 0));
}

}  // namespace
