/*
 * Drives the sea task against two small grids and compares its rectangles, vertices, strip indices
 * and recorded draw calls with numbers worked out by hand. A test calls Init, puts shaders in the
 * fixture's table and passes Context() to the draws. Geometry is read through the CPU-side
 * builders, while drawing is judged from the recorded log. The later tests drop and rebuild the
 * meshes, make GPU creations fail and step the patch's fade.
 */
#include "game/render/warmap/map_sea_task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/render/warmap/map_mesh_common.h"
#include "game/render/warmap/map_scene_resources.h"

namespace map_sea_task_test {
namespace {

// Grid 0: 40 x 20 samples of 2.5 from the origin, blocks of 4; grid 1: 16 x 8
// samples from (20, -30), blocks of 4; one excluded rectangle each.
struct Grids {
  // Grid 0 covers 100 by 50 units and a block is 4 x 2.5 = 10 units, so entry 0, {0, 2, 1, 4},
  // becomes x 0 to 10, z 20 to 40. Entry 7 starts at block -1, so its left edge is at -10, outside
  // the grid.
  Grids() {
    g0.spacingX = g0.spacingZ = 2.5f;
    g0.samplesX = 40, g0.samplesZ = 20;
    g0.blockSamplesX = g0.blockSamplesZ = 4;
    for (i32 i = 0; i < 8; ++i) r0[i] = {i == 7 ? -1 : i, 2, i + 1, 4};
    g0.excludedRects = r0;
    g0.excludedRectCount = 8;
    g1.spacingX = g1.spacingZ = 2.5f;
    g1.samplesX = 16, g1.samplesZ = 8;
    g1.originX = 20.0f, g1.originZ = -30.0f;
    g1.blockSamplesX = g1.blockSamplesZ = 4;
    g1.excludedRects = &r1;
    g1.excludedRectCount = 1;
    g1.textureRect = {0.5f, 0.25f, 0.75f, 0.5f};
  }
  // The grids point into the arrays below, so a copied Grids would still refer to the original's
  // rectangles.
  CMapBlockGrid g0, g1;
  SMapBlockRect r0[8];
  SMapBlockRect r1{0, 0, 2, 1};
};

// Keeps the arguments of the indexed draws: the prefix is 12 characters long, so "DrawIndexed 4 0
// 100" becomes "4 0 100".
std::vector<std::string> DrawsOf(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& l : log)
    if (l.rfind("DrawIndexed ", 0) == 0) out.push_back(l.substr(12));
  return out;
}

// Unpacks a finite half: 0x3C00 has exponent 15 and no fraction, so 1024 x 2^(15 - 25) = 1.
// Exponent 0 has no implied top bit and scales by 2^-24.
f32 HalfToFloat(u16 h) {
  const u32 e = (h >> 10) & 0x1F, m = h & 0x3FF;
  const f32 v = e == 0 ? std::ldexp(f32(m), -24) : std::ldexp(f32(m | 0x400), i32(e) - 25);
  return h & 0x8000 ? -v : v;
}

TEST(MapSeaTask, ZoomFactorAndWaterHeight) {
  EXPECT_EQ(GetMapZoomFactor(0.0f), 1.0f);
  EXPECT_EQ(GetMapZoomFactor(362.0f), 1.0f);
  // 714.7 is the midpoint of 362 and 1067.4.
  EXPECT_FLOAT_EQ(GetMapZoomFactor(714.7f), 0.5f);
  EXPECT_EQ(GetMapZoomFactor(1067.4f), 0.0f);
  EXPECT_EQ(GetMapZoomFactor(5000.0f), 0.0f);
  EXPECT_FLOAT_EQ(MapSeaWaterHeight(), 165.0f * 0.001f * 23.075f);
  struct Case {
    f32 f;
    u16 half;
  };
  // 70000 lies above 65504, the largest finite half, and so becomes infinity, 0x7C00.
  for (const Case& c : {Case{1.0f, 0x3C00}, Case{-2.0f, 0xC000}, Case{0.0f, 0x0000}, Case{70000.0f, 0x7C00}})
    EXPECT_EQ(MapFloatToHalf(c.f), c.half) << c.f;
}

class MapSeaTaskTest : public talv::testing::ShaderObjectTest {
 protected:
  // Draws leave their shader in `current`; it is ended before the sea's buffers go.
  void ReleaseMore() override {
    if (current) current->End();
    current = nullptr;
    sea.Release();
  }
  void Init() { sea.Init(device, &grids.g0, &grids.g1); }
  // The context points at the fixture's table and slot, so a shader stored after this call is
  // still seen and a draw can write back the current one.
  SMapDrawContext Context() {
    SMapDrawContext ctx;
    ctx.device = device;
    ctx.shaders = shaders;
    ctx.current = &current;
    ctx.calmWater = &calm;
    ctx.waterFade = 0.5f;
    return ctx;
  }

