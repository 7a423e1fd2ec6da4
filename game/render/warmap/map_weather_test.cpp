#include "game/render/warmap/map_weather.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/render/warmap/map_renderer_test_support.h"

namespace map_weather_test {
namespace {

class CFakeWeatherHost final : public IMapWeatherHost {
 public:
  IMapEffects* GetWeatherEffects() override { return &effects; }
  u32 GetMapFlag() override { return mapFlag; }
  void SetSkyState(i32 state) override { skyStates.push_back(state); }
  void ApplyEnvironmentChange(u32 code) override { changes.push_back(code); }

  test::CPlacingMapEffects effects;
  u32 mapFlag = 1;
  std::vector<i32> skyStates;
  std::vector<u32> changes;
};

// A camera looking straight down at (x, z) from `distance` above it.
orgl::S_CAMERA CameraAt(f32 x, f32 z, f32 distance) {
  orgl::S_CAMERA camera{};
  camera.eye = {x, distance, z, 1.0f};
  camera.target = {x, 0.0f, z, 1.0f};
  return camera;
}

class MapWeatherTest : public ::testing::Test {
 protected:
  void SetUp() override { weather.Reset(&host); }
  void Run(const orgl::S_CAMERA& camera, u32 updates = 1) {
    for (u32 i = 0; i < updates; ++i) weather.Update(camera, &host);
  }
  // Zone 0's centre from `distance` above.
  orgl::S_CAMERA OverZone0(f32 distance) const {
    return CameraAt(weather.Zone(0).centreX, weather.Zone(0).centreZ, distance);
  }

