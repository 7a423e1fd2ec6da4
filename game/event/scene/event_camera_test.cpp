/*
 * Checks the event camera, the environment cache and the light list through their public methods,
 * with real view, environment set and light set objects beside them. The plain camera cases need
 * no motion data; the sampling case uses a fixture that writes a small motion file in memory and
 * loads it back through the engine's reader. Inputs are chosen so that a value shows where it came
 * from: records hold their own number and lights carry their id as position. Several cases run in
 * sequence on one object, so their order matters.
 */
#include "game/event/scene/event_camera.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/stream.h"
#include "engine/scene/motion_data.h"
#include "game/event/scene/scene_motion_bank.h"
#include "game/render/environment_set.h"
#include "game/render/scene_light_set.h"
#include "game/render/scene_view.h"
#include "tools/fixtures/motion_file.h"

namespace {

TEST(EventCameraTest, ResetMotionAndRestoreGiveTheirValues) {
  CEventCamera camera;
  // Moves one value off its default, so that the check after Reset cannot pass on what the
  // constructor set.
  camera.SetNear(5.0f);
  camera.Reset();
  EXPECT_EQ(camera.GetNear(), 64.0f);
  EXPECT_EQ(camera.GetFar(), 45000.0f);
  EXPECT_NEAR(camera.GetFov(), 0.2792527f, 1e-6f);
  EXPECT_EQ(camera.GetEye().z, 200.0f);
  EXPECT_EQ(camera.GetTarget().y, 150.0f);

  // Comes before SetMotion, which reads the origin for the target: x 10 is expected there, while
  // the eye stays at 0.
  camera.SetOrigin({10.0f, 20.0f, 30.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f});
  const SMotionHolder noCameraData;  // a character motion's holder: nothing to sample
  // Differs from both the 0 that Reset leaves and the 1 that SetMotion must give.
  camera.SetScale(3.0f);
  camera.SetMotion(&noCameraData, 5, 1);
  EXPECT_EQ(camera.GetMotion(), &noCameraData);
  EXPECT_EQ(camera.GetScale(), 1.0f);
  EXPECT_EQ(camera.GetNear(), 32.0f);
  EXPECT_NEAR(camera.GetFov(), 0.4712389f, 1e-7f);
  EXPECT_EQ(camera.GetTarget().x, 10.0f);
  EXPECT_EQ(camera.GetEye().x, 0.0f);
  EXPECT_EQ(camera.Stored().storedNear, 32.0f);
  EXPECT_EQ(camera.Stored().storedWord, std::bit_cast<u32>(1000.0f));
  EXPECT_EQ(camera.Stored().storedAspect, 1.7777778f);

  // Each value differs from the motion defaults, so a field that RestoreParams skipped would fail
  // its check.
  camera.Stored().storedNear = 8.0f;
  camera.Stored().storedFar = 900.0f;
  camera.Stored().storedRoll = 0.5f;
  camera.Stored().storedScale = 2.0f;
  camera.Stored().storedFov = 0.3f;
  camera.Stored().storedAspect = 1.25f;
  camera.RestoreParams();
  EXPECT_EQ(camera.GetNear(), 8.0f);
  EXPECT_EQ(camera.GetFar(), 900.0f);
  EXPECT_EQ(camera.GetRoll(), 0.5f);
  EXPECT_EQ(camera.GetScale(), 2.0f);
  EXPECT_EQ(camera.GetFov(), 0.3f);
  EXPECT_EQ(camera.GetAspect(), 1.25f);
  EXPECT_EQ(camera.aspect, 1.25f);  // the engine camera's too

  // Without camera data the camera stays where it is and the time stands.
  const orgl::S_FLOAT_VECTOR4 eye = camera.GetEye();
  // The null view is part of the case: the camera must update without one.
  camera.Update(0.5f, nullptr);
  EXPECT_EQ(camera.GetMotionTime(), 0.0f);
  EXPECT_EQ(camera.GetEye().x, eye.x);
}

// A camera motion of `seconds`: the eye runs along local x from 0 to 10,
// 100 up; the target stays at (0, 100, -50); roll 0.1, field of view 0.5 and
// a scale value of 7 throughout.
class EventCameraMotionTest : public ::testing::Test {
 protected:
  static constexpr f32 kSeconds = 2.0f;

