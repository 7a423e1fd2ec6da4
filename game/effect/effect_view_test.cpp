// The effects' light scale and the inputs SetupEffectView binds each frame.
#include <gtest/gtest.h>

#include <limits>

#include "engine/shader/scene_environment.h"
#include "game/effect/effect_manager_test_support.h"
#include "game/effect/effect_services.h"
#include "game/effect/effect_view.h"
#include "game/render/scene_view.h"

namespace effect_view_test {
namespace {

TEST(EffectLightScale, SegmentsOfTheClock) {
  struct Case {
    f32 hours;
    u32 index;
    f32 u;
  };
  // Covers a clock below 0, exact breakpoints, midpoints and the end. 1.75 is half of 0 to 3.5,
  // and 18.45 is half of 18.0 to 18.9. At 5.5 and 18.0 the later of the two equal breakpoints must
  // win, giving 4 and 11 rather than 3 and 10.
  const Case cases[] = {{-1.0f, 0, 0.0f},  {0.0f, 0, 0.0f},  {1.75f, 0, 0.5f},  {5.5f, 4, 0.0f},
                        {5.75f, 4, 0.5f},  {6.0f, 5, 0.0f},  {18.0f, 11, 0.0f}, {18.45f, 11, 0.5f},
                        {23.99f, 13, (23.99f - 19.8f) / 4.2f}, {24.0f, 13, 1.0f}, {30.0f, 13, 1.0f}};
  for (const Case& k : cases) {
    const EffectLightSegment s = FindEffectLightSegment(k.hours);
    EXPECT_EQ(s.index, k.index) << k.hours;
    EXPECT_NEAR(s.u, k.u, 1e-5f) << k.hours;
  }
  // 5.5 starts the segment from row 6 to row 0.
  EXPECT_EQ(kEffectLightRow[4], 6u);
  // With row 6 at index 4, this fixes both ends of the blend that the 5.75 check in the next test
  // relies on.
  EXPECT_EQ(kEffectLightRow[5], 0u);
  // Not a number must give the same result as a clock below 0, with u a plain 0 that the blend can
  // use.
  const EffectLightSegment nan = FindEffectLightSegment(std::numeric_limits<f32>::quiet_NaN());
  EXPECT_EQ(nan.index, 0u);
  EXPECT_EQ(nan.u, 0.0f);
}

TEST(EffectLightScale, TableAndBlend) {
  struct Cell {
    u32 g, w, row, band;
    f32 value;
  };
  // The cells are picked where a wrong index would show: group 1, variant 3 has 1.0 in row 3 but
  // 0.875 in row 4, and group 1, variant 0 differs between rows 3 and 4 in band 1. The last three
  // cells reach the constant rows 5 to 7, which are not in the array.
  const Cell cells[] = {{0, 0, 0, 0, 0.2f},    {0, 2, 0, 1, 0.3f},    {0, 3, 3, 0, 0.875f}, {1, 3, 3, 0, 1.0f},
                        {1, 3, 4, 0, 0.875f},  {1, 0, 3, 1, 0.625f},  {1, 0, 4, 1, 0.5f},   {0, 1, 1, 2, 0.5f},
                        {1, 2, 5, 2, 0.1f},    {0, 0, 6, 0, 0.1f},    {1, 1, 7, 1, 0.1125f}};
  for (const Cell& c : cells) EXPECT_FLOAT_EQ(EffectLightTable(c.g, c.w, c.row, c.band), c.value);
  // 5.75: halfway from row 6 (0.1) to row 0 (0.2 for g 0, w 0, band 0).
  EXPECT_NEAR(EffectLightScaleAt(5.75f, 0, 0, 0), 0.15f, 1e-6f);
  // 9.25: halfway between rows 1 (0.94) and 2 (1.0).
  EXPECT_NEAR(EffectLightScaleAt(9.25f, 1, 1, 0), 0.97f, 1e-6f);
  // Night and the far side of 24: row 7.
  EXPECT_FLOAT_EQ(EffectLightScaleAt(2.0f, 0, 0, 0), 0.1125f);
  EXPECT_FLOAT_EQ(EffectLightScaleAt(24.0f, 0, 0, 0), 0.1125f);
  // Both ends of the clock land on row 7, so the group, variant and band make no difference to the
  // result.
  EXPECT_FLOAT_EQ(EffectLightScaleAt(100.0f, 1, 2, 2), 0.1125f);
  EXPECT_FLOAT_EQ(EffectLightScaleAt(-3.0f, 1, 2, 2), 0.1125f);
  // Sweeps the clock in steps of 0.05 from below 0 to above 24, so it passes through each segment
  // that has a width as well as both clamped ends.
  for (f32 t = -1.0f; t <= 25.0f; t += 0.05f) {
    const f32 v = EffectLightScaleAt(t, 1, 3, 0);
    EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << t;
  }
}

class CFakeStageInputs final : public IEffectStageInputs {
 public:
  u32 GetStageNumber() override { return number; }
  u32 GetStageVariant() override { return variant; }
  f32 GetGroundHeight(const orgl::S_FLOAT_VECTOR4&) override { return 0.0f; }
  u32 number = 0, variant = 0;
};

// Only the light setting matters to these tests; the player count and person id are fixed answers.
class CBattle final : public IEffectBattleInputs {
 public:
  u32 GetPlayerCount() override { return 1; }
  u32 GetPersonId(u32) override { return 0; }
  u32 GetLightSetting() override { return setting; }
  u32 setting = 0;
};

// One scene view's inputs; the scene's target may have views or not.
class CScene final : public IEffectSceneInputs {
 public:
  void GetViewInputs(const CSceneView* v, EffectViewInputs* out) override {
    // Keeps the view that was asked for, so a test can check that SetupEffectView passed its own
    // argument on.
    asked = v;
    *out = view;
  }
  const void* GetDefaultScene() override { return &defaultScene; }
  void GetSceneInputs(const void* s, EffectSceneInputs* out) override {
    out->scenes[0] = s;
    out->scenes[1] = &second;
    // Only viewScene has a target. The default scene has none, so choosing the scene also chooses
    // between the target's view and the default texture.
    out->hasTarget = s == &viewScene;
    out->targetView = targetView;
  }
  orgl::CDX11Texture* GetDefaultTexture() override { return defaultTexture; }

