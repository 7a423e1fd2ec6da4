// Light propagation volumes: buffer shapes per step, cascade placement and
// snapping, the grouped clears and the injection pass.
#include "game/render/lpv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/texture.h"
#include "engine/shader/lpv_shaders.h"
#include "engine/shader/shader_test_fixture.h"

namespace test {
namespace {

using ::talv::testing::CLogTarget;

// Keeps the log's order. A line counts only when the prefix sits at position 0, so callers end a
// prefix with a space or a fixed argument ("Draw ", "SetBlendFunction 255 ") to shut out calls
// whose names or masks merely begin alike.
std::vector<std::string> Matching(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : log)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

// A view from (eyeX, 5, -20) along +z: the camera's translation undone.
orgl::S_FLOAT_MATRIX44 View(f32 eyeX) { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {-eyeX, -5.0f, 20.0f, 1}}}; }

// Owns at most one renderer and one volume for each test. Either may still be null at teardown,
// since some tests make no volume or expect its creation to fail.
class LpvTest : public ::talv::testing::ShaderObjectTest {
 protected:
  void ReleaseMore() override {
    if (renderer) {
      // The volume goes first because it is destroyed through the renderer, which must still be
      // alive.
      if (volume) renderer->DestroyVolume(volume);
      orgl::ReleaseResourceRef(renderer);
    }
    volume = nullptr;
    renderer = nullptr;
  }
  // The battle's volume: 32 x 32 x 32, one cascade, features 31.
  void MakeBattleVolume(const u8* single = nullptr) {
    renderer = CLPVRenderer::Create(device, nullptr, single);
    ASSERT_NE(renderer, nullptr);
    volume = renderer->CreateVolume(32, 32, 32, 1, 1.0f, {0, 0, 0, 0}, 31);
    ASSERT_NE(volume, nullptr);
  }

  CLPVRenderer* renderer = nullptr;
  CLPVVolume* volume = nullptr;
};

TEST_F(LpvTest, StepTexturesAndTheirSlices) {
  MakeBattleVolume();
  struct Case {
    u32 step, textures, slices;
    const char* name;
  };
  // Slices are grid depth x cascades, times the three coefficient sets when they share a texture:
  // 32 x 1 x 3 = 96. Injection is split, so it has 2 banks x 3 textures of 32 slices instead.
  for (const Case& c : {Case{eLPV_INJECTION, 6, 32, "Injection 2 1"}, Case{eLPV_ACCUMULATE, 2, 96, "Accumulate 1"},
                        Case{eLPV_PROPAGATE, 2, 96, "Propagate 1"}, Case{eLPV_GEOMETRY, 1, 32, "Geometry 0"},
                        Case{eLPV_REFLECT, 1, 32, "Reflect 0"}}) {
    CLPVStepBuffers* s = volume->GetStepBuffers(c.step);
    ASSERT_NE(s, nullptr) << c.step;
    u32 made = 0;
    orgl::CDX11Texture* last = nullptr;
    // Filled slots need not be adjacent: an unsplit step with two banks uses slots 0 and 3. Null
    // slots are skipped, and `last` ends on the highest filled one, whose debug name shows the
    // last bank's number.
    for (orgl::CDX11Texture* t : s->m_textures)
      if (t) {
        ++made;
        last = t;
        EXPECT_EQ(t->GetArraySize(), c.slices) << c.step;
        EXPECT_EQ(t->m_binding.width, 32u);
        EXPECT_EQ(t->m_uavs.Size(), 1u);
      }
    EXPECT_EQ(made, c.textures) << c.step;
    EXPECT_EQ(last->m_binding.resource->GetDebugName(), c.name);
  }
  // Without features 8 and 16 there is no "Geometry" or "Reflect".
  CLPVVolume* plain = renderer->CreateVolume(8, 8, 4, 2, 1.0f, {0, 0, 0, 0}, 7);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetStepBuffers(eLPV_GEOMETRY), nullptr);
  EXPECT_EQ(plain->GetStepBuffers(eLPV_ACCUMULATE)->Current()->GetArraySize(), 4u * 3u * 2u);
  // Destroyed by hand, as the fixture's teardown knows only the volume held in its member.
  renderer->DestroyVolume(plain);
}