  // Declared before the sea and so destroyed after it, because the task keeps pointers to both
  // grids.
  Grids grids;
  CMapSeaTask sea;
  orgl::CShader* shaders[kMapSceneShaderCount] = {};
  orgl::CShader* current = nullptr;
  SMapParamBlock calm{};
};

TEST_F(MapSeaTaskTest, RectanglesFrameBothGridsAndTakeTheExcludedBlocks) {
  Init();
  const f32 b = 1024.0f * 2.5f;  // the border
  // Rectangles 0 and 1 lie either side of grid 1's x range, 20 to 60; 2 and 3 lie either side of
  // grid 0, 4 beyond z = 50 and 5 behind grid 1. From 6 on come grid 0's excluded blocks.
  const CMapSeaTask::Rect want[8] = {
      {-b, -b, 20.0f, 0.0f},        {60.0f, -b, 100.0f + b, 0.0f}, {-b, 0.0f, 0.0f, 50.0f},
      {100.0f, 0.0f, 100.0f + b, 50.0f}, {-b, 50.0f, 100.0f + b, 50.0f + b}, {20.0f, -b, 60.0f, -30.0f},
      {0.0f, 20.0f, 10.0f, 40.0f},  {10.0f, 20.0f, 20.0f, 40.0f}};
  for (u32 i = 0; i < 8; ++i) {
    const CMapSeaTask::Rect& r = sea.GetRect(i);
    EXPECT_EQ(std::vector<f32>({r.x0, r.z0, r.x1, r.z1}),
              std::vector<f32>({want[i].x0, want[i].z0, want[i].x1, want[i].z1}))
        << i;
  }
  // Six fixed rectangles and grid 0's eight come first, so grid 1's one is number 14; 15 and 16
  // stay zero.
  const CMapSeaTask::Rect& g1 = sea.GetRect(14);
  EXPECT_EQ(std::vector<f32>({g1.x0, g1.z0, g1.x1, g1.z1}), std::vector<f32>({20.0f, -30.0f, 40.0f, -20.0f}));
  for (u32 i = 15; i < kMapSeaRects; ++i) EXPECT_EQ(sea.GetRect(i).x1, 0.0f) << i;

  u16 indices[kMapSeaIndexCount];
  CMapSeaTask::BuildIndices(indices);
  // A rectangle is a four-index strip; repeating 3 and 4 adds triangles of no area that join it to
  // the next. That gives 17 x 4 + 16 x 2 = 100 indices.
  EXPECT_EQ(std::vector<u16>(indices, indices + 10), (std::vector<u16>{0, 2, 1, 3, 3, 4, 4, 6, 5, 7}));
  EXPECT_EQ(indices[kMapSeaIndexCount - 1], 67);
  EXPECT_EQ(kMapSeaIndexCount, 100u);
}

TEST_F(MapSeaTaskTest, FloorAndWaterVerticesExactly) {
  Init();
  SMapSeaFloorVertex floor[kMapSeaVertexCount];
  sea.BuildFloorVertices(floor);
  // Rectangle 0 grown by 0.1, corners (x0, z0), (x1, z0), (x0, z1), (x1, z1).
  EXPECT_FLOAT_EQ(floor[0].x, -2560.1f);
  EXPECT_FLOAT_EQ(floor[0].z, -2560.1f);
  EXPECT_FLOAT_EQ(floor[1].x, 20.1f);
  EXPECT_FLOAT_EQ(floor[2].z, 0.1f);
  EXPECT_EQ(floor[0].y, 0.0f);
  EXPECT_EQ(std::vector<u16>(floor[0].normal, floor[0].normal + 4), (std::vector<u16>{0, 0x3C00, 0, 0}));
  EXPECT_EQ(std::vector<u16>(floor[0].tangent, floor[0].tangent + 4), (std::vector<u16>{0, 0, 0xBC00, 0x3C00}));
  // Texture coordinate 0 repeats every 16 samples from the floor's origin.
  EXPECT_EQ(floor[1].uv0[0], MapFloatToHalf((20.1f + 2560.0f) / 40.0f));
  // Fixed corners for the frame, clamped map texels for grid 0's holes,
  // grid 1's texture window for its own.
  EXPECT_EQ(floor[3].uv1[0], MapFloatToHalf(0.02f));
  EXPECT_EQ(floor[3].uv1[1], MapFloatToHalf(0.02f));
  // Rectangles 6 and 12 come from grid 0's list yet are expected at fixed corners, 0.01 near and
  // 0.02 far. By position, the far corner of 12 at x = 70.1 would give about 0.018.
  EXPECT_EQ(floor[4 * 6].uv1[0], MapFloatToHalf(0.01f));
  EXPECT_EQ(floor[4 * 12 + 3].uv1[0], MapFloatToHalf(0.02f));
  const SMapSeaFloorVertex& hole = floor[4 * 7 + 3];  // far corner (20.1, 40.1)
  EXPECT_EQ(hole.uv1[0], MapFloatToHalf(20.1f / 3840.0f));
  EXPECT_EQ(hole.uv1[1], MapFloatToHalf(40.1f / 1920.0f));
  // Corners left of the map texture clamp to its edge texel.
  EXPECT_EQ(floor[4 * 13].uv1[0], MapFloatToHalf(1.0f / 1536.0f));
  // 9.9 / 3840 is about 0.0026, above the clamp's 1 / 1536, so this corner keeps its own position.
  EXPECT_EQ(floor[4 * 7].uv1[0], MapFloatToHalf(9.9f / 3840.0f));
  EXPECT_EQ(floor[4 * 7].uv1[1], MapFloatToHalf(19.9f / 1920.0f));
  const SMapSeaFloorVertex& g1 = floor[4 * 14 + 3];  // grid 1's hole, far corner (40.1, -19.9)
  EXPECT_EQ(g1.uv1[0], MapFloatToHalf(std::clamp(0.5f + (40.1f - 20.0f) / 40.0f * 0.25f, 0.0f, 1.0f)));
  // The corner is 10.1 into grid 1's depth of 20, giving 0.25 + 0.505 x 0.25, about 0.376.
  EXPECT_NEAR(HalfToFloat(g1.uv1[1]), 0.25f + (10.1f / 20.0f) * 0.25f, 1e-3f);

  SMapSeaWaterVertex water[kMapSeaVertexCount];
  sea.BuildWaterVertices(water);
  // The water keeps the plain rectangle, without the floor's 0.1 margin.
  EXPECT_EQ(water[1].x, 20.0f);
  EXPECT_EQ(water[1].z, -2560.0f);
  EXPECT_EQ(water[5].y, MapSeaWaterHeight());
  EXPECT_EQ(water[5].colour, 0xFFFFFFFFu);
}

TEST_F(MapSeaTaskTest, FloorAndWaterDrawThroughTheirShaders) {
  Init();
  shaders[kMapShaderSeaFloor] = Make(talv::testing::SimpleSpec());
  shaders[kMapShaderCalmWater] = Make(talv::testing::SimpleSpec());
  ASSERT_TRUE(shaders[kMapShaderSeaFloor] && shaders[kMapShaderCalmWater]);
  // The fourth value, 1.0, times the context's fade of 0.5 gives the w of 0.5 expected below.
  for (u32 i = 0; i < 4; ++i) calm.values[i] = 0.25f * f32(i + 1);
  const SMapDrawContext ctx = Context();

  std::vector<std::string> log = Record([&] { sea.DrawFloor(ctx, nullptr); });
  EXPECT_EQ(DrawsOf(log), (std::vector<std::string>{"4 0 100"}));
  EXPECT_EQ(current, shaders[kMapShaderSeaFloor]);

  log = Record([&] { sea.DrawWater(ctx, nullptr); });
  EXPECT_EQ(DrawsOf(log), (std::vector<std::string>{"4 0 100"}));
  EXPECT_EQ(current, shaders[kMapShaderCalmWater]);
  EXPECT_TRUE(Has(log, "SetBlendEnable 0 1")) << "the water blends over the floor";
  // The material colour: the surface mode with its w faded by the camera.
  const f32* diffuse = manager->GetTable(orgl::eST_MATERIAL)->Slot(orgl::eMS_DIFF).value.floats;
  EXPECT_EQ(std::vector<f32>(diffuse, diffuse + 4), (std::vector<f32>{0.25f, 0.5f, 0.75f, 0.5f}));

  // Far from the ground the level pass turns the water off; the floor stays.
  sea.SetWaterEnabled(false);
  EXPECT_TRUE(DrawsOf(Record([&] { sea.DrawWater(ctx, nullptr); })).empty());
  EXPECT_EQ(DrawsOf(Record([&] { sea.DrawFloor(ctx, nullptr); })).size(), 1u);
}

TEST_F(MapSeaTaskTest, DeviceLossDropsTheMeshesAndTheRestoreBringsThemBack) {
  Init();
  shaders[kMapShaderSeaFloor] = Make(talv::testing::SimpleSpec());
  const SMapDrawContext ctx = Context();
  ASSERT_EQ(sea.Invalidate(device), 0);
  EXPECT_TRUE(DrawsOf(Record([&] { sea.DrawFloor(ctx, nullptr); })).empty());
  ASSERT_EQ(sea.Restore(device), 0);
  EXPECT_EQ(DrawsOf(Record([&] { sea.DrawFloor(ctx, nullptr); })).size(), 1u);
}

TEST_F(MapSeaTaskTest, ARestoreThatCannotMakeAMeshHoldsNoneAndSaysSo) {
  ASSERT_EQ(sea.Init(device, &grids.g0, &grids.g1), 0);
  shaders[kMapShaderSeaFloor] = Make(talv::testing::SimpleSpec());
  const SMapDrawContext ctx = Context();
  ASSERT_EQ(sea.Invalidate(device), 0);
  // Counted with no mesh held, so a buffer kept by a failed restore shows up as a higher number.
  const u32 live = plat::test::LiveGpuObjects();
  i32 result = 0;
  talv::testing::ForEachFailedGpuCreation(
      [&] {
        EXPECT_EQ(sea.Invalidate(device), 0);
        result = sea.Restore(device);
      },
      [&](u64 k) {
        EXPECT_EQ(result, kMapRenderFailure) << k;
        EXPECT_EQ(plat::test::LiveGpuObjects(), live) << k;
        EXPECT_TRUE(DrawsOf(Record([&] { sea.DrawFloor(ctx, nullptr); })).empty()) << k;
      });
  // A failed restore must leave the task able to succeed later.
  ASSERT_EQ(sea.Restore(device), 0);
  EXPECT_EQ(DrawsOf(Record([&] { sea.DrawFloor(ctx, nullptr); })).size(), 1u);
}

TEST_F(MapSeaTaskTest, ThePatchStaysEmptyUntilSomethingRaisesIt) {
  Init();
  sea.StepPatch();
  // While not rising, the fade stops at 0 instead of going negative.
  EXPECT_EQ(sea.PatchFade(), 0.0f);
  EXPECT_EQ(sea.PatchIndexCount(), 0u);

  // Rising fades in; without terrain under it there is nothing to build.
  sea.SetPatchRising(true);
  sea.StepPatch();
  EXPECT_FLOAT_EQ(sea.PatchFade(), 0.01f);
  EXPECT_EQ(sea.PatchIndexCount(), 0u);
  sea.SetPatchRising(false);
  sea.StepPatch();
  EXPECT_EQ(sea.PatchFade(), 0.0f);
}

}  // namespace
}  // namespace map_sea_task_test
