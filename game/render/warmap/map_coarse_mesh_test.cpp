/*
 * Checks the mesh built for map blocks flagged coarse, first as plain data and then as device
 * streams. The first two tests call the index and vertex builders directly, on a bit field from
 * Flags or a small terrain from CoarseGrid. The device tests share the fixture's mesh and take it
 * through flagging, refreshing, loss of its streams and restoring.
 */
#include "game/render/warmap/map_coarse_mesh.h"

#include <gtest/gtest.h>

#include "engine/gfx/gfx_test_support.h"
#include "game/render/warmap/map_mesh_common.h"
#include "game/render/warmap/map_terrain_fixture.h"

namespace {

// One bit per block, row after row, lowest bit first. With a = 48, block (0, 1) is bit 48, that is
// bit 0 of byte 6.
std::vector<u8> Flags(u32 a, u32 b, std::initializer_list<std::pair<u32, u32>> blocks) {
  std::vector<u8> bits((a * b + 7) / 8, 0);
  for (auto [bx, bz] : blocks) bits[(bz * a + bx) / 8] |= static_cast<u8>(1u << ((bz * a + bx) % 8));
  return bits;
}

TEST(MapCoarseMesh, StripRunsJoinsAndSkirts) {
  // 48 x 24 blocks have 49 x 25 corners, so the lowered copy of corner i is vertex i + 1225.
  const u32 prime = 49 * 25;
  const std::vector<u16> one = BuildCoarseIndices(Flags(48, 24, {{0, 0}, {1, 0}}), 48, 24);
  ASSERT_EQ(one.size(), 6u + 24u);
  EXPECT_EQ(std::vector<u16>(one.begin(), one.begin() + 6), (std::vector<u16>{0, 49, 1, 50, 2, 51}));
  const std::vector<u16> skirt0(one.begin() + 6, one.begin() + 18);
  const std::vector<u16> expected0 = {51, 0 + prime, 0 + prime, 0, 1 + prime, 1, 50 + prime, 50, 49 + prime, 49,
                                      0 + prime, 0};
  EXPECT_EQ(skirt0, expected0);
  EXPECT_EQ(one[18], 0);  // the next skirt starts by repeating the last index
  EXPECT_EQ(one[19], 1 + prime);

  const std::vector<u16> two = BuildCoarseIndices(Flags(48, 24, {{0, 0}, {2, 0}}), 48, 24);
  // The gap at block 1 ends the run; 50 and 2 are written twice to bridge it with empty triangles.
  EXPECT_EQ(std::vector<u16>(two.begin(), two.begin() + 10), (std::vector<u16>{0, 49, 1, 50, 50, 2, 2, 51, 3, 52}));
  EXPECT_TRUE(BuildCoarseIndices(Flags(48, 24, {}), 48, 24).empty());

  // 14 N + 4 R - 2 indices for N blocks in R runs; a new row opens a run.
  const std::vector<u16> rows = BuildCoarseIndices(Flags(48, 24, {{47, 0}, {0, 1}, {1, 1}, {5, 1}, {3, 23}}), 48, 24);
  // Blocks (47, 0) and (0, 1) are neighbouring bits but lie in different rows, so they are two
  // runs: 70 + 16 - 2 = 84.
  EXPECT_EQ(rows.size(), 14u * 5 + 4 * 4 - 2);
}

// 64 x 32 samples in blocks of 32 give 2 x 1 blocks and 3 x 2 corners. Edits to the file must come
// before Build, which reads its bytes. The grid is handed the address of the terrain data, so
// terrain is declared first and outlives it.
struct CoarseGrid {
  ::test::MapTerrainFile file{64, 32};
  ::test::OwnedMapTerrain terrain;
  CMapBlockGrid grid;

