/*
 * Exercises the sky dome task from its raw geometry up to the commands it sends to the device. The
 * first tests build vertices, indices and disc quads without a device and read them back through
 * getters. In the state and plan tests Init comes first, an Update settles the sky on state 0,
 * SetSkyState starts a fade, and PlanDraw turns state and camera into a list of layers and discs.
 * The device fixture adds buffers, disc textures and failed creations. The draw fixture records a
 * command log and checks the binds and draws behind such a plan.
 */
#include "game/render/warmap/map_sky_dome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/half_float.h"
#include "engine/gfx/gfx_test_support.h"
#include "engine/gfx/tex_context.h"
#include "engine/gfx/texture_set.h"
#include "engine/shader/shader_test_fixture.h"
#include "game/render/warmap/map_scene_resources.h"
#include "game/data/fake_file_source.h"
#include "tools/fixtures/texture_file.h"

namespace {

std::vector<u8> SkyTextureFile(u32 count) {
  talv::fixtures::GtFile file;
  for (u32 i = 0; i < count; ++i) file.textures.push_back(talv::fixtures::GtPlain(2, 2, 1));
  return talv::fixtures::WriteTextureFile(file);
}

// The dome stores its texture coordinates as half floats. Values such as 5, 2.5 and 0 survive that
// exactly and are compared with EXPECT_EQ, while 0.9583333 is rounded and needs the 1e-3
// tolerance.
f32 HalfU(const SSkyVertex& v) { return orgl::HalfToFloat(v.u); }
f32 HalfV(const SSkyVertex& v) { return orgl::HalfToFloat(v.v); }

// Vertices are stored row by row, 37 to a row, so row r and column c sit at r * 37 + c. Row 0 is
// at 90 degrees and row 72 at -60, which puts the rows 150 / 72 = 2.0833 degrees apart.
TEST(MapSkyDome, DomeRowsRunFromTheZenithToSixtyDegreesBelow) {
  CMapSkyDomeTask sky;
  sky.BuildDome();
  const auto& vertices = sky.GetDomeVertices();
  const auto& haze = sky.GetDomeColorsB();
  ASSERT_EQ(vertices.size(), CMapSkyDomeTask::kVertexCount);
  const SSkyVertex& top = vertices[0];
  EXPECT_NEAR(top.y, 1.0f, 1e-6f);
  EXPECT_NEAR(vertices[72 * 37].y, -std::sin(1.0471976f), 1e-5f);  // -60 degrees

  // The expected t follows the elevation over the last 10 degrees above the horizon. Row 43 is at
  // 90 - 43 * 2.0833 = 0.4167 degrees, which gives 1 - 0.4167 / 10 = 0.9583. Row 38 lies above
  // that band and stays at 0, and row 44 lies below the horizon and stays at 1.
  const struct {
    u32 row;
    f32 t;
    u32 alpha;
  } rows[] = {
      {38, 0.0f, 0},         // 10.8 degrees up
      {43, 0.9583333f, 201}, // 0.42 degrees up
      {44, 1.0f, 255},       // below the horizon
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    EXPECT_NEAR(HalfV(vertices[r.row * 37]), r.t, 1e-3f);
    // The haze fades through the top byte alone; the lower three bytes stay white in each row
    // checked.
    EXPECT_EQ(haze[r.row * 37] >> 24, r.alpha);
    EXPECT_EQ(haze[r.row * 37] & 0xFFFFFFu, 0xFFFFFFu);
  }
  // Columns: 10 degrees apart, wrapped into [-pi, pi); u runs 5 to 0.
  const SSkyVertex& back = vertices[44 * 37 + 18];
  EXPECT_LT(back.z, -0.99f);
  EXPECT_NEAR(back.x, 0.0f, 1e-5f);
  // Column 18 of 36 is half way round: 5 * (1 - 18 / 36) = 2.5.
  EXPECT_EQ(HalfU(back), 2.5f);
  // Columns 0 and 36 share a position but not a u. The seam needs both vertices, because a single
  // shared one could not hold 5 and 0 at once.
  EXPECT_EQ(HalfU(vertices[44 * 37]), 5.0f);
  EXPECT_EQ(HalfU(vertices[44 * 37 + 36]), 0.0f);
  EXPECT_NEAR(vertices[44 * 37 + 36].z, vertices[44 * 37].z, 1e-5f);  // the seam closes
}

// Each row pair takes 36 quads of four indices, lower row first: 37, 0, 38, 1 and then 38, 1, 39,
// 2. That is 144 indices, so the first pair fills 0 to 143. The two repeated indices after it make
// triangles of no area, which lets the whole dome go out in one draw.
TEST(MapSkyDome, IndicesMakeOneStripJoinedByRepeats) {
  CMapSkyDomeTask sky;
  sky.BuildDomeIndices();
  const auto& indices = sky.GetDomeIndices();
  ASSERT_EQ(indices.size(), CMapSkyDomeTask::kIndexCount);
  EXPECT_EQ(std::vector<u16>(indices.begin(), indices.begin() + 6), (std::vector<u16>{37, 0, 38, 1, 38, 1}));
  EXPECT_EQ(indices[143], 36u);   // the first pair ends on (0, 36)
  EXPECT_EQ(indices[144], 36u);   // repeated
  EXPECT_EQ(indices[145], 74u);   // then the next pair's first
  EXPECT_EQ(indices[146], 74u);
  // The last pair joins rows 71 and 72 and ends on the upper row's last column, just as the first
  // pair ends on 36.
  EXPECT_EQ(indices.back(), 71u * 37 + 36);
  EXPECT_LT(*std::max_element(indices.begin(), indices.end()), CMapSkyDomeTask::kVertexCount);
}

// Walks one task through a whole fade cycle, so each block depends on the state left by the one
// before. A target state of -1 means that no fade is running.
TEST(MapSkyDome, InitSettlesOnStateZeroAndFadesTurnBackSmoothly) {
  CMapSkyDomeTask sky;
  EXPECT_EQ(sky.GetState(), -1);
  EXPECT_EQ(sky.GetRadiusXZ(), 1.0f);
  // A null device is enough for the state logic, and null disc parameters select the built-in
  // defaults, among them the size of 35 for disc 2.
  sky.Init(nullptr, nullptr);
  EXPECT_EQ(sky.GetRadiusXZ(), 3200.0f);
  EXPECT_EQ(sky.GetRadiusY(), 3500.0f);
  EXPECT_EQ(sky.GetDiscParams().sizes[2], 35.0f);
  sky.Update();
  EXPECT_EQ(sky.GetState(), 0);
  EXPECT_EQ(sky.GetTargetState(), -1);
  EXPECT_EQ(sky.GetFade(), 0.0f);
  EXPECT_EQ(sky.GetDiscWeight(), 1.0f);
  EXPECT_EQ(sky.GetCurrent().texture, 0u);

  sky.SetSkyState(2, 0.0f, 0.5f);  // no such state
  EXPECT_EQ(sky.GetTargetState(), -1);

  // The third argument is the step per Update, so two updates bring the fade to 0.5.
  sky.SetSkyState(1, 0.0f, 0.25f);
  EXPECT_EQ(sky.GetTarget().texture, 1u);
  sky.Update();
  sky.Update();
  EXPECT_EQ(sky.GetFade(), 0.5f);
  // The layer alphas match a fade of 0.25, one step behind the 0.5 that GetFade already reports.
  // The disc weight matches the new value.
  EXPECT_EQ(sky.GetCurrent().colour.w, 0.75f);
  EXPECT_EQ(sky.GetTarget().colour.w, 0.25f);
  EXPECT_EQ(sky.GetDiscWeight(), 0.5f);

  // Back to 0 with a fade start of 0: on from 1 - fade.
  sky.SetSkyState(0, 0.0f, 0.25f);
  EXPECT_EQ(sky.GetState(), 1);
  EXPECT_EQ(sky.GetTargetState(), 0);
  EXPECT_EQ(sky.GetFade(), 0.5f);
  sky.Update();
  EXPECT_EQ(sky.GetFade(), 0.75f);
  EXPECT_EQ(sky.GetDiscWeight(), 0.75f);  // state 0 is the one with discs
  // The first of these two updates brings the fade from 0.75 to 1. The checks below hold once the
  // second has run, with state 0 current and no target left.
  sky.Update();
  sky.Update();
  EXPECT_EQ(sky.GetState(), 0);
  EXPECT_EQ(sky.GetTargetState(), -1);
  EXPECT_EQ(sky.GetDiscWeight(), 1.0f);

  // The current state again, no fade running: a fade from it to itself.
  sky.SetSkyState(0, 0.0f, 0.5f);
  EXPECT_EQ(sky.GetState(), 0);
  EXPECT_EQ(sky.GetTargetState(), 0);
  EXPECT_EQ(sky.GetFade(), 0.0f);
}

// PlanDraw only computes, so layers, matrices and colours can be checked with a null device. The
// view holds a pointer to the camera, so later changes to the camera reach the next plan without
// setting up the view again.
TEST(MapSkyDome, PlanFollowsTheCameraAndTheFade) {
  CMapSkyDomeTask sky;
  sky.Init(nullptr, nullptr);
  sky.Update();
  orgl::S_CAMERA camera{};
  camera.eye = {-50.0f, 100.0f, 0.0f, 1.0f};
  camera.target = {-50.0f, 0.0f, 0.0f, 1.0f};
  SSkyDomeView view;
  view.camera = &camera;
  view.lightDirection = {0.0f, -1.0f, -1.0f, 0.0f};

  SSkyDrawPlan plan = sky.PlanDraw(view, false);
  ASSERT_EQ(plan.layerCount, 2u);  // the sky, then the haze shell
  EXPECT_FALSE(plan.haze[0]);
  EXPECT_TRUE(plan.haze[1]);
  EXPECT_EQ(plan.layers[1].texture, 0xFFFFFFFFu);
  EXPECT_EQ(plan.layers[1].colour.w, 0.75f);
  // The eye clamped into the grid, then half way from its centre.
  const orgl::S_FLOAT_MATRIX44& m = plan.layerMatrices[0];
  // The eye's x of -50 is clamped to 0 first, and then (0 + 1920) / 2 = 960; unclamped it would
  // give 935. In z, (0 + 960) / 2 = 480.
  EXPECT_NEAR(m.m[3][0], 960.0f, 1e-3f);
  EXPECT_NEAR(m.m[3][2], 480.0f, 1e-3f);
  EXPECT_NEAR(m.m[0][0], 3200.0f, 1e-3f);
  EXPECT_NEAR(m.m[1][1], 3500.0f, 1e-3f);
  // The shells are nested so that they do not coincide: the haze is scaled by 0.99, giving 3200 *
  // 0.99 = 3168, and the discs by 0.99 twice.
  EXPECT_NEAR(plan.layerMatrices[1].m[0][0], 3168.0f, 1e-2f);
  EXPECT_NEAR(sky.GetDiscMatrix(2).m[1][1], 3500.0f * 0.99f * 0.99f, 1e-2f);
  EXPECT_EQ(plan.discCount, 0u);  // no disc texture: no discs, the dome still draws

  // A light from the side turns the dome a quarter.
  view.lightDirection = {-1.0f, -1.0f, 0.0f, 0.0f};
  plan = sky.PlanDraw(view, true);
  EXPECT_NEAR(plan.layerMatrices[0].m[0][2], -3200.0f, 1e-2f);
  EXPECT_NEAR(plan.layerMatrices[0].m[0][0], 0.0f, 1e-2f);

  // A fade draws both states and blends the haze.
  sky.SetSkyState(1, 0.5f, 0.1f);
  plan = sky.PlanDraw(view, false);
  ASSERT_EQ(plan.layerCount, 3u);
  EXPECT_EQ(plan.layers[1].texture, 1u);
  EXPECT_NEAR(plan.layers[2].colour.x, 0.88f, 1e-6f);

  // Too far out: nothing at all.
  camera.eye.y = 1176.5f;
  plan = sky.PlanDraw(view, false);
  EXPECT_EQ(plan.layerCount, 0u);
}

// A disc quad is laid out in angles on the unit sphere. A size of 2 degrees about an elevation of
// 10 runs from 9 to 11 degrees, with corner 0 at the low edge and corner 3 at the high one.
TEST(MapSkyDome, DiscQuadsSpanTheirSizeAboutTheElevation) {
  CMapSkyDomeTask sky;
  sky.Init(nullptr, nullptr);
  const SSkyVertex* quad = sky.GetDiscVertices(0);  // 2 degrees at 10 degrees up
  const f32 deg = 0.017453292f;
  EXPECT_NEAR(quad[0].y, std::sin(9.0f * deg), 1e-5f);
  EXPECT_NEAR(quad[0].x, std::sin(-1.0f * deg) * std::cos(9.0f * deg), 1e-5f);
  EXPECT_NEAR(quad[3].y, std::sin(11.0f * deg), 1e-5f);
  EXPECT_EQ(HalfU(quad[0]), 1.0f);
  EXPECT_EQ(HalfV(quad[0]), 1.0f);
  EXPECT_EQ(HalfU(quad[3]), 0.0f);
  EXPECT_EQ(HalfV(quad[3]), 0.0f);

  SSkyDiscParams discs = sky.GetDiscParams();
  discs.elevation = 30.0f;
  discs.sizes[1] = 4.0f;
  sky.SetDiscParams(&discs);
  sky.BuildDiscQuad(1, 4.0f);
  // The top edge is the elevation plus half the size: 30 + 4 / 2 = 32 degrees.
  EXPECT_NEAR(sky.GetDiscVertices(1)[2].y, std::sin(32.0f * deg), 1e-5f);
}

// Runs the task on the fixture's device. The environment supplies fake files by number, so a test
// can register the disc textures or leave them missing.
class MapSkyDomeDeviceTest : public talv::testing::GfxTest {
 protected:
  void ReleaseObjects() override { sky.Release(); }
  CGameDataTestEnvironment env;
  CMapSkyDomeTask sky;
};

TEST_F(MapSkyDomeDeviceTest, RestoreMakesTheBuffersAndInvalidateDropsThem) {
  sky.Init(device, nullptr);
  EXPECT_NE(sky.GetDomeStream(), nullptr);
  // The first disc texture is missing: no disc texture is loaded at all.
  EXPECT_EQ(env.source.TakeReads(), (std::vector<u32>{16011}));
  EXPECT_EQ(sky.GetDiscTexture(0), nullptr);
  EXPECT_EQ(sky.Invalidate(device), 0);
  EXPECT_EQ(sky.GetDomeStream(), nullptr);
  EXPECT_EQ(sky.Restore(device), 0);
  EXPECT_NE(sky.GetDomeStream(), nullptr);
}

TEST_F(MapSkyDomeDeviceTest, ARestoreThatCannotMakeABufferHoldsNoneAndSaysSo) {
  ASSERT_EQ(sky.Init(device, nullptr), 0);
  ASSERT_EQ(sky.Invalidate(device), 0);
  // The baseline is taken after Invalidate, when the dome holds no buffers. A restore that fails
  // part way must return to this count, which shows that it gave back what it had already made.
  const u32 live = plat::test::LiveGpuObjects();
  i32 result = 0;
  talv::testing::ForEachFailedGpuCreation(
      [&] {
        EXPECT_EQ(sky.Invalidate(device), 0);
        result = sky.Restore(device);
      },
      [&](u64 k) {
        EXPECT_EQ(result, kMapRenderFailure) << k;
        EXPECT_EQ(sky.GetDomeStream(), nullptr) << k;
        EXPECT_EQ(plat::test::LiveGpuObjects(), live) << k;
      });
  EXPECT_EQ(sky.Restore(device), 0);
  EXPECT_NE(sky.GetDomeStream(), nullptr);
  // The build's Init reports the same failure.
  sky.Release();
  plat::test::FailGpuCreation(1);
  EXPECT_EQ(sky.Init(device, nullptr), kMapRenderFailure);
  plat::test::FailGpuCreation(0);
  EXPECT_EQ(plat::test::LiveGpuObjects(), live);
}

TEST_F(MapSkyDomeDeviceTest, DiscsFollowTheirViewFlagsAndTheCameraPitch) {
  talv::fixtures::GtFile file;
  file.textures.push_back(talv::fixtures::GtPlain(2, 2, 1));
  // Two files of one texture each are enough to give all three discs a texture.
  for (u32 id : {16011u, 16012u}) env.source.Set(id, talv::fixtures::WriteTextureFile(file));
  SSkyDiscParams discs = {};
  discs.colours[1] = {3.0f, 2.0f, 1.0f, 0.8f};
  discs.sizes[0] = 2.0f;
  discs.sizes[1] = 12.0f;
  discs.sizes[2] = 35.0f;
  discs.elevation = 10.0f;
  discs.normalEnabled[2] = 1;
  discs.reflectionEnabled[1] = discs.reflectionEnabled[2] = 1;
  sky.Init(device, &discs);
  for (u32 d = 0; d < 3; ++d) EXPECT_NE(sky.GetDiscTexture(d), nullptr);
  sky.SetSkyState(1, 0.0f, 0.25f);
  sky.Update();
  sky.Update();  // half way to the state without discs
  ASSERT_EQ(sky.GetDiscWeight(), 0.5f);

  orgl::S_CAMERA camera{};
  // The enable flags differ per view: disc 2 shows in both, disc 1 in the reflection only, and
  // disc 0 in neither.
  SSkyDomeView view;
  view.camera = &camera;
  const f32 deg = 0.017453292f, c55 = std::cos(55.0f * deg);
  // In the reflection the size of disc 1 is scaled by the cosine of the camera pitch and by cos 10
  // / cos² 55, about 2.993. A level camera gives 12 * 2.993 = 35.9 degrees. An eye at (300, 400)
  // is 500 away, so the cosine is 400 / 500 = 0.8 and the size 28.7. Looking straight down gives
  // 0, yet the disc stays in the plan.
  const struct {
    f32 eyeY, eyeZ;  // target at the origin
    f32 size1;
  } cases[] = {
      {0.0f, 500.0f, 12.0f * std::cos(10.0f * deg) / (c55 * c55)},   // level: the widest
      {300.0f, 400.0f, 0.8f * 12.0f * std::cos(10.0f * deg) / (c55 * c55)},
      {500.0f, 0.0f, 0.0f},                                           // straight down
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.eyeY);
    camera.eye = {0.0f, c.eyeY, c.eyeZ, 1.0f};
    camera.target = {0.0f, 0.0f, 0.0f, 1.0f};
    SSkyDrawPlan plan = sky.PlanDraw(view, false);
    ASSERT_EQ(plan.discCount, 1u);  // the normal view shows disc 2 only
    EXPECT_EQ(plan.discs[0], 2u);
    EXPECT_EQ(plan.discSizes[0], 35.0f);
    plan = sky.PlanDraw(view, true);
    ASSERT_EQ(plan.discCount, 2u);
    EXPECT_EQ(plan.discs[0], 1u);
    EXPECT_NEAR(plan.discSizes[0], c.size1, 1e-3f);
    // A colour above 1 passes through unclamped; only the alpha is weighted, 0.8 * 0.5 = 0.4.
    EXPECT_EQ(plan.discColours[0].x, 3.0f);
    EXPECT_EQ(plan.discColours[0].w, 0.4f);  // times the disc weight
    // The quad was rewritten for that size.
    EXPECT_NEAR(sky.GetDiscVertices(1)[2].y, std::sin((10.0f + 0.5f * c.size1) * deg), 1e-4f);
  }
  // A pitch-scaled size stays within 80 degrees.
  discs.sizes[1] = 30.0f;
  sky.SetDiscParams(&discs);
  camera.eye = {0.0f, 0.0f, 500.0f, 1.0f};
  const SSkyDrawPlan plan = sky.PlanDraw(view, true);
  // Unlimited, the size would be 30 * 2.993 = 89.8 degrees.
  EXPECT_EQ(plan.discSizes[0], 80.0f);
}