  void SetUp() override {
    m_memory.resize(1u << 20);
    ASSERT_TRUE(m_heap.Initialize(m_memory.data(), m_memory.size(), 4, 4, 16));
    using talv::fixtures::A1gConstant;
    talv::fixtures::A1gFile file;
    file.duration = kSeconds;
    talv::fixtures::A1gTrack track;
    track.kind = 102;
    // The curves run eye x, y, z, target x, y, z, roll, field of view, scale. The first is a
    // straight line from 0 to 10 over the two seconds, so it gives 2.5 at 0.5 s; the others are
    // constant.
    track.curves = {{{{0.0f, 0.0f, 10.0f, 0.0f}}, {kSeconds}},
                    A1gConstant(100.0f, kSeconds),
                    A1gConstant(0.0f, kSeconds),
                    A1gConstant(0.0f, kSeconds),
                    A1gConstant(100.0f, kSeconds),
                    A1gConstant(-50.0f, kSeconds),
                    A1gConstant(0.1f, kSeconds),
                    A1gConstant(0.5f, kSeconds),
                    A1gConstant(7.0f, kSeconds)};
    file.sets = {{track}};
    m_bytes = talv::fixtures::WriteA1g(file);
    orgl::CByteArrayInputStream stream;
    ASSERT_TRUE(stream.Open(m_bytes.data(), 0, m_bytes.size()));
    m_holder.camera = orgl::CMotionData::LoadFromStream(&stream, &m_heap);
    // A fatal check, because the next line reads through the pointer.
    ASSERT_NE(m_holder.camera, nullptr);
    m_holder.length = m_holder.camera->GetDuration();
  }
  // Runs even when SetUp stops early, hence the null test. With the motion released, the heap must
  // have no used block left, which shows that loading leaked nothing.
  void TearDown() override {
    if (m_holder.camera) orgl::ReleaseResourceRef(m_holder.camera);
    EXPECT_EQ(m_heap.CountUsedBlocks(), 0u);
  }

  // Backs m_heap and is declared before it, so it is destroyed after it.
  std::vector<u8> m_memory;
  orgl::CMemoryAllocator m_heap;
  std::vector<u8> m_bytes;
  SMotionHolder m_holder;
};

TEST_F(EventCameraMotionTest, SamplesPlacedByTheOriginAndHeldWithinTheMotion) {
  // Origin (1000, 10, 2000), yaw 90 degrees: local x runs along -z.
  CEventCamera camera;
  camera.SetOrigin({1000.0f, 10.0f, 2000.0f, 1.0f}, {0.0f, 1.5707963f, 0.0f, 1.0f});
  camera.SetMotion(&m_holder, 0, 0);
  auto view = std::make_unique<CSceneView>();

  struct Step {
    f32 step;
    f32 sampledAt;     // the motion time the eye is sampled at
    f32 timeAfter;     // the motion time after the update
  };
  const f32 end = m_holder.length;
  // The rows form a chain: each is sampled at the time the row before left behind, since Update
  // samples first and steps afterwards. 0.5 + 100 is held at the end, and 2 - 1000 at 0.
  const Step steps[] = {{0.5f, 0.0f, 0.5f}, {100.0f, 0.5f, end}, {0.0f, end, end}, {-1000.0f, end, 0.0f},
                        {0.0f, 0.0f, 0.0f}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.step);
    camera.Update(s.step, view.get());
    // At 0.5 s this is 2.5, which the quarter turn takes off z: 1997.5. The eye's world x stays at
    // the origin's 1000.
    const f32 localX = 10.0f * s.sampledAt / kSeconds;
    EXPECT_NEAR(camera.GetEye().x, 1000.0f, 1e-3f);
    EXPECT_NEAR(camera.GetEye().y, 110.0f, 1e-3f);
    EXPECT_NEAR(camera.GetEye().z, 2000.0f - localX, 1e-3f);
    EXPECT_EQ(camera.GetEye().w, 1.0f);
    // The local target z of -50 turns onto x: 1000 - 50 = 950.
    EXPECT_NEAR(camera.GetTarget().x, 950.0f, 1e-3f);
    EXPECT_NEAR(camera.GetTarget().z, 2000.0f, 1e-3f);
    EXPECT_EQ(camera.GetTarget().w, 1.0f);
    EXPECT_FLOAT_EQ(camera.GetRoll(), 0.1f);
    EXPECT_FLOAT_EQ(camera.GetFov(), 0.5f);
    EXPECT_EQ(camera.GetScale(), 1.0f);  // the sampled 7 is not applied
    EXPECT_EQ(camera.GetMotionTime(), s.timeAfter);
    // The view's main camera follows.
    EXPECT_EQ(view->GetCamera(1).eye.z, camera.GetEye().z);
    EXPECT_EQ(view->GetCamera(1).fieldOfView, camera.GetFov());
  }

