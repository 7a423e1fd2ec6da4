#include "game/event/scene/event_camera.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "game/render/environment_set.h"

namespace {

TEST(EventCameraTest, ResetMotionAndRestoreGiveTheirValues) {
  CEventCamera camera;
  camera.SetNear(5.0f);
  camera.Reset();
  EXPECT_EQ(camera.GetNear(), 64.0f);
  EXPECT_EQ(camera.GetFar(), 45000.0f);
  EXPECT_NEAR(camera.GetFov(), 0.2792527f, 1e-6f);
  EXPECT_EQ(camera.GetEye().z, 200.0f);
  EXPECT_EQ(camera.GetTarget().y, 150.0f);

  camera.SetOrigin({10.0f, 20.0f, 30.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f});
  int motion = 0;
  camera.SetScale(3.0f);
  camera.SetMotion(&motion, 5, 1);
  EXPECT_EQ(camera.GetScale(), 1.0f);
  EXPECT_EQ(camera.GetNear(), 32.0f);
  EXPECT_NEAR(camera.GetFov(), 0.4712389f, 1e-7f);
  EXPECT_EQ(camera.GetTarget().x, 10.0f);
  EXPECT_EQ(camera.GetEye().x, 0.0f);
  EXPECT_EQ(camera.Stored().storedNear, 32.0f);
  EXPECT_EQ(camera.Stored().storedWord, std::bit_cast<u32>(1000.0f));
  EXPECT_EQ(camera.Stored().storedAspect, 1.7777778f);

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

  camera.Update(0.5f);
  EXPECT_EQ(camera.GetMotionTime(), 0.5f);
  camera.Update(-2.0f);
  EXPECT_EQ(camera.GetMotionTime(), 0.0f);
}

TEST(EventCameraTest, PlaceByOriginTurnsAboutTheVerticalAxis) {
  const orgl::S_FLOAT_VECTOR4 p = EventPlaceByOrigin({10.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f, 1.0f},
                                                     1.5707963f);
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 3.0f, 1e-5f);
  EXPECT_NEAR(p.z, -7.0f, 1e-5f);
  EXPECT_EQ(p.w, 1.0f);
}

TEST(EventEnvironmentCacheTest, StoresTwoBlocksAndSelectsCachedOnes) {
  CEventEnvironmentCache cache;
  std::vector<f32> a(kEventEnvironmentFloats, 1.5f), b(kEventEnvironmentFloats, 2.5f), c(kEventEnvironmentFloats, 9.0f);
  cache.Select(3);  // not cached: current kept, the id stays requested
  EXPECT_EQ(cache.GetRequestedId(), 3);
  EXPECT_EQ(cache.Current()[0], 0.0f);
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
  EXPECT_EQ(cache.Current()[387], 2.5f);
  cache.Select(3);
  EXPECT_EQ(cache.Current()[0], 1.5f);
  EXPECT_EQ(b[385], 2.5f);  // the caller's block is not touched
}

TEST(EventEnvironmentCacheTest, PresetsFollowTheHourTable) {
  std::vector<f32> presets(kEnvironmentBlockRecords * kEventEnvironmentFloats);
  for (u32 r = 0; r < kEnvironmentBlockRecords; ++r) presets[r * kEventEnvironmentFloats] = static_cast<f32>(r);
  CEnvironmentSet set;
  set.presets = presets.data();
  set.presetCount = kEnvironmentBlockRecords;
  const std::pair<f32, f32> cases[] = {{13.5f, 0.0f}, {6.0f, 0.0f}, {7.9f, 4.0f}, {12.0f, 8.0f},
                                       {19.0f, 24.0f}, {24.0f, 28.0f}};
  CEventEnvironmentCache cache;
  for (const auto& [hour, record] : cases) {
    cache.ApplyPreset(hour, &set);
    EXPECT_EQ(cache.Current()[0], record) << hour;
  }
  set.presets = nullptr;  // the set does not own the test's block
  set.presetCount = 0;
  cache.ApplyPreset(12.0f, nullptr);
  EXPECT_EQ(cache.Current()[0], 28.0f);
}

TEST(EventEnvironmentCacheTest, NegativeZeroIsTheKeepMarker) {
  const f32 given[4] = {0.0f, 1.0f, 2.0f, 3.0f};
  const f32 kept[4] = {0.0f, 1.0f, -0.0f, 3.0f};
  EXPECT_TRUE(CEventEnvironmentCache::IsGiven(0.0f));
  EXPECT_FALSE(CEventEnvironmentCache::IsGiven(-0.0f));
  EXPECT_TRUE(CEventEnvironmentCache::IsGiven4(given));
  EXPECT_FALSE(CEventEnvironmentCache::IsGiven3(kept));
  EXPECT_FALSE(CEventEnvironmentCache::IsGiven4(kept));
}

TEST(EventLightListTest, TenLightsExpireAfterTheirEndFrameAndSubmitInOrder) {
  CEventLightList lights;
  for (i32 i = 0; i < 11; ++i) {
    EventLight light;
    light.id = i;
    light.endFrame = i == 1 ? 5 : 0;
    light.position = {static_cast<f32>(i), 0.0f, 0.0f, 0.0f};
    light.colour = {1.0f, 0.5f, 0.25f, 1.0f};
    lights.Add(light);
  }
  EXPECT_EQ(lights.GetLight(9).id, 9);  // the eleventh had no room
  EXPECT_EQ(lights.Submit(), 10u);
  lights.Expire(5);
  EXPECT_EQ(lights.GetLight(1).id, 1);  // lives through its end frame
  lights.Expire(6);
  EXPECT_EQ(lights.GetLight(1).id, -1);
  EXPECT_EQ(lights.Submit(), 9u);
  const EventLightSetEntry& second = lights.GetEntries()[1];
  EXPECT_EQ(second.position.x, 2.0f);
  EXPECT_EQ(second.colour2.y, 0.5f);
  EXPECT_EQ(second.one, 1u);
  EXPECT_EQ(second.intensity, 1.0f);
  EXPECT_EQ(second.half, 0.5f);

  lights.SetParam(2, 29, {7.0f, 7.0f, 7.0f, 0.0f});  // field 2: colour
  lights.SetParam(2, 10, {9.0f, 9.0f, 9.0f, 0.0f});  // field 1: not one the list uses
  lights.SetParam(2, 30, {3.0f, 3.0f, 3.0f, 0.0f});
  EXPECT_EQ(lights.GetLight(2).colour.x, 7.0f);
  EXPECT_EQ(lights.GetLight(2).position.x, 2.0f);
  EXPECT_EQ(lights.GetLight(2).vector.x, 3.0f);
  lights.Clear();
  EXPECT_EQ(lights.Submit(), 0u);
  EXPECT_EQ(lights.GetLight(2).id, -1);
}

}  // namespace