// Draws through a real shader object while the fixture logs device calls. Start must run before
// Context is used, since it fills the shader slot and the camera.
class MapSkyDomeDrawTest : public talv::testing::ShaderObjectTest {
 protected:
  // A draw can leave its shader active in current, so that shader is ended before the resources
  // go. Pointers are cleared on the way, and skySet may still be null when Start stopped early.
  void ReleaseMore() override {
    if (current) current->End();
    current = nullptr;
    sky.Release();
    if (skySet) orgl::ReleaseResourceRef(skySet);
    skySet = nullptr;
  }
  // The dome with a two-texture sky set, disc 2 textured when `discs`, the
  // constant-colour shader in its slot, the camera `distance` above its target.
  void Start(bool discs, f32 distance) {
    if (discs)
      for (u32 id : {16011u, 16012u}) env.source.Set(id, SkyTextureFile(1));
    const std::vector<u8> bytes = SkyTextureFile(2);
    skySet = orgl::LoadTextureSetFromMemory(device, bytes.data(), bytes.size(), 0);
    ASSERT_NE(skySet, nullptr);
    ASSERT_EQ(sky.Init(device, nullptr, skySet), 0);
    sky.Update();
    shaders[kMapShaderConstantColor] = Make(talv::testing::SimpleSpec());
    camera.eye = {100.0f, distance, 100.0f, 1.0f};
    camera.target = {100.0f, 0.0f, 100.0f, 1.0f};
    view.camera = &camera;
  }
  SMapDrawContext Context() {
    SMapDrawContext ctx;
    ctx.device = device;
    ctx.shaders = shaders;
    ctx.current = &current;
    return ctx;
  }
  // Builds only the beginning of a log line, slot and stream address. Callers match it as a
  // prefix, so whatever follows on that line does not matter.
  std::string Stream(u32 slot, orgl::CDX11VertexStream* s) const {
    return "SetVertexStream " + std::to_string(slot) + " " + talv::testing::CLogTarget::Str(static_cast<const void*>(s));
  }
  // The lines of the log that bind colour streams or draw.
  std::vector<std::string> Draws(const std::vector<std::string>& log) const {
    std::vector<std::string> out;
    for (const std::string& l : log)
      if (l.rfind("DrawIndexed", 0) == 0 || l.rfind("SetVertexStream 1 ", 0) == 0) out.push_back(l);
    return out;
  }