  EffectViewInputs view;
  const CSceneView* asked = nullptr;
  // These integers serve only as distinct addresses; their values are not read here.
  int defaultScene = 0, viewScene = 0, second = 0;
  orgl::CDX11Texture* targetView = nullptr;
  orgl::CDX11Texture* defaultTexture = nullptr;
};

// Replaces the global effect services with fakes and builds a manager with one simple effect. Each
// test changes the fakes, calls Frame and then reads what reached the controller.
class EffectViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The services are global, so the old ones are kept for TearDown; otherwise later tests would
    // be left with pointers to destroyed fakes.
    m_saved = g_EffectServices;
    g_EffectServices.stage = &stage;
    g_EffectServices.battle = &battle;
    g_EffectServices.scene = &scene;
    std::vector<talv::fixtures::EffectRecordFixture> records(1);
    records[0].number = 1;
    f = std::make_unique<::test::CEffectManagerFixture>(
        std::vector<::test::EffectFixtureEffect>{{1, talv::fixtures::SimpleEffectObjectFile(1)}},
        std::vector<u32>(8, 0u), records);
    ASSERT_TRUE(f->ok);
    camera.eye = {10.0f, 20.0f, 30.0f, 1.0f};
    scene.view.camera = &camera;
    // The light, shadow and parameter pointers are addresses of plain integers. The tests compare
    // them for identity and must not read through them as the engine types.
    scene.view.light = reinterpret_cast<const orgl::S_EFFECT_LIGHT_BLOCK*>(&light);
    scene.view.shadow = reinterpret_cast<const orgl::S_EFFECT_LIGHT_SET*>(&shadow);
    scene.view.sceneParams = &params;
  }
  void TearDown() override {
    // The manager goes first, while the services still point to live fakes; the saved services
    // come back after it.
    f.reset();
    g_EffectServices = m_saved;
  }
  void Frame(bool fixedLight = false, f32 step = 1.0f / 60) {
    f->manager->SetupEffectView(step, step, &sceneView, fixedLight);
    // Waiting here lets a test read results and change the fakes without the worker still running
    // on the frame.
    f->manager->WaitForWorkerIdle();
  }

  CFakeStageInputs stage;
  CBattle battle;
  CScene scene;
  CSceneView sceneView;
  orgl::S_CAMERA camera{};
  int light = 0, shadow = 0, params = 0;
  std::unique_ptr<::test::CEffectManagerFixture> f;

 private:
  S_EFFECT_SERVICES m_saved{};
};

