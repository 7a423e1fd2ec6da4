/*
 * Drives a scene view through its public calls and checks what it hands out. The fixture sets up
 * one view on a counting heap before a test and checks after Term that no block is left. The tests
 * feed it preset records or one external 597-float block, run Update and read the blended
 * environment and the values distributed from it. The inputs are numbered so that a result tells
 * which index it came from. Several tests run Update twice, because directions, the auxiliary
 * light's colour and transitions carry over from one call to the next.
 */
#include "game/render/scene_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/data/fake_file_source.h"

namespace test::scene_view {

constexpr u32 kFloats = kEnvironmentRecordFloats;

// Presets whose value i of record r is r x 1000 + i.
std::vector<f32> MarkedPresets(u32 records) {
  // The size is computed in size_t, so the product cannot wrap in 32 bits. The values stay exact
  // in a float: the largest used here, record 59 value 596, is 59596, far below 2^24. That lets
  // the tests compare with EXPECT_EQ.
  std::vector<f32> block(size_t{records} * kFloats);
  for (u32 r = 0; r < records; ++r)
    for (u32 i = 0; i < kFloats; ++i) block[size_t{r} * kFloats + i] = static_cast<f32>(r * 1000 + i);
  return block;
}

class SceneViewTest : public ::testing::Test {
 protected:
  // A failed Init is fatal here, so the test body is skipped and cannot read light sets that were
  // not made. Layout 0 is the whole 1920 x 1080 screen.
  void SetUp() override { ASSERT_TRUE(view->Init(0, 1920, 1080, &heap)); }
  void TearDown() override {
    // Term has to come before the count: the view itself is destroyed only after TearDown, so its
    // objects would still be counted as used.
    view->Term();
    EXPECT_EQ(heap.CountUsedBlocks(), 0u);
  }

  // Declared before the view so that it is destroyed after it; the view's destructor may still
  // give blocks back to this heap.
  CTestHeap heap;
  std::unique_ptr<CSceneView> view = std::make_unique<CSceneView>();
};

// Light i of a context: {direction, colour}.
const orgl::S_FLOAT_VECTOR4* Light(const orgl::CSceneContext* context, u32 i) {
  // A light takes two vectors, hence the stride of 2: light 1 has its direction in element 2 and
  // its colour in element 3.
  return context->Lights(orgl::eLIGHT_DIRECTIONAL) + 2 * i;
}

void ExpectVector(const orgl::S_FLOAT_VECTOR4& v, f32 x, f32 y, f32 z, f32 w, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-5f) << what;
  EXPECT_NEAR(v.y, y, 1e-5f) << what;
  EXPECT_NEAR(v.z, z, 1e-5f) << what;
  EXPECT_NEAR(v.w, w, 1e-5f) << what;
}

TEST_F(SceneViewTest, TimeSlotsFollowTheTable) {
  struct Case {
    f32 hours;
    u32 a, b;
    f32 blend;
  };
  // The blend is the hour's share of the way between the two slots' starts. Slot 13 starts at 19.8
  // and slot 14 at 24, so 23.0 gives 3.2 / 4.2, about 0.76. Hours outside the day wrap: 24 reads
  // as 0 and -2 as 22.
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
  // Sweeps the day in steps of three minutes. Slots 3 and 10 must not turn up as the first of a
  // pair, and the range check also rejects a NaN blend, since comparisons with NaN are false.
  for (f32 hours = 0.0f; hours < 24.0f; hours += 0.05f) {
    view->SelectTimeSlots(hours);
    EXPECT_NE(view->GetSlotA(), 3u);
    EXPECT_NE(view->GetSlotA(), 10u);
    EXPECT_TRUE(view->GetTimeBlend() >= 0.0f && view->GetTimeBlend() <= 1.0f) << hours;
  }
}