  // A step that is no number starts the motion again.
  camera.Update(std::numeric_limits<f32>::quiet_NaN(), nullptr);
  // The sum is NaN, which fails the upper limit's comparison and is then caught by the negated
  // lower one.
  EXPECT_EQ(camera.GetMotionTime(), 0.0f);
}

TEST(EventCameraTest, PlaceByOriginTurnsAboutTheVerticalAxis) {
  // With sine 1 and cosine 0, x is 0 + 1 and z is 3 - 10 = -7. The w of 1 comes from the origin
  // alone, as the point carries 0.
  const orgl::S_FLOAT_VECTOR4 p = EventPlaceByOrigin({10.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f, 1.0f},
                                                     1.5707963f);
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 3.0f, 1e-5f);
  EXPECT_NEAR(p.z, -7.0f, 1e-5f);
  EXPECT_EQ(p.w, 1.0f);
}

TEST(EventEnvironmentCacheTest, StoresTwoBlocksAndSelectsCachedOnes) {
  CEventEnvironmentCache cache;
  // Three different fills, so the first float of the current block tells which one was copied; c
  // must never turn up.
  std::vector<f32> a(kEventEnvironmentFloats, 1.5f), b(kEventEnvironmentFloats, 2.5f), c(kEventEnvironmentFloats, 9.0f);
  cache.Select(3);  // not cached: current kept, the id stays requested
  EXPECT_EQ(cache.GetRequestedId(), 3);
  EXPECT_EQ(cache.Current()[0], 0.0f);
  // Storing the requested id does not make it current; that takes the Select calls further down.
  cache.Store(3, a.data());
  cache.Store(3, c.data());  // held already
  cache.Store(4, b.data());
  cache.Store(5, c.data());  // both entries used
  EXPECT_TRUE(cache.Contains(3));
  EXPECT_TRUE(cache.Contains(4));
  EXPECT_FALSE(cache.Contains(5));
  cache.Select(4);
  EXPECT_EQ(cache.GetRequestedId(), CEventEnvironmentCache::kNone);
  EXPECT_EQ(cache.Current()[0], 2.5f);
  EXPECT_EQ(cache.Current()[385], 1.0f);
  EXPECT_EQ(cache.Current()[386], 1.0f);
  // The neighbour of the two floats set to 1 keeps the stored value.
  EXPECT_EQ(cache.Current()[387], 2.5f);
  // Goes back to the first entry, which selecting the other one must have left whole.
  cache.Select(3);
  EXPECT_EQ(cache.Current()[0], 1.5f);
  EXPECT_EQ(b[385], 2.5f);  // the caller's block is not touched
}

