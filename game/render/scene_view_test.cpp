#include "game/render/scene_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace test::scene_view {

constexpr u32 kFloats = kEnvironmentRecordFloats;

// Presets whose value i of record r is r x 1000 + i.
std::vector<f32> MarkedPresets(u32 records) {
  std::vector<f32> block(size_t{records} * kFloats);
  for (u32 r = 0; r < records; ++r)
    for (u32 i = 0; i < kFloats; ++i) block[size_t{r} * kFloats + i] = static_cast<f32>(r * 1000 + i);
  return block;
}

class SceneViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(view->Init(0, 1920, 1080)); }
  void TearDown() override { view->Term(); }

  std::unique_ptr<CSceneView> view = std::make_unique<CSceneView>();
};

TEST_F(SceneViewTest, TimeSlotsFollowTheTable) {
  struct Case {
    f32 hours;
    u32 a, b;
    f32 blend;
  };
  const Case cases[] = {
      {5.5f, 4, 5, 0.0f},           {23.0f, 13, 14, (23.0f - 19.8f) / 4.2f}, {0.0f, 0, 1, 0.0f},
      {18.0f, 11, 12, 0.0f},        {24.0f, 0, 1, 0.0f},                      {-2.0f, 13, 14, (22.0f - 19.8f) / 4.2f},
      {3.5f + 0.5f, 1, 2, 0.5f},
  };
  for (const Case& c : cases) {
    view->SelectTimeSlots(c.hours);
    EXPECT_EQ(view->GetSlotA(), c.a) << c.hours;
    EXPECT_EQ(view->GetSlotB(), c.b) << c.hours;
    EXPECT_NEAR(view->GetTimeBlend(), c.blend, 1e-5f) << c.hours;
  }
  for (f32 hours = 0.0f; hours < 24.0f; hours += 0.05f) {
    view->SelectTimeSlots(hours);
    EXPECT_NE(view->GetSlotA(), 3u);
    EXPECT_NE(view->GetSlotA(), 10u);
    EXPECT_TRUE(view->GetTimeBlend() >= 0.0f && view->GetTimeBlend() <= 1.0f) << hours;
  }
}

TEST_F(SceneViewTest, PresetsBlendByTimeAndVariant) {
  const std::vector<f32> presets = MarkedPresets(60);
  view->SetIndexedModeParams(presets.data(), 60, 0, 7, 2);
  // 12.0 starts slot 7: record 7 x 4 + 2 exactly.
  EXPECT_EQ(view->GetEnvironment()[100], 30100.0f);
  view->SetTimeOfDay(14.0f);  // halfway from slot 7 to slot 8
  view->Update(0.0f);
  EXPECT_FLOAT_EQ(view->GetEnvironment()[100], 0.5f * 30100.0f + 0.5f * 34100.0f);

  // Equal variants never read the variant factor.
  view->SetVariantBlendForTest(NAN);
  view->Update(0.0f);
  EXPECT_FALSE(std::isnan(view->GetEnvironment()[100]));

  // A variant transition of 2 s: halfway after 1 s of steps.
  view->StartVariantTransition(3, 2.0f);
  view->Update(1.0f);  // reads elapsed 0
  view->Update(0.0f);  // elapsed 1
  EXPECT_FLOAT_EQ(view->GetVariantBlend(), 0.5f);
  view->SetTimeOfDay(12.0f);
  view->Update(0.0f);
  EXPECT_FLOAT_EQ(view->GetEnvironment()[0], 0.5f * 30000.0f + 0.5f * 31000.0f);
}

TEST_F(SceneViewTest, ZeroDurationSetTransitionCompletesAtTheNextUpdate) {
  const std::vector<f32> presets = MarkedPresets(60);
  view->SetIndexedModeParams(presets.data(), 60, 0, 5, 0);
  view->StartSetTransition(1, 0.0f);
  view->Update(0.016f);
  EXPECT_EQ(view->GetSetBlend(), 1.0f);
  EXPECT_EQ(view->GetSetCurrent(), 1u);
  // Set 1 lies past the 60 records: record 0 is read, never past the block.
  EXPECT_EQ(view->GetEnvironment()[9], 9.0f);
}