  CGameDataTestEnvironment env;
  CMapSkyDomeTask sky;
  orgl::CDX11TexContext* skySet = nullptr;
  orgl::CShader* shaders[kMapSceneShaderCount] = {};
  orgl::CShader* current = nullptr;
  orgl::S_CAMERA camera{};
  SSkyDomeView view;
};

// The limit is inclusive: a camera at exactly 1176 still draws the dome, and one at 1176.5 draws
// nothing.
TEST_F(MapSkyDomeDrawTest, TheDomeDrawsUpTo1176WithItsHazeUnderFog) {
  Start(true, 1176.0f);
  if (HasFatalFailure()) return;
  ASSERT_NE(sky.GetDiscTexture(2), nullptr);
  const SMapDrawContext ctx = Context();
  const std::vector<std::string> draws = Draws(Record([&] { sky.Draw(ctx, view, false); }));
  // The index count is 72 row pairs of 144 indices plus 71 joins of two: 10368 + 142 = 10510.
  const std::string dome = "DrawIndexed 4 0 10510";
  // The sky layer on colour stream A, the haze shell on B, then disc 2 (the
  // only one the normal view shows).
  ASSERT_EQ(draws.size(), 6u) << ::testing::PrintToString(draws);
  EXPECT_EQ(draws[0].rfind(Stream(1, sky.GetDomeColorStream(false)), 0), 0u);
  EXPECT_EQ(draws[1], dome);
  EXPECT_EQ(draws[2].rfind(Stream(1, sky.GetDomeColorStream(true)), 0), 0u);
  EXPECT_EQ(draws[3], dome);
  EXPECT_EQ(draws[5], "DrawIndexed 4 0 4");
  EXPECT_TRUE(manager->IsFogEnabled()) << "the sky leaves the fog on";
  EXPECT_EQ(current, shaders[kMapShaderConstantColor]);

  // Beyond 1176: neither the dome nor the discs.
  camera.eye.y = 1176.5f;
  EXPECT_TRUE(Draws(Record([&] { sky.Draw(ctx, view, false); })).empty());
}

