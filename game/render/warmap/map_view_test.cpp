/*
 * Checks the map's load, frame and release against fakes that write their calls into a log. The
 * fixture installs settings, a task manager and fake files; a test then loads the scene, often
 * empties the log with Take, acts, and compares the calls that follow. LoadMapScene does nothing
 * while a renderer exists, so a test that wants a fresh load calls ReleaseMapScene first.
 */
#include "game/render/warmap/map_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/shader/shader_test_fixture.h"
#include "tools/fixtures/effect_shader_set.h"
#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_render_settings.h"
#include "game/render/warmap/map_renderer_test_support.h"

namespace {

using Calls = std::vector<std::string>;

// File-level state, because the installed sources and the camera factory are plain function
// pointers and can carry none.
u32 s_appearanceByte = 0;
f32 s_cameraStep = 0.0f;

// The engine camera, remembering the step of its last advance.
class CStepCamera final : public IMapCamera {
 public:
  orgl::CCamera& Camera() override { return m_plain.Camera(); }
  void Setup(const orgl::S_FLOAT_VECTOR4& eye, const orgl::S_FLOAT_VECTOR4& target, f32 nearZ, f32 farZ, f32 fov,
             f32 roll, f32 aspect) override {
    m_plain.Setup(eye, target, nearZ, farZ, fov, roll, aspect);
  }
  // Records the step and does not pass it on, so the camera stays where Setup put it.
  void Advance(f32 dt) override { s_cameraStep = dt; }

 private:
  CMapPlainCamera m_plain;
};
std::unique_ptr<IMapCamera> MakeStepCamera() { return std::make_unique<CStepCamera>(); }
u32 ReadAppearanceByte() { return s_appearanceByte; }

class MapViewTest : public talv::testing::ShaderObjectTest {
 protected:
  void SetUp() override {
    ShaderObjectTest::SetUp();
    // A fatal failure in the base SetUp returns only from that call, so it has to be asked for
    // here.
    if (HasFatalFailure()) return;
    s_appearanceByte = 0;
    SetMapAppearanceSource(&ReadAppearanceByte);
    ASSERT_TRUE(InitMapRenderSettings());
    // Off by default, so that loads skip the slot and fog selections; the render settings test
    // turns it on.
    g_pMapRenderSettings->shadowsEnabled = 0;
    ASSERT_EQ(CRenderTaskManager::Create(), 1);
    (void)g_pRenderTaskManager->Activate();
    env.source.Set(kMapPresetFile, std::vector<u8>(kMapPresetFileSize, 0));
    env.source.Set(kMapRequiredFile, std::vector<u8>(16, 1));
  }
  // Undone in reverse: ReleaseMapScene still looks at the task manager, so that one goes after it.
  void ReleaseMore() override {
    ReleaseMapScene();
    CRenderTaskManager::Destroy();
    DestroyMapRenderSettings();
    SetMapAppearanceSource(nullptr);
  }
  f32 ShaderTime() { return Scene().Slot(orgl::eSS_TIMER).value.floats[0]; }