TEST_F(LpvTest, SingleCascadeKeepsOneCascadeOutsidePropagate) {
  const u8 single = 1;
  renderer = CLPVRenderer::Create(device, nullptr, &single);
  ASSERT_NE(renderer, nullptr);
  volume = renderer->CreateVolume(8, 8, 4, 3, 2.0f, {0, 0, 0, 0}, 31);
  ASSERT_NE(volume, nullptr);
  // With a depth of 4 and three cascades, a split texture holds one cascade in 4 slices and a
  // shared one in 4 x 3 = 12. "Propagate" alone keeps all cascades: 4 x 3 x 3 = 36.
  EXPECT_EQ(volume->GetStepBuffers(eLPV_INJECTION)->Current()->GetArraySize(), 4u);
  EXPECT_EQ(volume->GetStepBuffers(eLPV_ACCUMULATE)->Current()->GetArraySize(), 12u);
  EXPECT_EQ(volume->GetStepBuffers(eLPV_PROPAGATE)->Current()->GetArraySize(), 36u);
  EXPECT_EQ(volume->GetStepBuffers(eLPV_REFLECT)->Current()->GetArraySize(), 4u);
  // One cascade a frame, over an eight-frame counter.
  std::vector<u32> cascades;
  for (u32 frame = 0; frame < 9; ++frame) {
    cascades.push_back(renderer->GetCurrentCascade());
    renderer->AdvanceSchedule();
  }
  // The frame counter wraps at eight, which is not a multiple of three cascades. Frame 7 therefore
  // uses cascade 1 and frame 8 starts again at 0, not at 2.
  EXPECT_EQ(cascades, (std::vector<u32>{0, 1, 2, 0, 1, 2, 0, 1, 0}));
}

TEST_F(LpvTest, AFailedVolumeIsDestroyedAndNull) {
  renderer = CLPVRenderer::Create(device, nullptr, nullptr);
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->CreateVolume(0, 32, 32, 1, 1.0f, {0, 0, 0, 0}, 31), nullptr);
  // Direct3D 11 limits a 2D texture to 16384 texels a side, so a width of 70000 fails when the
  // texture is made, after the grid itself was accepted as non-zero.
  EXPECT_EQ(renderer->CreateVolume(70000, 32, 32, 1, 1.0f, {0, 0, 0, 0}, 31), nullptr);  // no such texture
}

TEST_F(LpvTest, PlacementKeepsSnappedMatricesUnderOneCell) {
  MakeBattleVolume();
  const orgl::S_FLOAT_VECTOR4 extent = {64.0f, 64.0f, 64.0f, 0.0f};  // cells of 2
  volume->PlaceCascades(View(0.3f), extent, false);
  // Each placement moves the current matrices to the previous ones. Placing twice from the same
  // view makes both pairs equal, which gives the later moves a known starting point.
  volume->PlaceCascade(View(0.3f), extent, 0, false);
  // Held by value, because the getters return references to entries that the next placement
  // overwrites.
  const orgl::S_FLOAT_MATRIX44 snapped = volume->GetWorldToGrid(0), unsnapped = volume->GetUnsnapped(0);
  EXPECT_EQ(std::memcmp(&volume->GetPreviousWorldToGrid(0), &snapped, 64), 0);
  EXPECT_EQ(std::memcmp(&volume->GetPreviousUnsnapped(0), &unsnapped, 64), 0);
  EXPECT_FLOAT_EQ(snapped.m[0][0], 1.0f / 64.0f);
  EXPECT_FLOAT_EQ(volume->GetExtent(0).x, 64.0f);
  // The box's centre maps to 0.5 in the unsnapped grid.
  const orgl::S_FLOAT_MATRIX44 view = View(0.3f);
  orgl::S_FLOAT_MATRIX44 inverseView;
  MatrixInverse(&inverseView, nullptr, &view);
  // Row 3 of the inverse view is the eye position. The view looks along +z, so the forward push
  // leaves x alone and the box's centre keeps the eye's x of 0.3. The zeros in y and z do not
  // matter, as only grid.x is checked.
  orgl::S_FLOAT_VECTOR4 centre = {inverseView.m[3][0], 0.0f, 0.0f, 1.0f};
  orgl::S_FLOAT_VECTOR4 grid;
  Vec4Transform(&grid, &unsnapped, &centre);
  EXPECT_NEAR(grid.x, 0.5f, 1e-5f);

  // Moving by less than a cell: the snapped matrix stays, the unsnapped moves.
  volume->PlaceCascade(View(0.8f), extent, 0, false);
  // From 0.3 to 0.8 the eye stays in the same cell of size 2, so the snapped translation must
  // match bit for bit. This keeps the grid from shimmering as the camera drifts.
  EXPECT_EQ(std::memcmp(&volume->GetWorldToGrid(0), &snapped, 64), 0);
  EXPECT_NE(volume->GetUnsnapped(0).m[3][0], unsnapped.m[3][0]);
  EXPECT_EQ(std::memcmp(&volume->GetPreviousUnsnapped(0), &unsnapped, 64), 0);
  // A move past a cell changes the snapped matrix as well.
  volume->PlaceCascade(View(4.8f), extent, 0, false);
  // From 0.8 to 4.8 is two whole cells, so the snapped translation has to change however the
  // snapping rounds.
  EXPECT_NE(volume->GetWorldToGrid(0).m[3][0], snapped.m[3][0]);
}