  bool Build() {
    if (!terrain.Load(file.Bytes(), 2, 2)) return false;
    SMapGridDesc d{};
    d.originX = 100.0f, d.originZ = 50.0f;
    d.spacingX = d.spacingZ = 2.5f, d.samplesX = 64, d.samplesZ = 32, d.blockSamplesX = d.blockSamplesZ = 32;
    d.terrain = &terrain.data;
    return grid.Initialize(d);
  }
};

TEST(MapCoarseMesh, CornerVertices) {
  CoarseGrid g;
  g.file.SetHeight(32, 32, 80);
  g.file.EditHeight(32, 32, [](SMapHeightRecord& r) { r.normal[0] = 255; });
  ASSERT_TRUE(g.Build());
  const std::vector<SMapCoarseVertex> v = BuildCoarseVertices(g.grid);
  // Six corners, each once at terrain height and once lowered for the skirt; corner 4 is therefore
  // vertex 4 and vertex 6 + 4.
  ASSERT_EQ(v.size(), 12u);
  const SMapCoarseVertex& top = v[1 * 3 + 1];  // corner (r 1, c 1): sample (32, 32)
  EXPECT_FLOAT_EQ(top.x, 180.0f);
  EXPECT_FLOAT_EQ(top.y, 80 * 0.04125f);
  EXPECT_FLOAT_EQ(top.z, 130.0f);
  EXPECT_EQ(top.normal[1], 0x3C00);
  EXPECT_EQ(top.tangent[2], MapFloatToHalf(-1.0f));
  EXPECT_EQ(top.grid[0], MapFloatToHalf(0.5f));
  EXPECT_EQ(top.grid[1], 0x3C00);
  const SMapCoarseVertex& skirt = v[6 + 4];
  EXPECT_FLOAT_EQ(skirt.y, 80 * 0.04125f - 25.0f);
  // The rim is flat whatever the file says.
  EXPECT_EQ(skirt.normal[0], MapFloatToHalf(DecodeUnitByte(127)));
  EXPECT_EQ(skirt.tangent[3], 0x3C00);
}

class MapCoarseMeshDevice : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override { mesh.Terminate(); }
  CMapCoarseMesh mesh;
};

TEST_F(MapCoarseMeshDevice, FlagsRefreshAndDeviceLoss) {
  CoarseGrid g;
  ASSERT_TRUE(g.Build());
  ASSERT_TRUE(mesh.Initialize(&g.grid));
  EXPECT_EQ(mesh.VertexCount(), 12u);
  EXPECT_EQ(mesh.IndexCount(), 0u);
  mesh.SetCoarse(1, 0, true);
  EXPECT_TRUE(mesh.IsDirty());
  EXPECT_EQ(mesh.IndexCount(), 0u);  // not before the refresh
  mesh.RefreshIndices();
  EXPECT_FALSE(mesh.IsDirty());
  EXPECT_EQ(mesh.IndexCount(), 14u + 4 - 2);
  mesh.SetCoarse(0, 0, true);
  mesh.RefreshIndices();
  EXPECT_EQ(mesh.IndexCount(), 28u + 4 - 2);  // one run of two: the most this 2 x 1 grid needs

  // The two blocks need one byte, which holds bits 0 to 7, so 8 is the first index without
  // storage.
  mesh.SetCoarse(8, true);  // past the flag byte
  EXPECT_FALSE(mesh.IsCoarse(8));
  EXPECT_EQ(mesh.FlagBytes(), 1u);

  EXPECT_EQ(mesh.Invalidate(nullptr), 0);
  EXPECT_EQ(mesh.Vertices(), nullptr);
  EXPECT_EQ(mesh.Indices(), nullptr);
  EXPECT_EQ(mesh.Restore(nullptr), 0);
  ASSERT_NE(mesh.Indices(), nullptr);
  // The flags outlive the streams: 28 + 4 - 2 again, without another SetCoarse.
  EXPECT_EQ(mesh.IndexCount(), 30u);
  mesh.SetCoarse(0, 0, false);
  mesh.SetCoarse(1, 0, false);
  mesh.RefreshIndices();
  EXPECT_EQ(mesh.IndexCount(), 0u);
}

TEST_F(MapCoarseMeshDevice, ARestoreThatCannotMakeItsStreamsHoldsNoneAndSaysSo) {
  CoarseGrid g;
  ASSERT_TRUE(g.Build());
  ASSERT_TRUE(mesh.Initialize(&g.grid));
  ASSERT_EQ(mesh.Invalidate(device), 0);
  // Counted while the mesh holds no streams, so an equal count after a failed Restore proves that
  // nothing half made is left.
  const u32 live = plat::test::LiveGpuObjects();
  i32 result = 0;
  talv::testing::ForEachFailedGpuCreation(
      [&] {
        EXPECT_EQ(mesh.Invalidate(device), 0);
        result = mesh.Restore(device);
      },
      [&](u64 k) {
        EXPECT_EQ(result, kMapRenderFailure) << k;
        EXPECT_EQ(mesh.Vertices(), nullptr) << k;
        EXPECT_EQ(mesh.Indices(), nullptr) << k;
        EXPECT_EQ(plat::test::LiveGpuObjects(), live) << k;
      });
  EXPECT_EQ(mesh.Restore(device), 0);
  EXPECT_NE(mesh.Indices(), nullptr);
}

}  // namespace