TEST_F(SceneViewTest, PresetsBlendByTimeAndVariant) {
  // One set is 15 slots of 4 variants, so 60 records hold exactly set 0.
  const std::vector<f32> presets = MarkedPresets(60);
  // This call runs Update with step 0 itself, so the environment can be read straight away.
  view->SetIndexedModeParams(presets.data(), 60, 0, 7, 2);
  // 12.0 starts slot 7: record 7 x 4 + 2 exactly.
  EXPECT_EQ(view->GetEnvironment()[100], 30100.0f);
  view->SetTimeOfDay(14.0f);  // halfway from slot 7 to slot 8
  // The pair is now records 30 and 34, slots 7 and 8 at variant 2, so value 100 becomes the mean
  // of 30100 and 34100, which is 32100.
  view->Update(0.0f);
  EXPECT_FLOAT_EQ(view->GetEnvironment()[100], 0.5f * 30100.0f + 0.5f * 34100.0f);

  // Equal variants never read the variant factor.
  view->SetVariantBlendForTest(NAN);
  // A NaN factor would spread through a blend even between two equal values, so a result that is
  // not NaN shows the variant blend was skipped.
  view->Update(0.0f);
  EXPECT_FALSE(std::isnan(view->GetEnvironment()[100]));

  // A variant transition of 2 s: halfway after 1 s of steps.
  view->StartVariantTransition(3, 2.0f);
  // The blend is taken from the time elapsed before the step is added. This call therefore still
  // blends at 0 / 2, and the next one, with step 0, sees 1 / 2.
  view->Update(1.0f);  // reads elapsed 0
  view->Update(0.0f);  // elapsed 1
  EXPECT_FLOAT_EQ(view->GetVariantBlend(), 0.5f);
  // Back at the start of slot 7 the time blend is 0, which leaves only the variant blend between
  // records 30 and 31: value 0 is 30500.
  view->SetTimeOfDay(12.0f);
  view->Update(0.0f);
  EXPECT_FLOAT_EQ(view->GetEnvironment()[0], 0.5f * 30000.0f + 0.5f * 31000.0f);
}

TEST_F(SceneViewTest, ZeroDurationSetTransitionCompletesAtTheNextUpdate) {
  const std::vector<f32> presets = MarkedPresets(60);
  view->SetIndexedModeParams(presets.data(), 60, 0, 5, 0);
  // With a duration of 0 the elapsed share would be 0 / 0; the transition has to count as
  // finished, with blend 1 and the target set taken over as current.
  view->StartSetTransition(1, 0.0f);
  view->Update(0.016f);
  EXPECT_EQ(view->GetSetBlend(), 1.0f);
  EXPECT_EQ(view->GetSetCurrent(), 1u);
  // Set 1 lies past the 60 records: record 0 is read, never past the block.
  EXPECT_EQ(view->GetEnvironment()[9], 9.0f);
}

TEST_F(SceneViewTest, ShortBlocksReadRecordZeroPastTheirEnd) {
  const std::vector<f32> presets = MarkedPresets(32);
  // Slot 12 and variant 3 give 12 x 4 + 3 = 51, beyond the 32 records, so value 1 comes from
  // record 0 and reads 1. Slot 5 below gives record 23, which exists, so the same value reads
  // 23001.
  view->SetIndexedModeParams(presets.data(), 32, 0, 12, 3);  // record 51
  EXPECT_EQ(view->GetEnvironment()[1], 1.0f);
  view->SetIndexedModeParams(presets.data(), 32, 0, 5, 3);  // record 23
  EXPECT_EQ(view->GetEnvironment()[1], 23001.0f);
}