TEST_F(LpvTest, ClearOfAllStepsUsesTwoTargetSets) {
  MakeBattleVolume();
  // Moves the step off bank 0 so that the check at the end can tell that clearing also resets the
  // bank.
  volume->GetStepBuffers(eLPV_INJECTION)->SwapBanks();
  const u32* from = device->GetWritePointer();
  volume->Clear(31, 0x01020304);
  const std::vector<std::string> log = LogSince(from);
  const std::vector<std::string> sets = Matching(log, "PushRenderTargets");
  ASSERT_EQ(sets.size(), 2u);
  // Cuts the logged line before " whole", leaving the target count and the surfaces to compare.
  auto surfaces = [](const std::string& line) { return line.substr(0, line.find(" whole")); };
  std::string first = "PushRenderTargets null 8";
  // Targets are grouped by shape: the 32-slice textures fill one set exactly, 6 + 1 + 1 = 8, and
  // the four 96-slice ones need a second. Slot order is used here, so the bank swap does not alter
  // the expected list.
  for (u32 step : {eLPV_INJECTION, eLPV_GEOMETRY, eLPV_REFLECT})
    for (orgl::CDX11Texture* t : volume->GetStepBuffers(step)->m_textures)
      if (t) first += " " + CLogTarget::Str(t->GetSurface(0));
  EXPECT_EQ(surfaces(sets[0]), first);
  std::string second = "PushRenderTargets null 4";
  for (u32 step : {eLPV_ACCUMULATE, eLPV_PROPAGATE})
    for (orgl::CDX11Texture* t : {volume->GetStepBuffers(step)->Current(), volume->GetStepBuffers(step)->Other()})
      second += " " + CLogTarget::Str(t->GetSurface(0));
  EXPECT_EQ(surfaces(sets[1]), second);
  // 16909060 is 0x01020304 in decimal, and 15 has the bits of all four colour channels.
  EXPECT_NE(sets[0].find(" 15 16909060 "), std::string::npos) << sets[0];  // clear all channels to the colour
  // One bit per target bound: eight give 255, four give 15.
  EXPECT_EQ(Matching(log, "PopRenderTargets"),
            (std::vector<std::string>{"PopRenderTargets 255", "PopRenderTargets 15"}));
  EXPECT_EQ(volume->GetStepBuffers(eLPV_INJECTION)->m_currentBank, 0u);
}

TEST_F(LpvTest, FootprintIsTheAreaOfTheLightRectangle) {
  // An orthographic light of 20 x 10 units: clip x = world x / 10, y = world y / 5.
  orgl::S_FLOAT_MATRIX44 m = {{{0.1f, 0, 0, 0}, {0, 0.2f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}}};
  // Clip space runs from -1 to 1, so the sides are 2 x 10 and 2 x 5.
  EXPECT_NEAR(LightFootprint(m), 200.0f, 1e-3f);
}

}  // namespace
}  // namespace test

