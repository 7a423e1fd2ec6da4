#include "game/render/warmap/map_lod_blocks.h"

#include <gtest/gtest.h>

#include "engine/core/half_float.h"
#include "engine/gfx/gfx_test_support.h"
#include "game/render/warmap/map_mesh_common.h"
#include "game/render/warmap/map_stream_pool.h"
#include "game/render/warmap/map_terrain_fixture.h"

namespace {

struct LodGrid {
  ::test::MapTerrainFile file{64, 32};
  ::test::OwnedMapTerrain terrain;
  CMapBlockGrid grid;
  u16 textures[2] = {0, 3};

  bool Build() {
    if (!terrain.Load(file.Bytes(), 2, 2)) return false;
    SMapGridDesc d{};
    d.spacingX = d.spacingZ = 2.5f, d.samplesX = 64, d.samplesZ = 32, d.blockSamplesX = d.blockSamplesZ = 32;
    d.terrain = &terrain.data;
    d.blockTextures = textures;
    return grid.Initialize(d);
  }
};

TEST(MapLodBlocks, LevelStrips) {
  const std::vector<u16> l0 = BuildLodLevelIndices(32, 0);
  EXPECT_EQ(std::vector<u16>(l0.begin(), l0.begin() + 4), (std::vector<u16>{0, 33, 1, 34}));
  EXPECT_EQ(l0[66], 65);  // first join (row 1, column 32), (row 1, column 0)
  EXPECT_EQ(l0[67], 33);
  // Level 4: a 3 x 3 grid and 12 skirt vertices (G = 9).
  const std::vector<u16> l4 = BuildLodLevelIndices(32, 4);
  const std::vector<u16> expected = {
      0, 3, 1, 4, 2, 5, 5, 3, 3, 6, 4, 7, 5, 8, 8,  // grid, then (b, a)
      9, 9, 0, 10, 1, 11, 2, 2, 6,                  // top skirt and join
      6, 12, 7, 13, 8, 14, 14, 0,                   // bottom skirt and join
      0, 15, 3, 16, 6, 17, 17, 18,                  // left skirt and join
      18, 2, 19, 5, 20, 8};                         // right skirt
  EXPECT_EQ(l4, expected);
  for (u32 level = 0; level <= 4; ++level) {
    const u32 a = 32 >> level;
    const u32 vertices = (a + 1) * (a + 1) + 4 * (a + 1);
    for (u16 i : BuildLodLevelIndices(32, level)) ASSERT_LT(i, vertices) << level;
  }
}

TEST(MapLodBlocks, VerticesAndSkirts) {
  LodGrid g;
  g.file.SetHeight(34, 32, 100);
  g.file.EditHeight(34, 32, [](SMapHeightRecord& r) { r.normal[2] = 0; });
  ASSERT_TRUE(g.Build());
  const std::vector<SMapLodVertex> v1 = BuildLodBlockVertices(g.grid, 1, 0, 1);
  ASSERT_EQ(v1.size(), 357u);
  EXPECT_EQ(v1.size() * sizeof(SMapLodVertex), 14280u);
  EXPECT_EQ(BuildLodBlockVertices(g.grid, 1, 0, 4).size(), 21u);
  // Grid vertex (16, 1): sample (34, 32), the bottom edge.
  const SMapLodVertex& p = v1[16 * 17 + 1];
  EXPECT_FLOAT_EQ(p.x, 85.0f);
  EXPECT_FLOAT_EQ(p.y, 100 * 0.04125f);
  EXPECT_FLOAT_EQ(p.z, 80.0f);
  EXPECT_FLOAT_EQ(orgl::HalfToFloat(p.local[0]), 2.0f / 32.0f);
  EXPECT_EQ(p.detail[1], 0x3C00);
  // Bottom skirt vertex 1 hangs 12.5 under that sample, faces +z, and maps
  // straight to (34 / 64, 1).
  const SMapLodVertex& s = v1[289 + 17 + 1];
  EXPECT_FLOAT_EQ(s.x, 85.0f);
  EXPECT_FLOAT_EQ(s.y, 100 * 0.04125f - 12.5f);
  EXPECT_EQ(s.normal[2], 0x3C00);
  EXPECT_EQ(s.tangent[0], MapFloatToHalf(-1.0f));
  EXPECT_EQ(s.map[0], MapFloatToHalf(34.0f / 64.0f));
  EXPECT_EQ(s.map[1], 0x3C00);
  EXPECT_EQ(s.detail[0], 0x3C00);
  // Flat quad: tangent of sample (32, 32) on all four corners.
  g.terrain.data.Height(32, 32).tangent[0] = 255;
  const std::vector<SMapLodVertex> flat = BuildLodFlatQuad(g.grid);
  ASSERT_EQ(flat.size(), 4u);
  EXPECT_FLOAT_EQ(flat[3].x, 80.0f);
  EXPECT_EQ(flat[0].tangent[0], 0x3C00);
  EXPECT_EQ(flat[1].local[0], 0x3C00);
  EXPECT_EQ(flat[2].local[1], 0x3C00);
}

class MapLodBlocksDevice : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override {
    blocks.Terminate();
    g_lodVertexPool.Terminate();
  }
  LodGrid g;  // outlives the blocks, which read it until they terminate
  CMapLodBlocks blocks;
};

TEST_F(MapLodBlocksDevice, BuildReleaseAndFlatBlocks) {
  const SStreamPoolClass classes[] = {{480, 0}, {840, 1}, {1800, 1}, {4680, 1}, {14280, 1}, {48840, 0}};
  ASSERT_EQ(g_lodVertexPool.Initialize(classes, 6), 1);
  ASSERT_TRUE(g.Build());
  ASSERT_TRUE(blocks.Initialize(&g.grid));
  EXPECT_EQ(blocks.LevelIndexCount(4), 46u);
  blocks.BindBlockTextures(true, {});
  EXPECT_TRUE(blocks.IsFlat(blocks.Record(0, 0)));
  EXPECT_EQ(blocks.Record(0, 0).indexCount, 4u);
  EXPECT_EQ(blocks.Record(1, 0).vertices, nullptr);

  blocks.BuildBlock(1, 0, 1);
  EXPECT_EQ(blocks.Record(1, 0).vertexCount, 357u);
  EXPECT_EQ(blocks.Record(1, 0).level, 1u);
  EXPECT_EQ(g_lodVertexPool.InUse(4), 1u);
  // Rebuilding at level 3 gives the level-1 stream back first.
  blocks.BuildBlock(1, 0, 3);
  EXPECT_EQ(g_lodVertexPool.InUse(4), 0u);
  EXPECT_EQ(g_lodVertexPool.InUse(2), 1u);
  EXPECT_EQ(blocks.Record(1, 0).vertexCount, 25u + 20u);
  // Level 0 has no pooled class: the block stays without vertices.
  blocks.BuildBlock(1, 0, 0);
  EXPECT_EQ(blocks.Record(1, 0).vertices, nullptr);
  EXPECT_EQ(blocks.Record(1, 0).vertexCount, 0u);
  blocks.ReleaseBlock(1, 0);
  EXPECT_EQ(blocks.Record(1, 0).level, kMapLodNone);
  for (u32 c = 0; c < 6; ++c) EXPECT_EQ(g_lodVertexPool.InUse(c), 0u);
}

}  // namespace