TEST(EventEnvironmentCacheTest, PresetsFollowTheHourTable) {
  std::vector<f32> presets(kEnvironmentBlockRecords * kEventEnvironmentFloats);
  // The first float of each record is the record's own number, so one comparison identifies the
  // record that was copied.
  for (u32 r = 0; r < kEnvironmentBlockRecords; ++r) presets[r * kEventEnvironmentFloats] = static_cast<f32>(r);
  CEnvironmentSet set;
  set.presets = presets.data();
  set.presetCount = kEnvironmentBlockRecords;
  // Hours no integer holds saturate and match nothing.
  const std::pair<f32, f32> cases[] = {{13.5f, 0.0f},  {6.0f, 0.0f},     {7.9f, 4.0f},
                                       {12.0f, 8.0f},  {19.0f, 24.0f},   {1.0e20f, 0.0f},
                                       {17.0f, 16.0f}, {-1.0e20f, 0.0f}, {18.0f, 20.0f},
                                       {std::numeric_limits<f32>::quiet_NaN(), 0.0f}, {24.0f, 28.0f}};
  CEventEnvironmentCache cache;
  // One cache runs through all the rows, and each out-of-range hour follows a row with a record
  // other than 0, so a call that did nothing would show.
  for (const auto& [hour, record] : cases) {
    cache.ApplyPreset(hour, &set);
    // 7.9 is cut to 7, table index 1, so record 4; 19 is index 6, so record 24.
    EXPECT_EQ(cache.Current()[0], record) << hour;
  }
  set.presets = nullptr;  // the set does not own the test's block
  set.presetCount = 0;
  cache.ApplyPreset(12.0f, nullptr);
  // Without a set the block of the last row, hour 24 with index 7 and record 28, stays current.
  EXPECT_EQ(cache.Current()[0], 28.0f);
}

TEST(EventEnvironmentCacheTest, NegativeZeroIsTheKeepMarker) {
  const f32 given[4] = {0.0f, 1.0f, 2.0f, 3.0f};
  // The marker sits at index 2, inside the first three, so the checks of three and of four values
  // must both fail.
  const f32 kept[4] = {0.0f, 1.0f, -0.0f, 3.0f};
  EXPECT_TRUE(CEventEnvironmentCache::IsGiven(0.0f));
  EXPECT_FALSE(CEventEnvironmentCache::IsGiven(-0.0f));
  EXPECT_TRUE(CEventEnvironmentCache::IsGiven4(given));
  EXPECT_FALSE(CEventEnvironmentCache::IsGiven3(kept));
  EXPECT_FALSE(CEventEnvironmentCache::IsGiven4(kept));
}