namespace test {
namespace {

class LpvInjectTest : public LpvTest {
 protected:
  orgl::CLPVInjectionShader* MakeInjection() {
    ::talv::fixtures::ShaderFileSpec spec = ::talv::testing::SimpleSpec();
    std::vector<::talv::fixtures::ShaderFileTexture> ids;
    for (i16 i = 0; i < 6; ++i) ids.push_back({i16(128 + i), 0, i, 0, "sRsm"});
    spec.textureLists.push_back({0, ids});
    spec.extraTextureList = 1;
    spec.techniqueSize = 4;
    spec.stateRecords[6] = {std::vector<u8>{0, 0, 0, 0}, std::vector<u8>{1, 0, 0, 0}};
    spec.passes.assign(2, spec.passes[0]);
    return static_cast<orgl::CLPVInjectionShader*>(Make<orgl::CLPVInjectionShader>(spec));
  }
  // A square map with three textures, its kind left at 0 and so not a cube. The map only points at
  // bindings inside the textures, which must outlive it; they are kept in `resources`.
  S_LPV_SHADOW_MAP Map(u32 size) {
    S_LPV_SHADOW_MAP map;
    for (orgl::S_TEXTURE_BINDING*& b : map.textures) {
      orgl::CDX11Texture* t = device->CreateTexture(size, size, 1, 0, 0, 0);
      EXPECT_NE(t, nullptr);
      resources.push_back(t);
      b = &t->m_binding;
    }
    map.width = map.height = size;
    return map;
  }
};

TEST_F(LpvInjectTest, OnePointPerTexelAndTheBlendWordPutBack) {
  MakeBattleVolume();
  orgl::CLPVInjectionShader* s = MakeInjection();
  ASSERT_NE(s, nullptr);
  renderer->SetInjectionShader(s);
  // The cascade must be placed before injecting, since the footprint scale needs its cell size: 64
  // / 32 = 2.
  volume->PlaceCascades(View(0.0f), {64.0f, 64.0f, 64.0f, 0.0f}, false);
  const S_LPV_SHADOW_MAP map = Map(4), second = Map(2);
  S_LPV_LIGHT light;
  light.matrix = {{{0.1f, 0, 0, 0}, {0, 0.2f, 0, 0}, {0, 0, 0.01f, 0}, {0, 0, 0, 1}}};
  light.intensity = 2.0f;
  const bool enables[3] = {false, true, false};
  // The second round turns on the footprint and the geometry injection together, so it expects the
  // other blend word and a further draw.
  for (const u8 footprint : {u8{0}, u8{1}}) {
    light.footprint = footprint;
    light.geometry = footprint;
    const u32 before = device->GetBlendWord(0);
    const u32* from = device->GetWritePointer();
    renderer->Inject(volume, map, &second, light, 0.5f, 0.25f, enables);
    const std::vector<std::string> log = LogSince(from);
    const u32 word = footprint ? CLPVRenderer::kFootprintBlend : CLPVRenderer::kPlainBlend;
    // All targets: the light's word first, the word from before last.
    const std::vector<std::string> blends = Matching(log, "SetBlendFunction 255 ");
    ASSERT_GE(blends.size(), 2u);
    EXPECT_EQ(blends.front(), "SetBlendFunction 255 " + std::to_string(word)) << footprint;
    EXPECT_EQ(blends.back(), "SetBlendFunction 255 " + std::to_string(before)) << footprint;
    EXPECT_EQ(device->GetBlendWord(0), before);
    // The blend enables end as the caller's array asks, {false, true, false}, whereas the blend
    // word returns to what it was before.
    EXPECT_EQ(device->GetBlendEnable(1), true);
    EXPECT_EQ(device->GetBlendEnable(0), false);
    std::vector<std::string> draws = Matching(log, "Draw ");
    std::vector<std::string> expect = {"Draw 0 0 16"};
    if (footprint) expect.push_back("Draw 0 0 4");  // the geometry pass: one point per texel of the second map
    EXPECT_EQ(draws, expect) << footprint;
    // Still the first map's width in the round that also draws the 2 x 2 geometry map.
    EXPECT_EQ(s->m_cells[orgl::CLPVInjectionShader::eLI_RSM_WIDTH].AsInt(), 4);
    EXPECT_EQ(s->m_cells[orgl::CLPVInjectionShader::eLI_LPV_DEPTH].AsInt(), 32);
  }
  // The plain light's flux is its intensity; with the footprint it is
  // scaled by the footprint per texel and the cell's surface.
  light.footprint = 0;
  light.geometry = 0;
  renderer->Inject(volume, map, nullptr, light, 0.5f, 0.25f, enables);
  EXPECT_FLOAT_EQ(s->m_cells[orgl::CLPVInjectionShader::eLI_FLUX_SCALE].AsFloat(), 2.0f);
  light.footprint = 1;
  renderer->Inject(volume, map, nullptr, light, 0.5f, 0.25f, enables);
  const f32 cell = 2.0f, surface = 4.0f * 3.14159265f / (2.0f * 3.0f * cell * cell);
  // The surface factor is 4 pi over the area of a cell's six faces, 12.566 / 24 = 0.5236. With
  // intensity 2, a footprint of 200 and 16 texels, the flux is 2 x 0.5236 x 200 / 16 = 13.09.
  EXPECT_NEAR(s->m_cells[orgl::CLPVInjectionShader::eLI_FLUX_SCALE].AsFloat(), 2.0f * surface * 200.0f / 16.0f, 1e-3f);
  // Drops the reference the renderer holds on the shader before the fixture tears both down.
  renderer->SetInjectionShader(nullptr);
}

}  // namespace
}  // namespace test