TEST_F(SceneViewTest, ExternalBlockAndListenersFeedTheDistribution) {
  std::vector<f32> block(kFloats, 0.0f);
  // The four extra values start at 1, so a listener's edit can be told from the block's own value
  // both when it is applied and after the listener is removed.
  for (u32 i = 0; i < 4; ++i) block[environment_value::kExtraValues[i]] = 1.0f;
  // Values 418-504 are the three mask layers of 29 values. Each holds its offset in that run,
  // which makes a reordering visible.
  for (u32 i = 0; i < 87; ++i) block[418 + i] = static_cast<f32>(i);
  block[60] = block[61] = block[62] = 100.0f;
  block[63] = block[64] = 7.0f;
  block[67] = block[69] = block[71] = block[73] = 0.25f;
  block[66] = 3.7f;

  // Writes one value into the blended block. The list link is a member of the listener, so a
  // listener must outlive every Update that runs while it is attached.
  struct SEdit : CEnvironmentListener {
    u32 attachedAfter = 0;
    f32 value;
    u32 index;
    SEdit(u32 i, f32 v) : value(v), index(i) {}
    void OnAttached(CEnvironmentListener* previous) override { attachedAfter = previous ? 1 : 0; }
    void OnEnvironment(f32* e) override { e[index] = value; }
  };
  SEdit first(7, 7.0f), second(15, 15.0f), third(23, 23.0f), fourth(31, 31.0f);
  // The first one added gets a null previous listener, the fourth a non-null one.
  for (SEdit* l : {&first, &second, &third, &fourth}) view->AddListener(l);
  EXPECT_EQ(first.attachedAfter, 0u);
  EXPECT_EQ(fourth.attachedAfter, 1u);

  // Setting 3 makes shadow word 0 read 0 although value 60 is 100; the same word reads 100 again
  // below once the setting is back at 0.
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
  // The first two groups of four change places: words 0-3 take values 4-7 of the layer and words
  // 4-7 take values 0-3. From word 8 on the order is kept, and word 29 is past the 29 values and
  // stays 0. For layer 1 the base is 29, so word 0 is 33 and word 4 is 29.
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

  // Taken from the middle of the list, so the listeners on both sides have to be joined up again.
  view->RemoveListener(&second);
  view->RemoveListener(&second);  // not in the list: left alone
  view->SetShadowsSetting(0);
  view->Update(0.0f);
  // The edit to value 15 does not outlast the listener: Update starts again from the external
  // block, which still holds 1 there.
  EXPECT_EQ(view->GetExtraValues()[1], 1.0f);
  EXPECT_EQ(view->GetShadowSettings()[0], 100.0f);

  // Null returns to the presets: none loaded, so nothing changes.
  view->SetExternalBlock(nullptr);
  view->Update(0.0f);
  // Had the missing presets been blended as zeros, this would read 0; the earlier environment is
  // kept instead.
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
  // The eye is 500 from the target, a 3-4-5 triangle. Pulling camera 3 back by 100 along that line
  // adds (0, 60, -80), which gives the y of 360 and z of -480 expected below.
  first.SetupDefault({0.0f, 300.0f, -400.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 16.0f / 9.0f);
  second.SetupDefault({50.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 16.0f / 9.0f);
  view->SyncCameras(first);
  EXPECT_EQ(view->GetCamera(2).eye.z, -400.0f) << "first call: camera 2 is the source";
  const CSceneCamera& render = view->GetCamera(3);
  EXPECT_NEAR(render.eye.y, 360.0f, 1e-3f);
  EXPECT_NEAR(render.eye.z, -480.0f, 1e-3f);
  // The near override of 0 ends up as 64, and the far override of 10 would then lie in front of
  // it. Far is moved to just past near; floats around 64 are about 7.6e-6 apart, so adding 1.19e-5
  // still gives a larger number.
  EXPECT_EQ(render.nearZ, 64.0f);
  EXPECT_EQ(render.farZ, 64.0f + 1.1920929e-5f);
  // Only camera 3 is pulled back; camera 1 stays an unmoved copy of the source.
  EXPECT_EQ(view->GetCamera(1).eye.z, -400.0f);

  view->SyncCameras(second);
  EXPECT_EQ(view->GetCamera(2).eye.z, -400.0f) << "camera 2 is the previous call's camera 1";
  EXPECT_EQ(view->GetCamera(1).eye.x, 50.0f);
  // The source eye is 50 along +x from the target, and the pull back of 100 is added to that.
  EXPECT_NEAR(view->GetCamera(3).eye.x, 150.0f, 1e-3f);
}

TEST(SceneViewLayoutTest, LayoutsSplitTheRenderSize) {
  struct Case {
    u32 layout, width, height, x, y;
    f32 aspect;
  };
  // Layouts 5 and 6 are half the width and half the height, centred in the upper and lower half: x
  // is 240 in the first. The aspects come from the layout alone, without a render size, and are
  // fractions of 16:9.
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
  // 3 x 1001 / 8 is 375.375 and 601 / 2 is 300.5; the fractions are dropped.
  EXPECT_EQ(GetViewportLayout(6, 1001, 601).x, 375u);
  EXPECT_EQ(GetViewportLayout(6, 1001, 601).y, 300u);
}

TEST_F(SceneViewTest, OscillatorsPulseOverTwoPeriods) {
  // Oscillator 2 rises for 0.8 s and falls for 0.8 s. The first step already adds 0.4 s but still
  // shows 0, because the value is taken from the phase before the step is added.
  const f32 expected[] = {0.0f, 0.5f, 1.0f, 0.5f, 0.0f};
  for (f32 value : expected) {
    view->Update(0.4f);
    EXPECT_NEAR(view->GetOscillator(2).value, value, 1e-5f);
  }
}

TEST_F(SceneViewTest, LocalListsKeepTheCapacityAndShapeSpots) {
  // 300 lights are more than the list's 256 places, so the last 44 are dropped.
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
  // The cone (2, 0.25, 3) gives 1 / (2 x 3)^2 = 1 / 36 and 1 + 0.25. For a spot the size is the
  // third cone value; for the point light in record 1 it is the range.
  EXPECT_FLOAT_EQ(list.GetRecord(0).shape[0], 1.0f / 36.0f);
  EXPECT_FLOAT_EQ(list.GetRecord(0).shape[1], 1.25f);
  EXPECT_EQ(list.GetRecord(0).size, 3.0f);
  // Kinds are stored one higher than in the description, since 0 marks an unused record: spot is 1
  // going in and 2 here.
  EXPECT_EQ(list.GetRecord(0).kind, 2);
  EXPECT_EQ(list.GetRecord(1).size, 9.0f);
  EXPECT_FLOAT_EQ(list.GetRecord(2).shape[0], 1.0f / 1.1920929e-5f);
  // Adding to a full list leaves it as it is, while setting replaces the contents.
  view->AddLocalLights(lights.data(), 10);
  EXPECT_EQ(list.GetCount(), 256u);
  view->SetLocalLights(nullptr, 3);
  EXPECT_EQ(list.GetCount(), 256u) << "null leaves the list alone";
  view->SetLocalLights(lights.data(), 1);
  EXPECT_EQ(list.GetCount(), 1u);
  // Record 1 lies past the count of 1. It held a light before, so the size of -1 shows that
  // setting a list resets the old records too.
  EXPECT_EQ(list.GetRecord(1).size, -1.0f);
}

TEST(SceneViewInitTest, EachFailedCreationFailsInitAndTermFreesTheRest) {
  // Seven light sets and three parameter objects are made.
  for (u32 allowed = 0; allowed <= 10; ++allowed) {
    // Declared before the view so that it outlives it in each round.
    CTestHeap heap;
    // Each object is expected to take one allocation, so a limit of 0 to 9 stops Init at a
    // different object and only 10 lets it finish.
    heap.FailAfter(allowed);
    CSceneView view;
    EXPECT_EQ(view.Init(0, 640, 360, &heap), allowed == 10) << allowed;
    view.Term();
    EXPECT_EQ(heap.CountUsedBlocks(), 0u) << allowed;
    // The pointers must be null after Term whether the set was made or Init stopped before
    // reaching it.
    for (u32 i = 0; i < CSceneView::kContexts; ++i) EXPECT_EQ(view.GetContext(i), nullptr);
  }
  // Without Term the view still lets go of what it holds.
  CTestHeap heap;
  {
    // The inner scope ends the view's life before the blocks are counted, so its destructor alone
    // has to free the ten objects.
    CSceneView view;
    ASSERT_TRUE(view.Init(0, 640, 360, &heap));
  }
  EXPECT_EQ(heap.CountUsedBlocks(), 0u);
}

TEST_F(SceneViewTest, LightSetsStartDownWithOneWhiteLight) {
  // Fewer lights are active than there is room for in sets 0-4. The spare ones hold values as
  // well, so light 3 can be read although at most three are counted.
  const u32 active[] = {2, 2, 3, 2, 2, 1, 1};
  const u32 capacity[] = {4, 4, 4, 4, 4, 1, 1};
  for (u32 c = 0; c < CSceneView::kContexts; ++c) {
    const orgl::CSceneContext* context = view->GetContext(c);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->LightCount(orgl::eLIGHT_DIRECTIONAL), active[c]) << c;
    EXPECT_EQ(context->Capacity(orgl::eLIGHT_DIRECTIONAL), capacity[c]) << c;
    EXPECT_EQ(context->Capacity(orgl::eLIGHT_HEMISPHERE), c == 5 ? 0u : 1u) << c;
    EXPECT_EQ(context->LightCount(orgl::eLIGHT_HEMISPHERE), 0u) << c;
    EXPECT_FALSE(context->HasAmbient()) << c;
    ExpectVector(Light(context, 0)[0], 0, -1, 0, 0, "down");
    ExpectVector(Light(context, 0)[1], 1, 1, 1, 1, "white");
    // Sets 5 and 6 have room for a single light; reading light 3 there would run past their
    // storage.
    if (c < 5) {
      ExpectVector(Light(context, 3)[1], 0, 0, 0, 1, "black");
      EXPECT_EQ(context->Extras(orgl::eLIGHT_DIRECTIONAL)[0], 0.0f) << c;
    }
  }
  EXPECT_NEAR(view->GetSunDirection().y, -1.0f, 1e-6f);
  ExpectVector(view->GetSunColour(), 1, 1, 1, 1, "sun");
}

TEST(SceneViewDirectionTest, CameraRelativeDirectionTurnsWithTheCamera) {
  // Straight back at a camera looking down +z is straight back at any camera.
  const f32 eyes[][3] = {{0, 0, -1}, {0, 0, 1}, {3, 0, 0}, {-2, 0, 2}, {0, 1, -1}, {1, 2, 3}, {-4, -1, 0.5f}};
  // Length 2, so the unit vector expected below also shows that the result is normalised.
  const f32 back[3] = {0.0f, 0.0f, -2.0f};
  for (const auto& eye : eyes) {
    CSceneCamera camera;
    camera.SetupDefault({eye[0], eye[1], eye[2], 1.0f}, {0, 0, 0, 1}, 1.0f);
    orgl::S_FLOAT_VECTOR4 out{};
    ASSERT_TRUE(CameraRelativeDirection(&out, camera, back));
    // The target is the origin, so the direction back to the eye is the eye's position divided by
    // its length: (3, 0, 0) gives (1, 0, 0).
    const f32 length = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
    ExpectVector(out, eye[0] / length, eye[1] / length, eye[2] / length, 0, "towards the eye");
  }
  // Seen from +z the camera looks down -z: a light along +x turns to -x.
  CSceneCamera camera;
  camera.SetupDefault({0, 0, 1, 1}, {0, 0, 0, 1}, 1.0f);
  const f32 side[3] = {1.0f, 0.0f, 0.0f};
  orgl::S_FLOAT_VECTOR4 out{};
  ASSERT_TRUE(CameraRelativeDirection(&out, camera, side));
  ExpectVector(out, -1, 0, 0, 0, "turned");

  // A zero direction or an eye on the target leaves the output alone.
  const orgl::S_FLOAT_VECTOR4 kept{0.5f, 0.5f, 0.5f, 0.5f};
  // Filled with a known value first, so that a write by a failing call would show up.
  out = kept;
  const f32 zero[3] = {};
  EXPECT_FALSE(CameraRelativeDirection(&out, camera, zero));
  camera.SetupDefault({2, 2, 2, 1}, {2, 2, 2, 1}, 1.0f);
  EXPECT_FALSE(CameraRelativeDirection(&out, camera, side));
  ExpectVector(out, kept.x, kept.y, kept.z, kept.w, "kept");
}

TEST_F(SceneViewTest, DistributionFillsTheSevenLightSets) {
  std::vector<f32> block(kFloats, 0.0f);
  // Light i: colour (i + 1) x (1, 2, 3); directions along -y, +x, +z, -z.
  const f32 directions[4][3] = {{0, -2, 0}, {3, 0, 0}, {0, 0, 5}, {0, 0, -1}};
  // A light takes eight values: colour in 0-2, direction in 4-6 and one further value in 7. Light
  // 2 starts at value 16, with colour (3, 6, 9), direction (0, 0, 5) and 12 in value 23.
  for (u32 i = 0; i < 4; ++i) {
    for (u32 k = 0; k < 3; ++k) {
      block[8 * i + k] = static_cast<f32>((i + 1) * (k + 1));
      block[8 * i + 4 + k] = directions[i][k];
    }
    block[8 * i + 7] = 10.0f + static_cast<f32>(i);
  }
  const u32 scales[] = {45, 49, 50, 51, 53, 54, 55, 57, 58, 59};
  // Each scale is its own index over 100, so a scaled colour tells which value was read: 0.57 can
  // only be value 57.
  for (u32 v : scales) block[v] = static_cast<f32>(v) / 100.0f;
  block[75] = 3.0f, block[76] = 5.0f, block[77] = 7.0f;
  block[79] = 0.0f, block[80] = 0.0f, block[81] = 4.0f;
  view->SetAuxLightWeight(0.5f);
  // The view keeps this pointer and not a copy. Later edits to the vector are seen by the next
  // Update, and the vector must not be resized or destroyed while the view still reads it.
  view->SetExternalBlock(block.data());
  view->Update(0.0f);

  // Camera 1 sits at +z looking down -z: camera-relative directions turn half way round.
  const orgl::CSceneContext* c0 = view->GetContext(0);
  ExpectVector(Light(c0, 0)[0], 0, -1, 0, 0, "c0 light 0");
  ExpectVector(Light(c0, 0)[1], 1, 2, 3, 1, "c0 colour 0");
  ExpectVector(Light(c0, 1)[0], -1, 0, 0, 0, "c0 light 1 camera-relative");
  ExpectVector(Light(c0, 2)[0], 0, 0, 1, 0, "c0 light 2 as given");
  ExpectVector(Light(c0, 3)[1], 4, 8, 12, 1, "c0 colour 3");
  EXPECT_EQ(c0->LightCount(orgl::eLIGHT_DIRECTIONAL), 2u) << "the counts stay";
  EXPECT_FALSE(c0->HasAmbient());
  ExpectVector(view->GetSunDirection(), 0, -1, 0, 0, "sun");

  const orgl::CSceneContext* c1 = view->GetContext(1);
  ExpectVector(Light(c1, 0)[1], 0.57f, 1.14f, 1.71f, 1, "c1 light 0 x 57");
  // Light 1 is (2, 4, 6), and 0.45 times that is (0.9, 1.8, 2.7).
  ExpectVector(Light(c1, 1)[1], 0.9f, 1.8f, 2.7f, 1, "c1 light 1 x 45");
  ExpectVector(Light(c1, 1)[0], -1, 0, 0, 0, "c1 light 1 camera-relative");

  struct Expected {
    u32 context;
    f32 scales[4];
    f32 light2z;  // camera-relative in context 2 only
  };
  // The four numbers are values 58, 49, 50, 51 for sets 2 and 4 and values 59, 53, 54, 55 for set
  // 3. Light 1 of set 3 is (2, 4, 6) x 0.53 = (1.06, 2.12, 3.18).
  const Expected rows[] = {{2, {0.58f, 0.49f, 0.50f, 0.51f}, -1.0f},
                           {3, {0.59f, 0.53f, 0.54f, 0.55f}, 1.0f},
                           {4, {0.58f, 0.49f, 0.50f, 0.51f}, 1.0f}};
  for (const Expected& row : rows) {
    const orgl::CSceneContext* c = view->GetContext(row.context);
    for (u32 i = 0; i < 4; ++i) {
      const f32 base = static_cast<f32>(i + 1) * row.scales[i];
      ExpectVector(Light(c, i)[1], base, 2 * base, 3 * base, 1, "scaled colour");
      EXPECT_EQ(c->Extras(orgl::eLIGHT_DIRECTIONAL)[i], 10.0f + static_cast<f32>(i)) << row.context;
    }
    ExpectVector(Light(c, 0)[0], 0, -1, 0, 0, "light 0 from context 0");
    ExpectVector(Light(c, 1)[0], -1, 0, 0, 0, "light 1 camera-relative");
    ExpectVector(Light(c, 2)[0], 0, 0, row.light2z, 0, "light 2");
    ExpectVector(Light(c, 3)[0], 0, 0, -1, 0, "light 3 from context 0");
    ASSERT_TRUE(c->HasAmbient());
    // The fourth ambient component is 1 even though the block's colours for it are zero.
    EXPECT_EQ(c->Ambient()[3], 1.0f);
    EXPECT_EQ(c->Ambient()[0], 0.0f);
  }
  EXPECT_EQ(c0->Extras(orgl::eLIGHT_DIRECTIONAL)[3], 13.0f);

  ExpectVector(Light(view->GetContext(5), 0)[1], 1, 2, 3, 1, "c5 unscaled");
  // Context 6 moves half way from white to (3, 5, 7), then half again.
  const orgl::CSceneContext* c6 = view->GetContext(6);
  ExpectVector(Light(c6, 0)[1], 2, 3, 4, 1, "aux half way");
  ExpectVector(Light(c6, 0)[0], 0, 0, 1, 0, "aux direction");
  // The weight is applied to the colour already held, not to white, so an unchanged block still
  // moves it: red goes from 1 to 2 and then to 2.5 on its way to 3. Even a step of 0 does this.
  view->Update(0.0f);
  ExpectVector(Light(c6, 0)[1], 2.5f, 4, 5.5f, 1, "aux again");

  // Zero directions keep the ones in use.
  std::fill(block.begin(), block.begin() + 32, 0.0f);
  block[79] = block[80] = block[81] = 0.0f;
  view->Update(0.0f);
  ExpectVector(Light(c0, 1)[0], -1, 0, 0, 0, "kept light 1");
  ExpectVector(Light(view->GetContext(2), 2)[0], 0, 0, -1, 0, "kept relative light 2");
  ExpectVector(Light(c6, 0)[0], 0, 0, 1, 0, "kept aux");
  EXPECT_TRUE(std::isfinite(Light(c0, 0)[0].x));
}

TEST_F(SceneViewTest, ParameterGroupsBlocksAndPbrRecordsFollowTheirValues) {
  std::vector<f32> block(kFloats);
  // The quarter separates plain values from counts: a count loses it, so 157.25 reads 157, while a
  // copied value keeps it. All these sums are exact in a float.
  for (u32 i = 0; i < kFloats; ++i) block[i] = static_cast<f32>(i) + 0.25f;
  // The length of (0, 3, 4) is 5, so the normalised direction is (0, 0.6, 0.8).
  block[95] = 0.0f, block[96] = 3.0f, block[97] = 4.0f;  // a direction
  block[147] = -3.5f;                                     // a count below 0
  block[595] = 0.0f;                                      // a scale of 0
  view->SetExternalBlock(block.data());
  view->Update(0.0f);

  struct GroupCase {
    EEnvironmentGroup group;
    u32 first, size;
  };
  // The sizes add up to 262, the view's kGroupWords. The subsurface group has 6 words for five
  // values because a constant follows them.
  const GroupCase groups[] = {
      {eENV_GROUP_LIGHT_MAP, 82, 10}, {eENV_GROUP_92, 92, 16},        {eENV_GROUP_BLOCK_B, 110, 12},
      {eENV_GROUP_123, 123, 10},      {eENV_GROUP_REFLECTION, 133, 9}, {eENV_GROUP_OCCLUSION, 142, 11},
      {eENV_GROUP_SUBSURFACE, 153, 6}, {eENV_GROUP_RIPPLE, 200, 14},   {eENV_GROUP_SNOW, 214, 20},
      {eENV_GROUP_234, 234, 78},      {eENV_GROUP_VOLUME, 315, 16},    {eENV_GROUP_372, 372, 46},
      {eENV_GROUP_530, 530, 5},       {eENV_GROUP_SHADER_TYPE4, 553, 2}, {eENV_GROUP_556, 556, 7},
  };
  for (const GroupCase& g : groups) {
    EXPECT_EQ(CSceneView::GetParameterGroupSize(g.group), g.size) << g.first;
    // The snow group begins with a direction, so its first word is normalised and does not equal
    // the block's value.
    if (g.first != 214) {
      EXPECT_EQ(view->GetParameterGroup(g.group)[0], block[g.first]) << g.first;
    }
  }
  const f32* snow = view->GetParameterGroup(eENV_GROUP_SNOW);
  EXPECT_NEAR(snow[0] * snow[0] + snow[1] * snow[1] + snow[2] * snow[2], 1.0f, 1e-5f) << "214-216 a direction";
  EXPECT_EQ(snow[3], 217.25f);
  const f32* group92 = view->GetParameterGroup(eENV_GROUP_92);
  EXPECT_FLOAT_EQ(group92[4], 0.6f);  // 95-97 normalised
  EXPECT_FLOAT_EQ(group92[5], 0.8f);
  EXPECT_EQ(group92[6], 98.25f);
  const f32* occlusion = view->GetParameterGroup(eENV_GROUP_OCCLUSION);
  EXPECT_EQ(occlusion[147 - 142], 0.0f);
  EXPECT_EQ(occlusion[148 - 142], 148.0f);
  const f32* subsurface = view->GetParameterGroup(eENV_GROUP_SUBSURFACE);
  EXPECT_EQ(subsurface[4], 157.0f);
  EXPECT_EQ(subsurface[5], 100.0f);
  EXPECT_EQ(view->GetParameterGroup(eENV_GROUP_SNOW)[233 - 214], 233.0f);
  EXPECT_EQ(view->GetParameterGroup(eENV_GROUP_VOLUME)[319 - 315], 319.0f);
  EXPECT_EQ(view->GetParameterGroup(eENV_GROUP_372)[401 - 372], 401.0f);
  EXPECT_EQ(view->GetParameterGroup(eENV_GROUP_556)[4], 560.0f);
  EXPECT_EQ(view->GetParameterGroup(eENV_GROUP_556)[3], 559.25f);

  // The two 96-byte blocks: count 4, five values, two colours, the last value.
  const u32 sources[2] = {32, 110};
  for (u32 b = 0; b < 2; ++b) {
    const SEnvironmentParameterBlock& p = view->GetParameterBlock(b);
    // Both blocks read 12 values in a row: five plain ones, two colours of three and a last one.
    // The second colour starts at offset 8, so its third component is offset 10.
    const f32 first = static_cast<f32>(sources[b]) + 0.25f;
    EXPECT_EQ(p.count, 4u);
    EXPECT_EQ(p.values[0], first);
    EXPECT_EQ(p.values[4], first + 4);
    EXPECT_EQ(p.colours[0][0], first + 5);
    EXPECT_EQ(p.colours[0][3], 1.0f);
    EXPECT_EQ(p.colours[1][2], first + 10);
    EXPECT_EQ(p.last, first + 11);
  }

  struct RecordCase {
    u32 record, count;
    u32 index;
    f32 value;
  };
  // A record's words come from separate runs of the block, so the cases probe the ends of the
  // runs: word 15 of record 0 is value 173 and word 16 jumps to value 553.
  const RecordCase records[] = {
      {0, 32, 0, 158.25f}, {0, 32, 15, 173.25f}, {0, 32, 16, 553.25f}, {0, 32, 19, 563.25f}, {0, 32, 31, 590.25f},
      {1, 28, 0, 174.25f}, {1, 28, 13, 555.25f}, {1, 28, 14, 575.25f}, {1, 28, 27, 591.25f}, {2, 14, 0, 187.25f},
      {2, 14, 13, 592.25f},
  };
  for (const RecordCase& r : records) {
    const SPbrRecord& record = view->GetPbrRecord(r.record);
    EXPECT_EQ(record.wordCount, r.count) << r.record;
    EXPECT_EQ(record.words[r.index], r.value) << r.record << " " << r.index;
  }
  const orgl::CPhysicallyBasedShaderParameter* object0 = view->GetPbrRecord(0).object;
  const orgl::CPhysicallyBasedShaderParameter* object1 = view->GetPbrRecord(1).object;
  EXPECT_EQ(object0->m_ambientScaleX, 563.25f);
  EXPECT_EQ(object0->m_occlusionRatioB, 566.25f);
  EXPECT_EQ(object0->m_specularScale.w, 574.25f);
  EXPECT_EQ(object1->m_ambientScaleX, 575.25f);
  EXPECT_EQ(object1->m_diffuseScale.x, 579.25f);
  EXPECT_EQ(view->GetPbrRecord(2).object->m_ambientScaleX, 1.0f) << "record 2 has no object values";
  EXPECT_FLOAT_EQ(view->GetPbrRecord(0).scales[0].m[0][0], 1.0f / 587.25f);
  EXPECT_FLOAT_EQ(view->GetPbrRecord(0).scales[1].m[2][2], 1.0f / 588.25f);
  EXPECT_EQ(view->GetPbrRecord(0).scales[0].m[3][3], 1.0f);
  // Value 595 is 0, so the divisor is held at the epsilon and the diagonal is about 83886 instead
  // of infinite. The scale words checked below keep the plain 0.
  EXPECT_FLOAT_EQ(view->GetPbrRecord(1).scales[0].m[1][1], 1.0f / 1.1920929e-5f);
  EXPECT_FLOAT_EQ(view->GetPbrRecord(1).scales[1].m[0][0], 1.0f / 596.25f);
  EXPECT_EQ(view->GetScaleWords()[2], 0.0f);

  // A zero direction afterwards keeps the normalised one.
  block[96] = block[97] = 0.0f;
  view->Update(0.0f);
  EXPECT_FLOAT_EQ(view->GetParameterGroup(eENV_GROUP_92)[5], 0.8f);
}

TEST_F(SceneViewTest, SubmitLocalLightsHandsTheRecordsToTheList) {
  struct SSink final : ILocalLightSink {
    u32 room = 0;
    const SLocalLight* items = nullptr;
    u32 offered = 0;
    u32 SetViewLights(const SLocalLight* i, u32 n) override {
      items = i, offered = n;
      // Returns how many it took, as the interface asks, which may be fewer than were offered.
      return n < room ? n : room;
    }
  };
  SSink sink;
  sink.room = 2;
  EXPECT_EQ(view->SubmitLocalLights(&sink), 0u);
  // The pointer is still null, so an empty list does not reach the sink at all.
  EXPECT_EQ(sink.items, nullptr) << "nothing to hand over";
  std::vector<SLocalLightDescription> lights(3, SLocalLightDescription{});
  lights[2].further[0] = 0.75f;
  view->SetLocalLights(lights.data(), 3);
  EXPECT_EQ(view->SubmitLocalLights(&sink), 2u);
  EXPECT_EQ(sink.offered, 3u);
  // The sink gets the list's own array, not a copy. The count offered is the full 3 although the
  // sink takes 2; cutting down is left to the sink.
  EXPECT_EQ(sink.items, view->GetLocalLights().GetRecords());
  EXPECT_EQ(sink.items[2].single0, 0.75f);
  EXPECT_EQ(view->SubmitLocalLights(nullptr), 0u);
}

TEST_F(SceneViewTest, NonFiniteValuesKeepTheDirectionsInUse) {
  const f32 specials[] = {std::nanf(""), INFINITY, -INFINITY};
  std::vector<f32> block(kFloats);
  // The three specials alternate, so a run of three values holds one of each. Direction 95-97 is
  // (-inf, NaN, inf), and the count at 147 is NaN because 147 divides by 3.
  for (u32 i = 0; i < kFloats; ++i) block[i] = specials[i % 3];
  view->SetExternalBlock(block.data());
  view->Update(1.0f / 60.0f);
  for (u32 c = 0; c < CSceneView::kContexts; ++c) {
    const orgl::S_FLOAT_VECTOR4& d = Light(view->GetContext(c), 0)[0];
    EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z)) << c;
  }
  EXPECT_TRUE(std::isfinite(view->GetSunDirection().y));
  const f32* group92 = view->GetParameterGroup(eENV_GROUP_92);
  // The view is new and this direction has not been set before, so keeping it means it is still
  // zero.
  EXPECT_EQ(group92[4], 0.0f) << "direction 95-97 stays as it was";
  EXPECT_EQ(view->GetParameterGroup(eENV_GROUP_OCCLUSION)[147 - 142], 0.0f) << "NaN count reads 0";
}

}  // namespace test::scene_view