TEST_F(EffectViewTest, BindsTheViewsInputs) {
  scene.view.clock = 9.25f;
  stage.number = 12;  // group 1
  stage.variant = 1;
  Frame();
  CEffectController* c = f->controller;
  EXPECT_EQ(scene.asked, &sceneView);
  EXPECT_FLOAT_EQ(f->manager->GetClock(), 9.25f);
  // 9.25 is halfway from 6.5 to 12, so the scale is halfway between row 1 (0.94) and row 2 (1.0)
  // of group 1, variant 1, band 0.
  EXPECT_NEAR(c->GetLightScale(), 0.97f, 1e-6f);
  ASSERT_NE(c->GetCamera(0), nullptr);
  EXPECT_EQ(c->GetCamera(0)->eye.y, 20.0f);
  ASSERT_NE(c->GetCamera(1), nullptr);
  // The scene camera's eye has z 30, so a 0 here shows that camera 1 did not take the scene
  // camera's position.
  EXPECT_EQ(c->GetCamera(1)->eye.z, 0.0f);
  // The default field of view is 30 degrees, written in radians.
  EXPECT_FLOAT_EQ(f->manager->ScreenView().fieldOfView, 0.5235988f);
  EXPECT_FLOAT_EQ(f->manager->ScreenView().target.z, -1000.0f);
  EXPECT_EQ(static_cast<const void*>(c->GetLightInput()), &light);
  // The view supplies one shadow input, and each slot of the controller must receive that same
  // pointer.
  for (u32 n = 0; n < kEffectShadowInputs; ++n) EXPECT_EQ(static_cast<const void*>(c->GetShadowInput(n)), &shadow);
  EXPECT_EQ(c->GetSceneParams(), &params);
  // No scene of the view's own: the root's default scene and texture.
  EXPECT_EQ(c->GetScene(0), &scene.defaultScene);
  EXPECT_EQ(c->GetScene(1), &scene.second);
}

TEST_F(EffectViewTest, LightScaleFollowsStageSettingAndFixedLight) {
  scene.view.clock = 12.0f;  // row 2
  struct Case {
    u32 stage, variant, setting;
    bool fixed;
    f32 scale;
  };
  // At exactly 12.0 u is 0, so the scale is row 2 alone. Band 0 gives 1.0 in both groups, while
  // the other bands give 0.625 in group 0 and 0.5 in group 1. Variant 9 is out of range and reads
  // as 0, and setting 7 must end up in band 0. The last case would be 0.625 if fixedLight did not
  // override the table.
  const Case cases[] = {{72, 0, 0, false, 1.0f},   {72, 0, 1, false, 0.625f}, {72, 0, 3, false, 0.625f},
                        {12, 0, 1, false, 0.5f},   {12, 0, 2, false, 0.5f},   {12, 9, 7, false, 1.0f},
                        {72, 0, 1, true, 1.0f}};
  for (const Case& k : cases) {
    stage.number = k.stage;
    stage.variant = k.variant;
    battle.setting = k.setting;
    Frame(k.fixed);
    EXPECT_FLOAT_EQ(f->controller->GetLightScale(), k.scale) << k.stage << " " << k.setting;
  }
  // Without a stage object: group 0, variant 0.
  g_EffectServices.stage = nullptr;
  scene.view.clock = 17.5f;  // halfway from row 4 to row 5 (0.8 to 0.1), band 0
  battle.setting = 0;
  Frame();
  // 0.8 + (0.1 - 0.8) * 0.5 = 0.45.
  EXPECT_NEAR(f->controller->GetLightScale(), 0.45f, 1e-6f);
}

TEST_F(EffectViewTest, SceneTextureComesFromTheScenesTarget) {
  // Two distinct non-null addresses stand for the textures; the test only compares them.
  auto* view = reinterpret_cast<orgl::CDX11Texture*>(&params);
  auto* fallback = reinterpret_cast<orgl::CDX11Texture*>(&light);
  scene.defaultTexture = fallback;
  // The root's default scene has no target: the default texture.
  Frame();
  EXPECT_EQ(f->controller->GetSceneTexture(), fallback);
  // The view's own scene with a target: its first view.
  scene.view.scene = &scene.viewScene;
  // Set together with the view's own scene, whose hasTarget is true, so the default texture must
  // no longer be chosen.
  scene.targetView = view;
  Frame();
  EXPECT_EQ(f->controller->GetScene(0), &scene.viewScene);
  EXPECT_EQ(f->controller->GetSceneTexture(), view);
  // A target without views: none.
  scene.targetView = nullptr;
  Frame();
  // The fallback is still set at this point, so null shows that a target without views does not
  // fall back to it.
  EXPECT_EQ(f->controller->GetSceneTexture(), nullptr);
}

TEST_F(EffectViewTest, RateLimitersCountDownByTheFramesStep) {
  EffectRateLimiter& l = f->manager->Limiter(1);  // 20 timers of 3.2 s
  // Uses up all the timers, so the next start must be refused.
  for (u32 i = 0; i < 20; ++i) ASSERT_TRUE(l.TryStart());
  EXPECT_FALSE(l.TryStart());
  Frame(false, 1.0f);
  // One second of the 3.2 has passed, so no timer may have run out yet.
  EXPECT_EQ(l.GetActive(), 20u);
  // Three more frames bring the total to 4 seconds, past 3.2, so the timers are free again and a
  // new start succeeds.
  for (u32 i = 0; i < 3; ++i) Frame(false, 1.0f);
  EXPECT_EQ(l.GetActive(), 0u);
  EXPECT_TRUE(l.TryStart());
}

}  // namespace
}  // namespace effect_view_test
