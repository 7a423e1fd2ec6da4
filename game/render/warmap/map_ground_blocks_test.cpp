/*
 * Checks the ground block builder at two depths. The plain tests load a 64 x 32 terrain from
 * bytes, lay a grid over it and compare strips, vertex attributes and map-texture coordinates with
 * values worked out by hand, so they need no device. The fixture at the end runs the same grid
 * through CMapGroundBlocks with small stream pools, stocked so that one block gets its streams and
 * the next goes short. Terrain edits go into the file before Build, or into the loaded terrain
 * after it.
 */
#include "game/render/warmap/map_ground_blocks.h"

#include <gtest/gtest.h>

#include "engine/core/half_float.h"
#include "engine/gfx/gfx_test_support.h"
#include "game/render/warmap/map_mesh_common.h"
#include "game/render/warmap/map_pattern_atlas.h"
#include "game/render/warmap/map_stream_pool.h"
#include "game/render/warmap/map_terrain_fixture.h"

namespace {

f32 H(u16 h) { return orgl::HalfToFloat(h); }

// 64 x 32 samples: two blocks side by side at the origin.
struct GroundGrid {
  ::test::MapTerrainFile file{64, 32};
  ::test::OwnedMapTerrain terrain;
  CMapBlockGrid grid;

  // The terrain is loaded first because the grid is handed a pointer to it. Edits to the file
  // count only when made before this call; later ones must go to terrain.data, as the device test
  // does with its layer flag.
  bool Build() {
    if (!terrain.Load(file.Bytes(), 2, 2)) return false;
    SMapGridDesc d{};
    d.spacingX = d.spacingZ = 2.5f, d.samplesX = 64, d.samplesZ = 32, d.blockSamplesX = d.blockSamplesZ = 32;
    d.terrain = &terrain.data;
    return grid.Initialize(d);
  }
};

TEST(MapHalf, TruncatesInsteadOfRounding) {
  // 1.0009765f lies just under 1 + 2^-10, so rounding would give 0x3C01 where truncation stays at
  // 0x3C00. 5.9604645e-8f is 2^-24, the smallest subnormal half, and 2e-8f below it becomes zero.
  struct Case {
    f32 f;
    u16 h;
  } cases[] = {{1.0f, 0x3C00},  {-2.0f, 0xC000},   {0.0f, 0x0000},       {70000.0f, 0x7C00}, {65536.0f, 0x7C00},
               {65519.0f, 0x7BFF}, {1.0009765f, 0x3C00}, {5.9604645e-8f, 0x0001}, {2e-8f, 0x0000},   {-0.5f, 0xB800}};
  for (const Case& c : cases) EXPECT_EQ(MapFloatToHalf(c.f), c.h) << c.f;
}

TEST(MapGroundBlocks, SharedStripAndFlippedQuads) {
  // A block has 32 * 32 = 1024 quads. Four indices for each and two for each of the 1023 joins
  // make 4096 + 2046 = 6142.
  const std::vector<u16> shared = BuildGroundSharedIndices(1024);
  EXPECT_EQ(shared.size(), 6142u);
  const std::vector<u16> head(shared.begin(), shared.begin() + 10);
  EXPECT_EQ(head, (std::vector<u16>{0, 2, 1, 3, 3, 4, 4, 6, 5, 7}));

  GroundGrid g;
  g.file.SetAttribute(33, 0, 0x08, 0);  // block 1, quad 1 flipped
  ASSERT_TRUE(g.Build());
  SGroundBlockBuild b;
  BuildGroundBlockData(g.grid, 0, 0, &b);
  EXPECT_TRUE(b.baseIndices.empty());  // the shared strip serves
  BuildGroundBlockData(g.grid, 1, 0, &b);
  ASSERT_EQ(b.baseIndices.size(), 6142u);
  const std::vector<u16> flipped(b.baseIndices.begin() + 4, b.baseIndices.begin() + 12);
  // Join 3, 6, then (n + 2, n + 3, n, n + 1) for n = 4; the next join repeats 5.
  EXPECT_EQ(flipped, (std::vector<u16>{3, 6, 6, 7, 4, 5, 5, 8}));
}

TEST(MapGroundBlocks, VerticesCarrySamplesAndMapTexture) {
  GroundGrid g;
  g.file.SetHeight(33, 1, 200);
  // Height record bytes decode to -1..1, so 0 and 255 are the two ends of the range.
  g.file.EditHeight(33, 1, [](SMapHeightRecord& r) { r.normal[0] = 0, r.tangent[2] = 255; });
  g.file.SetAttribute(32, 0, 0, 5);
  ASSERT_TRUE(g.Build());
  SGroundBlockBuild b;
  BuildGroundBlockData(g.grid, 1, 0, &b);
  ASSERT_EQ(b.surface.size(), 4096u);
  const SMapSurfaceVertex& v = b.surface[3];  // quad (0, 0), corner (r + 1, c + 1) = sample (33, 1)
  // 33 * 2.5 = 82.5: positions count samples from the grid's origin, not from the block's.
  EXPECT_FLOAT_EQ(v.x, 82.5f);
  EXPECT_FLOAT_EQ(v.y, 200 * 0.04125f);
  EXPECT_FLOAT_EQ(v.z, 2.5f);
  EXPECT_EQ(v.normal[0], MapFloatToHalf(-1.0f));
  EXPECT_EQ(v.normal[1], MapFloatToHalf(1.0f));
  EXPECT_EQ(v.normal[3], 0);
  EXPECT_EQ(v.tangent[2], MapFloatToHalf(1.0f));
  EXPECT_EQ(v.tangent[3], 0x3C00);
  // 33 / 64 = 0.516 is beyond kMapCornerU, so the corner rule leaves this sample where it is.
  EXPECT_EQ(v.uv[0], MapFloatToHalf(33.0f / 64.0f));
  EXPECT_EQ(v.uv[1], MapFloatToHalf(1.0f / 32.0f));
  // Base layer: kind 5 at sample (32, 0) only, so the quad's base stays kind 0.
  const SMapBaseVertex& base = b.base[1];
  const SMapUvRect& cell = g_atlasUvA[g.terrain.data.Attribute(32, 0).baseCell];
  // base[1] is the quad's corner one column on in the same row, hence uMax with vMin and a local u
  // of 1/32.
  EXPECT_EQ(base.atlasA[0], MapFloatToHalf(cell.uMax));
  EXPECT_EQ(base.atlasA[1], MapFloatToHalf(cell.vMin));
  EXPECT_FLOAT_EQ(H(base.local[0]), 1.0f / 32.0f);
  EXPECT_EQ(base.local[1], 0);

  // Block 0 lies in the corner kept for the second map: (0, 0.408...).
  BuildGroundBlockData(g.grid, 0, 0, &b);
  EXPECT_EQ(b.surface[0].uv[0], MapFloatToHalf(1.0f / 1536.0f));
  EXPECT_EQ(b.surface[0].uv[1], MapFloatToHalf(kMapCornerV));
}

TEST(MapGroundBlocks, TextureUvCornerRulesAndWindow) {
  GroundGrid g;
  ASSERT_TRUE(g.Build());
  // Only the divisors change. The terrain still has its 64 x 32 samples, which does not matter
  // here because MapTextureUv reads no heights.
  g.grid.samplesX = 100, g.grid.samplesZ = 100;  // normalised coordinates in hundredths
  f32 uv[2];
  MapTextureUv(g.grid, 20, 10, EMapCornerRule::Ground, uv);
  EXPECT_FLOAT_EQ(uv[0], 1.0f / 1536.0f);
  EXPECT_FLOAT_EQ(uv[1], kMapCornerV);
  MapTextureUv(g.grid, 31, 10, EMapCornerRule::Ground, uv);
  EXPECT_FLOAT_EQ(uv[0], 0.31f);
  EXPECT_FLOAT_EQ(uv[1], 0.1f);
  // The corner's diagonal has slope kMapCornerV / kMapCornerU, about 1.327. At u = 0.1 it passes
  // at 0.133, below v = 0.3, so v moves to the edge; at u = 0.3 it passes at 0.398, above v = 0.1,
  // so u goes to 0.
  MapTextureUv(g.grid, 10, 30, EMapCornerRule::Diagonal, uv);
  EXPECT_FLOAT_EQ(uv[0], 0.1f);
  EXPECT_FLOAT_EQ(uv[1], kMapCornerV);
  MapTextureUv(g.grid, 30, 10, EMapCornerRule::Diagonal, uv);
  EXPECT_FLOAT_EQ(uv[0], 1.0f / 1536.0f);
  EXPECT_FLOAT_EQ(uv[1], 0.1f);
  g.grid.textureRect = MapGridTextureRect(1);
  // u = v = 1 lands on the rectangle's far corner, and the clamp pulls it in by 1/1536.
  MapTextureUv(g.grid, 100, 100, EMapCornerRule::Ground, uv);
  EXPECT_FLOAT_EQ(uv[0], 0.30419921875f - 1.0f / 1536.0f);
  EXPECT_FLOAT_EQ(uv[1], 0.40283203125f - 1.0f / 1536.0f);
}

class MapGroundBlocksDevice : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override {
    // The blocks go first, so the streams they still hold can return to pools that exist.
    blocks.Terminate();
    g_groundVertexPool.Terminate();
    g_groundIndexPool.Terminate();
  }
  GroundGrid g;  // outlives the blocks, which read it until they terminate
  CMapGroundBlocks blocks;
};

