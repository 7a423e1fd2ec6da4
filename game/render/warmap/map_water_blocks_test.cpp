#include "game/render/warmap/map_water_blocks.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/gfx/gfx_test_support.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/render/warmap/map_scene_resources.h"
#include "game/render/warmap/map_terrain_fixture.h"

namespace {

// A 64 x 32-sample terrain (two blocks) whose areas are set one by one.
struct WaterGrid {
  ::test::MapTerrainFile file{64, 32};
  ::test::OwnedMapTerrain terrain;
  CMapBlockGrid grid;

  // Every sample of area (tx, tz) (5 x 5 samples) carries `code`.
  void SetArea(u32 tx, u32 tz, u32 code, u8 water) {
    for (u32 sz = tz * 4; sz <= tz * 4 + 4; ++sz)
      for (u32 sx = tx * 4; sx <= tx * 4 + 4; ++sx) file.SetHeight(sx, sz, 0, code);
    file.SetWater(tx, tz, water);
  }
  bool Build() {
    if (!terrain.Load(file.Bytes(), 2, 2)) return false;
    SMapGridDesc d{};
    d.spacingX = d.spacingZ = 2.5f, d.samplesX = 64, d.samplesZ = 32, d.blockSamplesX = d.blockSamplesZ = 32;
    d.terrain = &terrain.data;
    return grid.Initialize(d);
  }
};

using Classes = std::vector<std::pair<u64, u32>>;
Classes Pairs(const std::vector<SStreamPoolClass>& c) {
  Classes out;
  for (const SStreamPoolClass& k : c) out.emplace_back(k.size, k.count);
  return out;
}

TEST(MapWaterPools, ClassesStepDownFromTheLargestTotal) {
  struct Case {
    std::vector<u32> totals;
    Classes classes;  // in items of one byte
  };
  const Case cases[] = {
      {{}, {}},
      {{300, 260}, {{512, 2}}},
      {{300, 260, 200}, {{256, 1}, {512, 2}}},
      {{200, 300, 260}, {{256, 1}, {512, 2}}},  // order does not matter
      {{256}, {{256, 1}}},
      {{257, 256}, {{256, 1}, {512, 1}}},
      // A total far below still takes the class one step down.
      {{1000, 100}, {{768, 1}, {1024, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Pairs(MakeWaterPoolClasses(c.totals, 1)), c.classes) << c.totals.size();
  EXPECT_EQ(Pairs(MakeWaterPoolClasses({300}, 16)), (Classes{{512 * 16, 1}}));
}

// Neighbouring areas share their edge samples: a sample inside an area
// changes that area only.
void SeaWithOneShore(WaterGrid* w) {
  w->file.SetAll(0, 63);
  for (u32 tz = 0; tz < 8; ++tz)
    for (u32 tx = 0; tx < 16; ++tx) w->file.SetWater(tx, tz, 10);
  w->file.SetHeight(50, 10, 0, 5);  // inside area (12, 2) of block 1
}

TEST(MapWaterPools, RequestsCountMixedAreasOnly) {
  WaterGrid w;
  SeaWithOneShore(&w);
  ASSERT_TRUE(w.Build());
  std::vector<SStreamPoolClass> v, i;
  CountWaterRequests(w.grid, &v, &i);
  // Block 1: 63 one-quad areas and one of sixteen quads: 316 vertices and
  // 470 indices; block 0 is one sheet and asks for nothing.
  EXPECT_EQ(Pairs(v), (Classes{{512 * 16, 1}}));
  EXPECT_EQ(Pairs(i), (Classes{{512 * 2, 1}}));

  for (u32 code : {0u, 63u}) {
    WaterGrid flat;
    flat.file.SetAll(0, code);
    ASSERT_TRUE(flat.Build());
    CountWaterRequests(flat.grid, &v, &i);
    EXPECT_TRUE(v.empty()) << code;
    EXPECT_TRUE(i.empty()) << code;
  }
}

TEST(MapWaterPools, MeshQuadsPerArea) {
  WaterGrid w;
  w.SetArea(8, 0, 63, 20);     // block 1's first area: one quad
  w.file.SetWater(9, 0, 20);   // its second shares a code-63 edge: sixteen
  ASSERT_TRUE(w.Build());
  SMapWaterMesh mesh;
  BuildWaterBlockMesh(w.grid, 1, 0, &mesh);
  ASSERT_EQ(mesh.vertices.size(), 4u + 64u);
  EXPECT_EQ(mesh.indices.size(), 17u * 4u + 16u * 2u);
  EXPECT_EQ(std::vector<u16>(mesh.indices.begin(), mesh.indices.begin() + 8), (std::vector<u16>{0, 2, 1, 3, 3, 4, 4, 6}));
  // The sheet's corners: samples (32, 0) and (36, 4) at the area's level.
  EXPECT_FLOAT_EQ(mesh.vertices[0].x, 80.0f);
  EXPECT_FLOAT_EQ(mesh.vertices[3].x, 90.0f);
  EXPECT_FLOAT_EQ(mesh.vertices[3].z, 10.0f);
  EXPECT_FLOAT_EQ(mesh.vertices[0].y, WaterLevelFromByte(20));
  EXPECT_EQ(mesh.vertices[0].colour, (63u << 26) | 0xFFFFFFu);
  EXPECT_EQ(mesh.vertices[4].colour, (63u << 26) | 0xFFFFFFu);  // sample (36, 0), the shared edge
  EXPECT_EQ(mesh.vertices[5].colour, 0xFFFFFFu);                // sample (37, 0)
  for (u16 i : mesh.indices) ASSERT_LT(i, mesh.vertices.size());
  BuildWaterBlockMesh(w.grid, 0, 0, &mesh);  // no water bytes
  EXPECT_TRUE(mesh.vertices.empty());
}

class MapWaterTask : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override {
    task.Release();
    TerminateWaterPools();
  }
  WaterGrid w;  // outlives the task, which reads it until its release
  CWaterSurfaceTask task;
};

TEST_F(MapWaterTask, BlocksTakePooledStreamsOrTheSharedQuad) {
  SeaWithOneShore(&w);
  ASSERT_TRUE(w.Build());
  ASSERT_TRUE(w.grid.Block(0, 0).flags & kMapBlockAllSea);
  ASSERT_TRUE(task.Create(&w.grid));
  // The one-sheet block holds the shared quad from the start.
  EXPECT_TRUE(task.IsSharedQuad(task.At(0, 0)));
  EXPECT_EQ(task.At(1, 0).vertices, nullptr);

  SizeWaterPools(w.grid, w.grid);
  ASSERT_EQ(g_waterVertexPool.ClassCount(), 1u);
  task.BuildBlock(1, 0, false);
  const CWaterSurfaceTask::Record own = task.At(1, 0);
  ASSERT_NE(own.vertices, nullptr);
  EXPECT_FALSE(task.IsSharedQuad(own));
  EXPECT_EQ(own.vertexCount, 316u);
  EXPECT_EQ(own.indexCount, 79u * 4u + 78u * 2u);  // two more than asked for: the class has room
  EXPECT_EQ(g_waterVertexPool.InUse(0), 1u);
  task.BuildBlock(1, 0, false);  // has a mesh: kept
  EXPECT_EQ(task.At(1, 0).vertices, own.vertices);

  task.ReleaseBlock(1, 0);
  EXPECT_EQ(task.At(1, 0).vertices, nullptr);
  EXPECT_EQ(g_waterVertexPool.InUse(0), 0u);
  // Far: the shared quad, and nothing goes back to a pool on release.
  task.BuildBlock(1, 0, true);
  EXPECT_TRUE(task.IsSharedQuad(task.At(1, 0)));
  task.ReleaseBlock(1, 0);
  EXPECT_EQ(g_waterVertexPool.InUse(0), 0u);
}

TEST_F(MapWaterTask, TheDeviceFailingLeavesNoQuadNoPoolsAndSaysSo) {
  SeaWithOneShore(&w);
  ASSERT_TRUE(w.Build());
  const u32 live = plat::test::LiveGpuObjects();
  bool created = true;
  talv::testing::ForEachFailedGpuCreation([&] { created = task.Create(&w.grid); },
                                          [&](u64 k) {
                                            EXPECT_FALSE(created) << k;
                                            EXPECT_EQ(plat::test::LiveGpuObjects(), live) << k;
                                          });
  ASSERT_TRUE(task.Create(&w.grid));
  i32 result = 0;
  talv::testing::ForEachFailedGpuCreation(
      [&] {
        EXPECT_EQ(task.Invalidate(device), 0);
        result = task.Restore(device);
      },
      [&](u64 k) {
        EXPECT_EQ(result, kMapRenderFailure) << k;
        EXPECT_EQ(task.At(0, 0).vertices, nullptr) << k;  // the one-sheet block gets no quad
      });
  EXPECT_EQ(task.Restore(device), 0);
  EXPECT_TRUE(task.IsSharedQuad(task.At(0, 0)));

  const u32 withTask = plat::test::LiveGpuObjects();
  bool sized = true;
  talv::testing::ForEachFailedGpuCreation([&] { sized = SizeWaterPools(w.grid, w.grid); },
                                          [&](u64 k) {
                                            EXPECT_FALSE(sized) << k;
                                            EXPECT_FALSE(g_waterVertexPool.IsInitialized()) << k;
                                            EXPECT_FALSE(g_waterIndexPool.IsInitialized()) << k;
                                            EXPECT_EQ(plat::test::LiveGpuObjects(), withTask) << k;
                                          });
  EXPECT_TRUE(SizeWaterPools(w.grid, w.grid));
}

TEST_F(MapWaterTask, ExhaustedPoolsFallBackToTheSharedQuadAndFlatBlocksGetNothing) {
  w.SetArea(1, 1, 5, 10);  // block 0: a shore; block 1 all code 0 (flat)
  w.file.SetWater(12, 3, 30);
  ASSERT_TRUE(w.Build());
  ASSERT_TRUE(w.grid.Block(1, 0).flags & kMapBlockAllFlat);
  ASSERT_TRUE(task.Create(&w.grid));
  // No pools sized: every acquire fails.
  task.BuildBlock(0, 0, false);
  EXPECT_TRUE(task.IsSharedQuad(task.At(0, 0)));
  task.BuildBlock(1, 0, false);
  EXPECT_EQ(task.At(1, 0).vertices, nullptr);
  // Device loss forgets every record; the restore re-makes the quad.
  ASSERT_EQ(task.Invalidate(device), 0);
  EXPECT_EQ(task.At(0, 0).vertices, nullptr);
  ASSERT_EQ(task.Restore(device), 0);
  task.BuildBlock(0, 0, true);
  EXPECT_TRUE(task.IsSharedQuad(task.At(0, 0)));
}

// The calm-water draw over the recording device.
class MapWaterDraw : public talv::testing::ShaderObjectTest {
 protected:
  void ReleaseMore() override {
    if (current) current->End();
    current = nullptr;
    task.Release();
    TerminateWaterPools();
  }
  WaterGrid w;  // outlives the task, which reads it until its release
  CWaterSurfaceTask task;
  orgl::CShader* current = nullptr;
};

TEST_F(MapWaterDraw, EveryMeshDrawsWithTheCalmWaterShader) {
  SeaWithOneShore(&w);
  ASSERT_TRUE(w.Build());
  ASSERT_TRUE(task.Create(&w.grid));
  ASSERT_EQ(task.Restore(device), 0);
  SizeWaterPools(w.grid, w.grid);
  task.BuildBlock(1, 0, false);
  const u32 ownIndices = task.At(1, 0).indexCount;
  ASSERT_GT(ownIndices, 0u);

  orgl::CShader* shaders[kMapSceneShaderCount] = {};
  shaders[kMapShaderCalmWater] = Make(talv::testing::SimpleSpec());
  ASSERT_NE(shaders[kMapShaderCalmWater], nullptr);
  SMapParamBlock calm{};
  for (u32 i = 0; i < 4; ++i) calm.values[i] = 1.0f;
  SMapDrawContext ctx;
  ctx.device = device;
  ctx.shaders = shaders;
  ctx.current = &current;
  ctx.calmWater = &calm;
  ctx.waterFade = 0.25f;
  const std::vector<std::string> log = Record([&] { task.Draw(ctx); });
  std::vector<std::string> draws;
  for (const std::string& l : log)
    if (l.rfind("DrawIndexed ", 0) == 0) draws.push_back(l.substr(12));
  // The one-sheet block as the shared quad, then block 1's own mesh.
  EXPECT_EQ(draws, (std::vector<std::string>{"4 0 4", "4 0 " + std::to_string(ownIndices)}));
  EXPECT_EQ(current, shaders[kMapShaderCalmWater]);
  const f32* diffuse = manager->GetTable(orgl::eST_MATERIAL)->Slot(orgl::eMS_DIFF).value.floats;
  EXPECT_EQ(diffuse[3], 0.25f) << "the surface colour fades with the camera distance";

  // Without the shader nothing is drawn.
  shaders[kMapShaderCalmWater] = nullptr;
  current->End();
  current = nullptr;
  EXPECT_TRUE(Record([&] { task.Draw(ctx); }).empty());
}

}  // namespace