TEST_F(SceneViewTest, ShortBlocksReadRecordZeroPastTheirEnd) {
  const std::vector<f32> presets = MarkedPresets(32);
  view->SetIndexedModeParams(presets.data(), 32, 0, 12, 3);  // record 51
  EXPECT_EQ(view->GetEnvironment()[1], 1.0f);
  view->SetIndexedModeParams(presets.data(), 32, 0, 5, 3);  // record 23
  EXPECT_EQ(view->GetEnvironment()[1], 23001.0f);
}

TEST_F(SceneViewTest, ExternalBlockAndListenersFeedTheDistribution) {
  std::vector<f32> block(kFloats, 0.0f);
  for (u32 i = 0; i < 4; ++i) block[environment_value::kExtraValues[i]] = 1.0f;
  for (u32 i = 0; i < 87; ++i) block[418 + i] = static_cast<f32>(i);
  block[60] = block[61] = block[62] = 100.0f;
  block[63] = block[64] = 7.0f;
  block[67] = block[69] = block[71] = block[73] = 0.25f;
  block[66] = 3.7f;

  struct SEdit : CEnvironmentListener {
    u32 attachedAfter = 0;
    f32 value;
    u32 index;
    SEdit(u32 i, f32 v) : value(v), index(i) {}
    void OnAttached(CEnvironmentListener* previous) override { attachedAfter = previous ? 1 : 0; }
    void OnEnvironment(f32* e) override { e[index] = value; }
  };
  SEdit first(7, 7.0f), second(15, 15.0f), third(23, 23.0f), fourth(31, 31.0f);
  for (SEdit* l : {&first, &second, &third, &fourth}) view->AddListener(l);
  EXPECT_EQ(first.attachedAfter, 0u);
  EXPECT_EQ(fourth.attachedAfter, 1u);

  view->SetShadowsSetting(3);
  view->SetExternalBlock(block.data());
  view->Update(0.0f);
  const f32* extra = view->GetExtraValues();
  EXPECT_EQ(extra[0], 7.0f);
  EXPECT_EQ(extra[1], 15.0f);
  EXPECT_EQ(extra[2], 23.0f);
  EXPECT_EQ(extra[3], 31.0f);
  const f32 shadows[] = {0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (u32 i = 0; i < 11; ++i) EXPECT_EQ(view->GetShadowSettings()[i], shadows[i]) << i;
  for (u32 layer = 0; layer < 3; ++layer) {
    const f32* words = view->GetMaskLayer(layer);
    const f32 base = static_cast<f32>(layer * 29);
    EXPECT_EQ(words[0], base + 4);
    EXPECT_EQ(words[3], base + 7);
    EXPECT_EQ(words[4], base + 0);
    EXPECT_EQ(words[7], base + 3);
    EXPECT_EQ(words[8], base + 8);
    EXPECT_EQ(words[28], base + 28);
    EXPECT_EQ(words[29], 0.0f);
  }
  // A zero sun direction keeps the previous one.
  EXPECT_FLOAT_EQ(view->GetSunDirection().y, -1.0f);

  view->RemoveListener(&second);
  view->RemoveListener(&second);  // not in the list: left alone
  view->SetShadowsSetting(0);
  view->Update(0.0f);
  EXPECT_EQ(view->GetExtraValues()[1], 1.0f);
  EXPECT_EQ(view->GetShadowSettings()[0], 100.0f);

  // Null returns to the presets: none loaded, so nothing changes.
  view->SetExternalBlock(nullptr);
  view->Update(0.0f);
  EXPECT_EQ(view->GetExtraValues()[1], 1.0f);
}

TEST_F(SceneViewTest, SyncCamerasPullsBackAndOverridesClip) {
  std::vector<f32> block(kFloats, 0.0f);
  block[environment_value::kPullBack] = 100.0f;
  block[environment_value::kNearOverride] = 0.0f;
  block[environment_value::kFarOverride] = 10.0f;
  view->SetExternalBlock(block.data());
  view->Update(0.0f);

  CSceneCamera first, second;
  first.SetupDefault({0.0f, 300.0f, -400.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 16.0f / 9.0f);
  second.SetupDefault({50.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 16.0f / 9.0f);
  view->SyncCameras(first);
  EXPECT_EQ(view->GetCamera(2).eye.z, -400.0f) << "first call: camera 2 is the source";
  const CSceneCamera& render = view->GetCamera(3);
  EXPECT_NEAR(render.eye.y, 360.0f, 1e-3f);
  EXPECT_NEAR(render.eye.z, -480.0f, 1e-3f);
  EXPECT_EQ(render.nearZ, 64.0f);
  EXPECT_EQ(render.farZ, 64.0f + 1.1920929e-5f);
  EXPECT_EQ(view->GetCamera(1).eye.z, -400.0f);

  view->SyncCameras(second);
  EXPECT_EQ(view->GetCamera(2).eye.z, -400.0f) << "camera 2 is the previous call's camera 1";
  EXPECT_EQ(view->GetCamera(1).eye.x, 50.0f);
  EXPECT_NEAR(view->GetCamera(3).eye.x, 150.0f, 1e-3f);
}

TEST(SceneViewLayoutTest, LayoutsSplitTheRenderSize) {
  struct Case {
    u32 layout, width, height, x, y;
    f32 aspect;
  };
  const Case cases[] = {
      {0, 1920, 1080, 0, 0, 16.0f / 9.0f},  {1, 960, 1080, 0, 0, 8.0f / 9.0f},   {2, 960, 1080, 960, 0, 8.0f / 9.0f},
      {3, 1920, 540, 0, 0, 32.0f / 9.0f},   {4, 1920, 540, 0, 540, 32.0f / 9.0f}, {5, 960, 540, 240, 0, 16.0f / 9.0f},
      {6, 960, 540, 720, 540, 16.0f / 9.0f},
  };
  for (const Case& c : cases) {
    const SViewport v = GetViewportLayout(c.layout, 1920, 1080);
    EXPECT_EQ(v.width, c.width) << c.layout;
    EXPECT_EQ(v.height, c.height) << c.layout;
    EXPECT_EQ(v.x, c.x) << c.layout;
    EXPECT_EQ(v.y, c.y) << c.layout;
    EXPECT_EQ(v.maxDepth, 1.0f);
    EXPECT_EQ(GetViewportLayoutAspect(c.layout), c.aspect);
  }
  // Odd widths: x of the quarter windows is truncated.
  EXPECT_EQ(GetViewportLayout(5, 1001, 601).x, 125u);
  EXPECT_EQ(GetViewportLayout(6, 1001, 601).x, 375u);
  EXPECT_EQ(GetViewportLayout(6, 1001, 601).y, 300u);
}

TEST_F(SceneViewTest, OscillatorsPulseOverTwoPeriods) {
  const f32 expected[] = {0.0f, 0.5f, 1.0f, 0.5f, 0.0f};
  for (f32 value : expected) {
    view->Update(0.4f);
    EXPECT_NEAR(view->GetOscillator(2).value, value, 1e-5f);
  }
}

TEST_F(SceneViewTest, LocalListsKeepTheCapacityAndShapeSpots) {
  std::vector<SLocalLightDescription> lights(300, SLocalLightDescription{});
  lights[0].kind = 1;
  lights[0].cone[0] = 2.0f;
  lights[0].cone[1] = 0.25f;
  lights[0].cone[2] = 3.0f;
  lights[1].kind = 0;
  lights[1].range = 9.0f;
  lights[2].kind = 1;  // zero cone: the floor keeps the shape finite
  view->SetLocalLights(lights.data(), 300);
  const CLocalLightList& list = view->GetLocalLights();
  EXPECT_EQ(list.GetCount(), 256u);
  EXPECT_FLOAT_EQ(list.GetRecord(0).shape[0], 1.0f / 36.0f);
  EXPECT_FLOAT_EQ(list.GetRecord(0).shape[1], 1.25f);
  EXPECT_EQ(list.GetRecord(0).size, 3.0f);
  EXPECT_EQ(list.GetRecord(0).kind, 2);
  EXPECT_EQ(list.GetRecord(1).size, 9.0f);
  EXPECT_FLOAT_EQ(list.GetRecord(2).shape[0], 1.0f / 1.1920929e-5f);
  view->AddLocalLights(lights.data(), 10);
  EXPECT_EQ(list.GetCount(), 256u);
  view->SetLocalLights(nullptr, 3);
  EXPECT_EQ(list.GetCount(), 256u) << "null leaves the list alone";
  view->SetLocalLights(lights.data(), 1);
  EXPECT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.GetRecord(1).size, -1.0f);
}

}  // namespace test::scene_view