TEST(EventLightListTest, TenLightsExpireAfterTheirEndFrameAndSubmitInOrder) {
  CEventLightList lights;
  // One more than the list holds, to show that the last is dropped without disturbing the others.
  for (i32 i = 0; i < 11; ++i) {
    EventLight light;
    light.id = i;
    // Only light 1 has an end frame; the 0 of the others keeps them through both Expire calls.
    light.endFrame = i == 1 ? 5 : 0;
    light.position = {static_cast<f32>(i), 0.0f, 0.0f, 0.0f};
    light.colour = {1.0f, 0.5f, 0.25f, 1.0f};
    lights.Add(light);
  }
  EXPECT_EQ(lights.GetLight(9).id, 9);  // the eleventh had no room
  // The entries are built and counted without a light set too.
  EXPECT_EQ(lights.Submit(0.0f, 0, nullptr), 10u);
  lights.Expire(5);
  EXPECT_EQ(lights.GetLight(1).id, 1);  // lives through its end frame
  lights.Expire(6);
  EXPECT_EQ(lights.GetLight(1).id, -1);
  EXPECT_EQ(lights.Submit(0.0f, 0, nullptr), 9u);
  // With slot 1 free, light 2 moves up to entry 1, hence the position of 2.
  const EventLightSetEntry& second = lights.GetEntries()[1];
  EXPECT_EQ(second.position.x, 2.0f);
  EXPECT_EQ(second.colour2.y, 0.5f);
  EXPECT_EQ(second.one, 1u);
  EXPECT_EQ(second.intensity, 1.0f);
  EXPECT_EQ(second.half, 0.5f);

  // 29 / 10 is 2, so the last digit does not matter; the code 10 below gives 1 and must change
  // nothing.
  lights.SetParam(2, 29, {7.0f, 7.0f, 7.0f, 0.0f});  // field 2: colour
  lights.SetParam(2, 10, {9.0f, 9.0f, 9.0f, 0.0f});  // field 1: not one the list uses
  lights.SetParam(2, 30, {3.0f, 3.0f, 3.0f, 0.0f});
  EXPECT_EQ(lights.GetLight(2).colour.x, 7.0f);
  EXPECT_EQ(lights.GetLight(2).position.x, 2.0f);
  EXPECT_EQ(lights.GetLight(2).vector.x, 3.0f);
  lights.Clear();
  EXPECT_EQ(lights.Submit(0.0f, 0, nullptr), 0u);
  EXPECT_EQ(lights.GetLight(2).id, -1);
}

TEST(EventLightListTest, SubmitReplacesTheLightSetOnlyWhenALightIsUsed) {
  CSceneLightSet set;
  SLocalLightDescription earlier[3] = {};
  // Positions 9, 8 and 7 mark the earlier entries, so that survivors can be told from new ones.
  for (u32 i = 0; i < 3; ++i) earlier[i].position[0] = 9.0f - static_cast<f32>(i);
  set.SetEntries(earlier, 3);

  CEventLightList lights;
  // No light is used, so Submit returns before it touches the set.
  EXPECT_EQ(lights.Submit(1.0f / 30.0f, 4, &set), 0u);
  ASSERT_EQ(set.GetCount(), 3u);  // as it was
  EXPECT_EQ(set.GetEntries()[2].position[0], 7.0f);

  // Fewer lights than the three entries already held, so a leftover third one would be noticed.
  for (i32 id : {4, 6}) {
    EventLight light;
    light.id = id;
    light.position = {static_cast<f32>(id), 2.0f, 3.0f, 1.0f};
    light.colour = {1.0f, 0.5f, 0.25f, 1.0f};
    light.vector = {0.5f, 0.0f, 40.0f, 0.0f};
    lights.Add(light);
  }
  EXPECT_EQ(lights.Submit(1.0f / 30.0f, 5, &set), 2u);
  ASSERT_EQ(set.GetCount(), 2u);
  for (u32 i = 0; i < 2; ++i) {
    // Read under the light set's own field names, which checks that the raw words land in the
    // right places: the zero vector in light, the second vector in cone.
    const SLocalLightDescription& entry = set.GetEntries()[i];
    EXPECT_EQ(entry.position[0], i == 0 ? 4.0f : 6.0f);
    EXPECT_EQ(entry.direction[1], 0.5f);  // the colour, then the colour again
    EXPECT_EQ(entry.unused8[2], 0.25f);
    EXPECT_EQ(entry.light[0], 0.0f);
    EXPECT_EQ(entry.cone[2], 40.0f);  // the second vector
    // The closing words (1, 0, 1.0, 0.5).
    EXPECT_EQ(entry.kind, 1u);
    // Compared as bits, since a float comparison would also accept -0.0f.
    EXPECT_EQ(std::bit_cast<u32>(entry.further[0]), 0u);
    EXPECT_EQ(entry.further[1], 1.0f);
    EXPECT_EQ(entry.further[2], 0.5f);
  }
  // The third entry the set held is gone.
  EXPECT_EQ(set.GetEntries()[2].position[0], 0.0f);
}

}  // namespace