TEST_F(MapSkyDomeDrawTest, EachLayerBindsItsSkyTextureAndTheHazeNone) {
  Start(false, 300.0f);
  if (HasFatalFailure()) return;
  const SMapDrawContext ctx = Context();
  sky.SetSkyState(1, 0.5f, 0.1f);  // a fade: both sky layers and the haze
  const SSkyDrawPlan plan = sky.PlanDraw(view, true);
  ASSERT_EQ(plan.layerCount, 3u);
  orgl::CShader* shader = shaders[kMapShaderConstantColor];
  const struct {
    u32 layer;
    u16 entries;
    u16 texture;
  } cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer);
    (void)manager->SetFogEnable(false);
    // Fog is switched off before each layer, so finding it on afterwards shows that the layer
    // itself enables it and does not rely on an earlier one.
    const std::vector<std::string> draws = Draws(Record([&] { sky.DrawDomeLayer(ctx, plan, c.layer); }));
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back(), "DrawIndexed 4 0 10510");
    EXPECT_EQ(shader->m_stageList.entryCount, c.entries);
    if (c.entries) {
      EXPECT_EQ(shader->m_stageList.entries[0].texture, c.texture);
      EXPECT_EQ(shader->m_textureSet, skySet);
    }
    EXPECT_TRUE(manager->IsFogEnabled());
  }
  // Without the sky set the layer draws untextured; no disc texture, no disc.
  sky.SetSkyTextures(nullptr);
  const std::vector<std::string> draws = Draws(Record([&] { sky.Draw(ctx, view, true); }));
  // Losing the textures drops no layer: both sky layers and the haze still draw, which makes
  // three.
  EXPECT_EQ(Count(draws, "DrawIndexed 4 0 10510"), 3u);
  EXPECT_EQ(Count(draws, "DrawIndexed 4 0 4"), 0u);
  EXPECT_EQ(shader->m_stageList.entryCount, 0u);
}

}  // namespace