  CFakeWeatherHost host;
  CMapWeather weather;
};

TEST_F(MapWeatherTest, ResetPlacesTheZonesAndAppliesItsChangeAtOnce) {
  EXPECT_FLOAT_EQ(weather.Zone(0).centreX, 3808.0f);
  EXPECT_NEAR(weather.Zone(0).radius, 1195.99f, 0.01f);
  EXPECT_NEAR(weather.Zone(1).radius, 1032.57f, 0.01f);
  EXPECT_NEAR(weather.Zone(2).radius, 1089.82f, 0.01f);
  EXPECT_EQ(weather.GetSkyState(), -1);
  EXPECT_EQ(weather.GetSunState(), 1u);
  EXPECT_EQ(weather.GetPendingChange(), 0u);
  EXPECT_EQ(host.changes, (std::vector<u32>{kMapWeatherResetChange}));
}

TEST_F(MapWeatherTest, WithoutRequestsEveryZoneStaysFairAndNothingIsPlaced) {
  for (f32 distance : {100.0f, 500.0f, 1000.0f, 3000.0f}) {
    Run(OverZone0(distance), 5);
    for (u32 z = 0; z < kMapWeatherZones; ++z) {
      EXPECT_EQ(weather.Zone(z).current, 0);
      EXPECT_EQ(weather.Zone(z).target, 4);
    }
    const SMapWeatherView& view = weather.GetView();
    EXPECT_FLOAT_EQ(view.tintA.x, 1.0f);
    EXPECT_FLOAT_EQ(view.tintB.y, 1.0f);
    EXPECT_EQ(view.strongest0, 0u);
    EXPECT_EQ(weather.GetDominantWeather(), 0u);
  }
  EXPECT_EQ(weather.GetSkyState(), 0);
  EXPECT_EQ(host.skyStates, (std::vector<i32>{0}));  // sent once
  EXPECT_TRUE(host.effects.calls.empty());
}

TEST_F(MapWeatherTest, RequestsStartACrossFadeOfTwentyUpdatesThatEndsOnTheTwentyFirst) {
  EXPECT_FALSE(weather.RequestWeather(3, 1));
  EXPECT_FALSE(weather.RequestWeather(0, 4));
  // A request equal to the zone's weather is dropped.
  ASSERT_TRUE(weather.RequestWeather(0, 0));
  Run(OverZone0(500.0f));
  EXPECT_EQ(weather.Zone(0).target, 4);
  EXPECT_EQ(weather.GetRequested(0), kMapWeatherNone);

  ASSERT_TRUE(weather.RequestWeather(0, 2));
  Run(OverZone0(500.0f), 20);
  EXPECT_EQ(weather.Zone(0).current, 0);
  EXPECT_EQ(weather.Zone(0).target, 2);
  EXPECT_FLOAT_EQ(weather.Zone(0).blend, 1.0f);
  // A request during the cross-fade waits for its end.
  ASSERT_TRUE(weather.RequestWeather(0, 3));
  Run(OverZone0(500.0f));
  EXPECT_EQ(weather.Zone(0).current, 2);
  EXPECT_EQ(weather.Zone(0).target, 4);
  EXPECT_FLOAT_EQ(weather.Zone(0).blend, 0.0f);
  EXPECT_EQ(weather.GetRequested(0), 3u);
  Run(OverZone0(500.0f));
  EXPECT_EQ(weather.Zone(0).target, 3);
  EXPECT_EQ(weather.GetRequested(0), kMapWeatherNone);
}

TEST_F(MapWeatherTest, ZoneWeightsZoneFactorTintsAndTheBlendOfTheTwoStrongest) {
  const SMapWeatherZone& zone2 = weather.Zone(2);
  EXPECT_NEAR(MapZoneRawWeight(zone2, zone2.centreX + 900.0f, zone2.centreZ),
              (1634.73f - 900.0f) / (1634.73f - 871.85f), 1e-3f);
  EXPECT_FLOAT_EQ(MapZoneRawWeight(zone2, zone2.centreX, zone2.centreZ + 871.0f), 1.0f);
  EXPECT_FLOAT_EQ(MapZoneRawWeight(zone2, zone2.centreX, zone2.centreZ + 1635.0f), 0.0f);

  struct Case {
    f32 distance, factor;
  };
  for (const Case& c : {Case{0.0f, 1.0f}, Case{189.9f, 1.0f}, Case{190.0f, 1.0f}, Case{2185.0f, 0.5f},
                        Case{4179.0f, 1.0f / 3990.0f}, Case{4180.0f, 0.0f}, Case{9000.0f, 0.0f}})
    EXPECT_NEAR(MapWeatherZoneFactor(c.distance), c.factor, 1e-6f) << c.distance;

  // Zone 0 halfway from fair to weather 1, seen from 2185 (factor 0.5);
  // the update's step takes the blend to 0.55.
  weather.Zone(0).target = 1;
  weather.Zone(0).blend = 0.5f;
  weather.RequestWeather(1, 3);  // zone 1 is out of reach: no weight
  Run(OverZone0(2185.0f));
  EXPECT_FLOAT_EQ(weather.Weight(0), 1.0f);
  EXPECT_FLOAT_EQ(weather.GetOutsideWeight(), 0.0f);
  u32 first = 9, second = 9;
  f32 blend = -1.0f;
  weather.GetBlend(&first, &second, &blend);
  EXPECT_EQ(first + second, 1u);  // weathers 0 and 1 at 0.45 and 0.55 (the step moved on)
  EXPECT_NEAR(blend, 0.45f, 1e-5f);
  EXPECT_EQ(weather.GetView().strongest0, first);
  // Tint: half white, half the zone's mix of rows 0 and 1 (0.725).
  EXPECT_NEAR(weather.GetView().tintA.x, 0.5f + 0.5f * (0.45f * 1.0f + 0.55f * 0.5f), 1e-5f);
  EXPECT_FLOAT_EQ(weather.GetView().tintA.w, 1.0f);

  // Outside every zone: white, whatever the zones kept.
  Run(CameraAt(-5000.0f, -5000.0f, 100.0f));
  EXPECT_FLOAT_EQ(weather.GetOutsideWeight(), 1.0f);
  EXPECT_FLOAT_EQ(weather.GetView().tintA.x, 1.0f);
  EXPECT_FLOAT_EQ(weather.Weight(0), 1.0f);  // kept
}

TEST_F(MapWeatherTest, CloseToTheGroundTheLoopStrikeAndNearEffectsPlayAndFromAfarTheZoneEffects) {
  SMapWeatherZone& zone = weather.Zone(0);
  zone.current = 2;
  zone.flagA = 1;
  zone.flagB = 1;
  Run(OverZone0(500.0f));
  EXPECT_EQ(host.skyStates, (std::vector<i32>{1}));
  ASSERT_TRUE(weather.LoopEffect().IsLive());
  EXPECT_EQ(weather.LoopEffect().instance->kind, 18);
  EXPECT_EQ(weather.LoopEffect().instance->group, 3u);
  EXPECT_EQ(weather.LoopEffect().instance->userData, weather.Owner());
  ASSERT_TRUE(weather.NearEffect().IsLive());
  EXPECT_EQ(weather.NearEffect().instance->kind, 16);
  EXPECT_EQ(host.effects.Count("SpawnAt 15"), 0u);
  // Strikes: one in a hundred frames, each living 1000-3000 ms in 17 ms steps.
  u32 frames = 0;
  while (!weather.StrikeEffect().instance && frames++ < 5000) Run(OverZone0(500.0f));
  ASSERT_TRUE(weather.StrikeEffect().IsLive());
  EXPECT_EQ(weather.StrikeEffect().instance->kind, 17);
  const i32 life = weather.GetStrikeLife();
  EXPECT_GE(life, 1000);
  EXPECT_LE(life, 3000);
  Run(OverZone0(500.0f), static_cast<u32>((life + 16) / 17));
  EXPECT_EQ(weather.StrikeEffect().instance, nullptr);
  EXPECT_EQ(host.effects.Count("Stop 17 0"), 1u);
  EXPECT_EQ(host.effects.Count("Place 18"), 1u);  // kept while it plays

  // From 774 on: the near effects go, the zone's effect plays.
  host.effects.calls.clear();
  Run(OverZone0(774.0f));
  EXPECT_EQ(host.effects.Count("Kill 18 1"), 1u);
  EXPECT_EQ(host.effects.Count("Kill 16 1"), 1u);
  EXPECT_EQ(weather.LoopEffect().instance, nullptr);
  EXPECT_EQ(weather.NearEffect().instance, nullptr);
  EXPECT_EQ(host.effects.Count("SpawnAt 15 3.0"), 1u);
  ASSERT_TRUE(weather.ZoneEffect(0, 0).IsLive());
  const CMapEffectInstance* zoneEffect = weather.ZoneEffect(0, 0).instance;
  EXPECT_FLOAT_EQ(zoneEffect->transform.m[3][0], 3500.0f);
  EXPECT_FLOAT_EQ(zoneEffect->transform.m[3][1], 300.0f);
  EXPECT_FLOAT_EQ(zoneEffect->colour.w, 0.95f);  // weather 2's colour
  EXPECT_EQ(weather.ZoneEffect(1, 0).instance, nullptr);  // fair zones have none
  Run(OverZone0(1000.0f), 3);
  EXPECT_EQ(host.effects.Count("SpawnAt"), 1u);

  // Without mapFlag the zone effect fades out, and its handle is let go at
  // once: later frames do not stop the slot again.
  host.mapFlag = 0;
  Run(OverZone0(1000.0f), 3);
  EXPECT_EQ(host.effects.Count("Stop 15 1"), 1u);
  EXPECT_EQ(weather.ZoneEffect(0, 0).instance, nullptr);
  EXPECT_EQ(weather.LoopEffect().instance, nullptr);
}

TEST_F(MapWeatherTest, CloseToTheGroundTheZoneEffectsFadeOnceAndAreForgotten) {
  weather.Zone(1).current = 3;
  const orgl::S_CAMERA far = CameraAt(weather.Zone(1).centreX, weather.Zone(1).centreZ, 1500.0f);
  Run(far);
  ASSERT_TRUE(weather.ZoneEffect(1, 0).IsLive());
  const orgl::S_CAMERA near = CameraAt(weather.Zone(1).centreX, weather.Zone(1).centreZ, 300.0f);
  Run(near, 4);
  EXPECT_EQ(host.effects.Count("Stop 15 1"), 1u);
  EXPECT_EQ(weather.ZoneEffect(1, 0).instance, nullptr);
  EXPECT_EQ(weather.LoopEffect().instance->kind, 20);  // weather 3's loop
  // The zone turning fair from afar: its effect fades out.
  Run(far);
  ASSERT_TRUE(weather.ZoneEffect(1, 0).IsLive());
  weather.Zone(1).current = 0;
  Run(far);
  EXPECT_EQ(host.effects.Count("Stop 15 1"), 2u);
  EXPECT_EQ(weather.ZoneEffect(1, 0).instance, nullptr);
  // The scene's release stops what is left.
  weather.Zone(1).current = 3;
  Run(far);
  weather.StopEffects(&host.effects);
  EXPECT_EQ(host.effects.Count("Stop 15 1"), 3u);
  EXPECT_EQ(weather.ZoneEffect(1, 0).instance, nullptr);
}

}  // namespace
}  // namespace map_weather_test