TEST_F(MapGroundBlocksDevice, BuildsIntoPoolsAndGivesBack) {
  // Block 1 takes one 131072 stream for its surface, the 49152 one for its base and both 65536
  // ones for its layers. That leaves a single 131072 stream, which block 0's surface uses up.
  const SStreamPoolClass vertexClasses[] = {{49152, 1}, {65536, 2}, {131072, 2}};
  const SStreamPoolClass indexClasses[] = {{12288, 3}};
  ASSERT_EQ(g_groundVertexPool.Initialize(vertexClasses, 3), 1);
  ASSERT_EQ(g_groundIndexPool.Initialize(indexClasses, 1), 1);
  // The flipped quad gives block 1 its own base indices: 6142 * 2 = 12284 bytes, just within the
  // 12288 class.
  g.file.SetAttribute(40, 7, 0x08, 0);
  g.file.SetAttribute(41, 7, 0, 3);  // four quads around sample (41, 7) get layer 0
  ASSERT_TRUE(g.Build());
  g.terrain.data.Attribute(50, 20).flags |= kMapFlagLayer0 << 1;  // one quad with layer 1
  ASSERT_TRUE(blocks.Initialize(&g.grid));
  EXPECT_EQ(blocks.SharedIndexCount(), 6142u);

  blocks.BuildBlock(1, 0);
  const CMapGroundBlocks::Meshes& m = blocks.Record(1, 0);
  ASSERT_NE(m.surface, nullptr);
  EXPECT_EQ(m.surface->GetSize(), 131072u);
  ASSERT_NE(m.layers[0].vertices, nullptr);
  EXPECT_EQ(m.layers[0].vertices->GetSize(), 49152u);
  EXPECT_EQ(m.layers[0].indexCount, 6142u);
  // layers[0] is the base, so terrain layer 0 sits at index 1. Its four quads take 4 * 4 indices
  // plus three joins of two, 22 together.
  ASSERT_NE(m.layers[1].vertices, nullptr);
  EXPECT_EQ(m.layers[1].vertices->GetSize(), 65536u);
  EXPECT_EQ(m.layers[1].indexCount, 4 * 4 + 3 * 2u);
  ASSERT_NE(m.layers[2].vertices, nullptr);
  EXPECT_EQ(m.layers[2].vertices->GetSize(), 65536u);
  EXPECT_EQ(m.layers[2].indexCount, 4u);
  EXPECT_EQ(m.layers[3].vertices, nullptr);
  EXPECT_EQ(m.layers[3].indexCount, 0u);

  // The pools have run dry below the surface class for the second block.
  blocks.BuildBlock(0, 0);
  const CMapGroundBlocks::Meshes& m0 = blocks.Record(0, 0);
  EXPECT_NE(m0.surface, nullptr);
  EXPECT_EQ(m0.layers[0].vertices, nullptr);
  EXPECT_EQ(m0.layers[0].indexCount, 0u);

  blocks.ReleaseBlock(1, 0);
  blocks.ReleaseBlock(0, 0);
  for (u32 c = 0; c < 3; ++c) EXPECT_EQ(g_groundVertexPool.InUse(c), 0u) << c;
  EXPECT_EQ(g_groundIndexPool.InUse(0), 0u);
  EXPECT_EQ(blocks.Record(1, 0).surface, nullptr);
}

}  // namespace