  CGameDataTestEnvironment env;
  // Declared before fakes, which takes its address: members are destroyed in reverse order, so the
  // log outlives them.
  test::SMapCallLog log;
  test::SMapFakeScope fakes{&log};
};

// Shader files with three lighting entries and two source entries for the
// slots the render settings reach; the shadow pass's own files.
void PutRenderSettingsShaders(CFakeFileSource* source) {
  talv::fixtures::ShaderFileSpec plain = talv::testing::SimpleSpec();
  // Enough entries to tell a selected one from a parked one: the test parks lighting at 2 and
  // sources at 1, while the shadow settings pick 0. Three times two gives the six passes below.
  plain.stateCounts[orgl::CShader::eSB_LIGHTING] = 3;
  plain.stateCounts[orgl::CShader::eSB_SOURCES] = 2;
  plain.passes.assign(6, plain.passes[0]);  // one for each combination
  talv::fixtures::ShaderFileSpec effect = talv::fixtures::EffectShaderSetSpec();
  effect.stateCounts[orgl::CShader::eSB_LIGHTING] = 2;
  effect.passes.resize(effect.passes.size() * 2, effect.passes[0]);
  for (u32 slot = 0; slot < kMapShaderSlots; ++slot) {
    const SMapShaderSlot& row = GetMapShaderSlot(slot);
    if (row.dataId == 0) continue;
    const bool own = row.kind == EMapShaderKind::kEffect || row.kind == EMapShaderKind::kShadowMap;
    source->Set(row.dataId, talv::fixtures::WriteShaderFile(own ? talv::testing::SimpleSpec() : plain));
    // Overwrites the simple file stored one line up, so effect slots end up with two lighting
    // entries, shadow map slots with the simple file and the rest with plain.
    if (row.kind == EMapShaderKind::kEffect) source->Set(row.dataId, talv::fixtures::WriteShaderFile(effect));
  }
}

TEST_F(MapViewTest, WithShadowsOnTheListedSlotsTakeTheShadowEntriesAndSlot27ItsFogEntry) {
  g_pMapRenderSettings->shadowsEnabled = 1;
  g_pMapRenderSettings->sceneShadows = 1;
  PutRenderSettingsShaders(&env.source);
  ASSERT_EQ(LoadMapScene(), 0);
  CMapRenderer* r = g_pMapRenderer;
  const u32 listed[] = {0, 32, 2, 3, 34, 35, 38, 39, 40, 42, 48, 50, 24, 56, 60, 61, 63, 62, 58};
  auto block = [&](u32 slot, u32 kind) { return r->GetShader(slot)->m_indices[kind]; };
  for (u32 slot : listed) ASSERT_NE(r->GetShader(slot), nullptr) << slot;
  ASSERT_NE(r->GetShader(27), nullptr);
  // Parks the listed shaders on entries the shadow settings do not choose, so a shader left alone
  // can be told from one set to 0.
  auto moveAway = [&] {
    for (u32 slot : listed) (void)r->GetShader(slot)->SetStateBlock0(2);
    for (u32 slot : {60u, 61u}) (void)r->GetShader(slot)->SetStateBlock3(1);
    (void)r->GetShader(27)->SetStateBlock0(1);
  };
  struct Case {
    u32 shadows;
    u8 suppressed;
    u32 fogMode;
    u32 lighting, sources, fog;
  };
  // Shadows on with fog mode 2 gives 0, 0 and fog entry 1; mode 0 gives fog entry 0. Suppressed
  // shadows leave the slots parked at 2 and 1, yet slot 27 still moves to 0. With shadows off
  // nothing moves, so 2, 1 and 1 remain.
  for (const Case& c : {Case{1, 0, 2, 0, 0, 1}, Case{1, 0, 0, 0, 0, 0}, Case{1, 1, 0, 2, 1, 0}, Case{0, 0, 0, 2, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.shadows << " " << int(c.suppressed) << " " << c.fogMode);
    g_pMapRenderSettings->shadowsEnabled = c.shadows;
    g_pMapRenderSettings->shadowsSuppressed = c.suppressed;
    g_pMapRenderSettings->fogMode = c.fogMode;
    moveAway();
    ApplyMapRenderSettings(r);
    for (u32 slot : listed) EXPECT_EQ(block(slot, orgl::CShader::eSB_LIGHTING), c.lighting) << slot;
    for (u32 slot : {60u, 61u}) EXPECT_EQ(block(slot, orgl::CShader::eSB_SOURCES), c.sources) << slot;
    EXPECT_EQ(block(27, orgl::CShader::eSB_LIGHTING), c.fog);
  }
  // An entry already current is not selected again.
  g_pMapRenderSettings->shadowsEnabled = 1;
  g_pMapRenderSettings->shadowsSuppressed = 0;
  ApplyMapRenderSettings(r);
  orgl::CShader* shader = r->GetShader(0);
  // Lowered by hand after the entries have settled: were an entry selected again, the next call
  // would raise it.
  shader->m_flags &= ~orgl::CShader::kFlagBindingsMissing;
  ApplyMapRenderSettings(r);
  EXPECT_EQ(shader->m_flags & orgl::CShader::kFlagBindingsMissing, 0u);
}

TEST_F(MapViewTest, LoadMapSceneSetsUpOnceAndTakesTheWarsAppearance) {
  const struct {
    u32 byte;
    u32 set;
  } cases[] = {{2, 2}, {3, 3}, {4, 0}, {255, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.byte);
    s_appearanceByte = c.byte;
    ASSERT_EQ(LoadMapScene(), 0);
    ASSERT_NE(g_pMapAppearance, nullptr);
    EXPECT_EQ(g_pMapAppearance->Set, c.set);
    // Sixteen presets to a set, and the fresh record's variant is 0: set 3 gives 48.
    EXPECT_EQ(g_mapPresetSelection.currentPreset, static_cast<i32>(c.set * 16));
    EXPECT_FALSE(g_mapPresetSelection.IsBlending());  // selected at once
    const Calls setUp = log.Take();
    EXPECT_EQ(setUp.front(), "scene CreateArena");
    EXPECT_EQ(setUp.back(), "scene RefreshShaderStates");
    // A second load while the renderer exists touches nothing.
    CMapRenderer* renderer = g_pMapRenderer;
    EXPECT_EQ(LoadMapScene(), 0);
    EXPECT_EQ(g_pMapRenderer, renderer);
    EXPECT_TRUE(log.Take().empty());
    // Without this the next round would return early and keep the old set.
    ReleaseMapScene();
    EXPECT_EQ(log.Take(), (Calls{"scene Invalidate", "scene Detach", "scene ReleaseArena", "effects Terminate"}));
    EXPECT_EQ(g_pMapRenderer, nullptr);
    EXPECT_EQ(g_pMapAppearance, nullptr);
  }
}

TEST_F(MapViewTest, LoadMapSceneFailsOnAFailedSetUpOrMissingPresets) {
  test::g_mapFakeConfig.prepareFails = true;
  EXPECT_EQ(LoadMapScene(), kMapRenderFailure);
  // Clears what the failed try left, since a renderer still standing would make the next load
  // return 0 at once.
  ReleaseMapScene();
  test::g_mapFakeConfig.prepareFails = false;
  env.source.Set(kMapPresetFile, std::vector<u8>(kMapPresetFileSize - 1, 0));  // short
  EXPECT_EQ(LoadMapScene(), kMapRenderFailure);
}

TEST_F(MapViewTest, LoadMapContentBuildsTheSceneThenLoadsTheEffects) {
  ASSERT_EQ(LoadMapScene(), 0);
  log.Take();
  EXPECT_TRUE(LoadMapContent());
  EXPECT_EQ(log.Take(), (Calls{"scene LoadTerrainSource 0 0", "scene LoadTerrainSource 1 0", "scene Build",
                               "scene BuildGrid1Overlay", "scene SizeStreamPools", "effects LoadResources 15887",
                               "effects FinishSetup"}));
  // The required file missing: the effects are not loaded.
  env.source.Remove(kMapRequiredFile);
  // The second run repeats the terrain and pool steps and ends at the required file, before any
  // call to the effects.
  EXPECT_FALSE(LoadMapContent());
  EXPECT_EQ(log.Take().back(), "scene SizeStreamPools");
}

TEST_F(MapViewTest, LoadMapContentStopsAtAMissingTerrainOrRefusedEffects) {
  test::g_mapFakeConfig.terrainFails = true;
  ASSERT_EQ(LoadMapScene(), 0);
  log.Take();
  EXPECT_FALSE(LoadMapContent());
  EXPECT_EQ(log.Take(), (Calls{"scene LoadTerrainSource 0 0"}));
  ReleaseMapScene();
  test::g_mapFakeConfig.terrainFails = false;
  test::g_mapFakeConfig.effectsLoadFails = true;
  ASSERT_EQ(LoadMapScene(), 0);
  log.Take();
  EXPECT_FALSE(LoadMapContent());
  EXPECT_EQ(log.Take().back(), "effects LoadResources 15887");
}

TEST_F(MapViewTest, LoadMapContentFailsWhenTheWaterPoolsCannotBeMade) {
  test::g_mapFakeConfig.poolsFail = true;
  ASSERT_EQ(LoadMapScene(), 0);
  log.Take();
  EXPECT_FALSE(LoadMapContent());
  EXPECT_EQ(log.Take().back(), "scene SizeStreamPools");
}

TEST_F(MapViewTest, TheViewRunsItsFrameInOrderWhileEnabled) {
  ASSERT_EQ(LoadMapScene(), 0);
  g_pMapRenderSettings->frameDraw = 1;
  CMapView view;
  // Before Start nothing runs.
  view.Update();
  EXPECT_EQ(view.BeginDraw(), 0);
  log.Take();
  EXPECT_EQ(view.Start(), 0);
  EXPECT_EQ(view.Enabled, 1u);
  EXPECT_EQ(log.Take(), (Calls{"scene ApplyAppearance 0"}));
  EXPECT_EQ(view.GetCamera(), g_pMapRenderer->GetCamera());

  const f32 time0 = ShaderTime();
  view.PreUpdate();
  view.Update();
  EXPECT_EQ(log.Take(), (Calls{"scene Update"}));
  EXPECT_NEAR(ShaderTime() - time0, 1.0f / 60.0f, 1e-6f);  // the scene's own 1/60 is the scene's
  EXPECT_EQ(g_pMapRenderer->drawEnabled, 1u);
  EXPECT_EQ(g_pMapRenderer->drawReady, 0u);
  view.Update();
  EXPECT_EQ(g_pMapRenderer->drawReady, 1u);  // from the second frame on
  log.Take();

  ASSERT_EQ(view.BeginDraw(), 1);
  view.Draw();
  view.EndDraw();
  // The first 0 is g_mapCameraMoved and the 9 is kMapEffectLayers. Effects are stepped in
  // BeginDraw, the scene is drawn in Draw, and the effects are collected and drawn after it in
  // EndDraw.
  EXPECT_EQ(log.Take(), (Calls{"effects Update 0 1 9", "scene PrepareObjects", "scene DrawGround", "scene DrawWater",
                               "scene DrawObjects", "effects Collect 9", "effects DrawGroups 9"}));
  EXPECT_EQ(g_mapCameraMoved, 0u);

  view.Stop();
  view.Update();
  EXPECT_EQ(view.BeginDraw(), 0);
  view.Draw();
  view.EndDraw();
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(MapViewTest, TheFrameAdvanceRunsThePresetCrossFade) {
  ASSERT_EQ(LoadMapScene(), 0);
  CMapView view;
  SelectMapPreset(1, 2, 0.5f);
  ASSERT_TRUE(g_mapPresetSelection.IsBlending());
  // The view was never started: AdvanceFrame does not look at Enabled. Two steps of 0.25 use up
  // the blend time of 0.5, ending on preset 1 * 16 + 2 = 18.
  view.AdvanceFrame(0.25f);
  EXPECT_FLOAT_EQ(g_mapPresetSelection.blendElapsed, 0.25f);
  view.AdvanceFrame(0.25f);
  EXPECT_FALSE(g_mapPresetSelection.IsBlending());
  EXPECT_EQ(g_mapPresetSelection.currentPreset, 18);
}

TEST_F(MapViewTest, TheCameraRunsByTheFlowsStepTimeWhenOneIsGiven) {
  // Installed before the load, which makes the camera, and taken out right after so later tests
  // get the normal one.
  SetMapCameraFactory(&MakeStepCamera);
  ASSERT_EQ(LoadMapScene(), 0);
  SetMapCameraFactory(nullptr);
  CMapView view;
  ASSERT_EQ(view.Start(), 0);
  view.Update();
  EXPECT_FLOAT_EQ(s_cameraStep, kMapFrameStep);
  SetMapFrameTimeSource([] { return 0.05f; });
  view.Update();
  // Reset here because ReleaseMore clears just the appearance source.
  SetMapFrameTimeSource(nullptr);
  EXPECT_FLOAT_EQ(s_cameraStep, 0.05f);
}

}  // namespace
