/*
 * Checks the map's environment refresh against worked numbers: the main light, the light sets, the
 * fog and the parameter blocks taken from the preset table. A test fills a few table records,
 * picks a preset with SelectMapPreset, sets a camera distance or a weather, runs one of the
 * compute functions and compares the output. The current preset and its cross-fade are reached
 * through free functions and the weather fog table is a global, so neither belongs to the fixture.
 * Selecting a preset and advancing the blend must therefore come before the compute call whose
 * result they shape.
 */
#include "game/render/warmap/map_environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_render_settings.h"

namespace {

using orgl::S_FLOAT_VECTOR4;

// The tolerance is absolute and applies to the four components alike, so a caller whose sums round
// more coarsely passes a wider one, as the main light test does with 1e-4.
void ExpectVector(const S_FLOAT_VECTOR4& v, f32 x, f32 y, f32 z, f32 w, f32 tolerance = 1e-5f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
  EXPECT_NEAR(v.w, w, tolerance);
}

class MapEnvironmentTest : public ::testing::Test {
 protected:
  // The inputs hold plain pointers to the table, the settings and the camera. A test may change
  // those objects afterwards and the next compute call sees it, but it must not replace the table
  // itself.
  void SetUp() override {
    table = std::make_unique<CMapEnvironmentPresets>();
    settings.SetDefaults();
    // Without shadows the light colours are halved and linear fog takes another path, so tests
    // start with them on and switch them off where that is the subject.
    settings.shadowsEnabled = 1;
    // The table is filled once and then kept, so values captured by one test would otherwise reach
    // the next.
    g_weatherFogTable = SMapWeatherFogTable{};
    in.presets = table.get();
    in.settings = &settings;
    in.camera = &camera;
    SetCameraDistance(100.0f);
  }
  // The eye stands straight above the target, with the same x and z, which makes the distance
  // exactly d.
  void SetCameraDistance(f32 d) {
    camera.eye = {10.0f, d, 0.0f, 1.0f};
    camera.target = {10.0f, 0.0f, 0.0f, 1.0f};
  }
  // The tests use this with group 0, where the table index equals the preset number given to
  // SelectMapPreset.
  SMapAtmosphere& Atmosphere(u32 preset) { return table->atmosphere[preset]; }

  std::unique_ptr<CMapEnvironmentPresets> table;
  CMapRenderSettings settings;
  orgl::S_CAMERA camera{};
  SMapEnvironmentInputs in;
  SMapEnvironmentBlocks blocks;
};

TEST_F(MapEnvironmentTest, NothingChangesWhileNoPresetIsCurrent) {
  blocks.fog.start = 7.0f;
  blocks.colorBlock.values[0] = 5.0f;
  blocks.shadowParams[0] = 9.0f;
  RefreshMapEnvironment(in, &blocks);
  EXPECT_EQ(blocks.fog.start, 7.0f);
  EXPECT_EQ(blocks.colorBlock.values[0], 5.0f);
  EXPECT_EQ(blocks.shadowParams[0], 9.0f);
  EXPECT_FALSE(g_weatherFogTable.filled);
}

// The main light's colour follows the camera's distance (appearance set 1).
TEST_F(MapEnvironmentTest, MainLightColourFollowsTheCameraDistance) {
  // Records lie 16 to a group: variant 0 of group 1 is 1 * 16 + 0 = 16, and preset 5 of that group
  // is 16 + 5 = 21.
  table->mainLights[16].colour0 = {1.0f, 2.0f, 3.0f, 1.0f};  // variant 0 of group 1
  SMapLightRecord& light = table->mainLights[21];
  light.colour0 = {0.5f, 0.5f, 0.5f, 1.0f};
  // Without w the length is 5, so this normalises to (0.6, 0.8, 0). The y comes out as -0.8
  // because an upward direction is turned down, and w is cleared.
  light.direction0 = {3.0f, 4.0f, 0.0f, 7.0f};
  light.direction1 = {0.0f, -2.0f, 0.0f, 1.0f};
  light.hemisphereColour0 = {1.0f, 1.0f, 1.0f, 1.0f};
  // A duration of 0 makes the preset current at once; a running cross-fade would switch the
  // distance colour off.
  SelectMapPreset(1, 5, 0.0f);
  in.appearanceSet = 1;
  // Tint A multiplies the light's colour, here doubling x, and tint B the hemisphere colour: 1 *
  // 0.5 = 0.5.
  in.weather.tintA = {2.0f, 1.0f, 1.0f, 1.0f};
  in.weather.tintB = {0.5f, 0.5f, 0.5f, 0.5f};

  // The keys are 362, 1186 and 4190. Within 10 of the first key its colour is used unblended, so
  // 360 and 371 agree. Further out the fraction counts from the key itself: (774 - 362) / (1186 -
  // 362) = 0.5, which gives x = (1 + 3.3) / 2 = 2.15. In the same way 2688 is the middle of 1186
  // and 4190.
  const struct {
    f32 distance;
    S_FLOAT_VECTOR4 colour;  // before tint A
  } cases[] = {
      {100.0f, {0.5f, 0.5f, 0.5f, 1.0f}},                    // near: the preset's own
      {352.0f, {0.5f, 0.5f, 0.5f, 1.0f}},                    // not beyond 352
      {360.0f, {1.0f, 2.0f, 3.0f, 1.0f}},                    // variant 0 of the group, unblended
      {371.0f, {1.0f, 2.0f, 3.0f, 1.0f}},
      {774.0f, {2.15f, 2.55f, 3.0f, 1.0f}},                  // halfway to the 1186 colour
      {1186.0f, {3.3f, 3.1f, 3.0f, 1.0f}},
      {2688.0f, {3.5f, 3.3f, 3.2f, 1.0f}},                   // halfway to the 4190 colour
      {4201.0f, {0.5f, 0.5f, 0.5f, 1.0f}},                   // beyond the last key + 10
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    SetCameraDistance(c.distance);
    SMapLightRecord out;
    ComputeMainLight(in, &out);
    ExpectVector(out.colour0, 2.0f * c.colour.x, c.colour.y, c.colour.z, c.colour.w, 1e-4f);
    ExpectVector(out.direction0, 0.6f, -0.8f, 0.0f, 0.0f);
    ExpectVector(out.direction1, 0.0f, -1.0f, 0.0f, 0.0f);
    ExpectVector(out.hemisphereColour0, 0.5f, 0.5f, 0.5f, 0.5f);
  }
}

TEST_F(MapEnvironmentTest, CrossFadedLightBlendsColoursAndTurnsTheHemisphereDirection) {
  table->mainLights[0].colour0 = {0.0f, 0.0f, 0.0f, 0.0f};
  table->mainLights[0].hemisphereDirection = {1.0f, 0.0f, 0.0f, 0.0f};
  table->mainLights[0].direction0 = {1.0f, 0.0f, 0.0f, 0.0f};
  table->mainLights[1].colour0 = {1.0f, 2.0f, 4.0f, 1.0f};
  table->mainLights[1].hemisphereDirection = {0.0f, 0.0f, 1.0f, 0.0f};
  table->mainLights[1].direction0 = {0.0f, 0.0f, 1.0f, 0.0f};
  SelectMapPreset(0, 0, 0.0f);
  SelectMapPreset(0, 1, 2.0f);
  // 0.5 of a fade lasting 2 gives the fraction 0.25, so colour z, running from 0 to 4, comes out
  // as 1.
  AdvanceMapPresetBlend(0.5f);
  SetCameraDistance(1186.0f);  // no distance colour while cross-fading
  SMapLightRecord out;
  ComputeMainLight(in, &out);
  ExpectVector(out.colour0, 0.25f, 0.5f, 1.0f, 0.25f);
  ExpectVector(out.direction0, 0.0f, 0.0f, 1.0f, 0.0f);  // the current one, unblended
  // The two directions are 90 degrees apart, so a quarter of the turn is 22.5 degrees and the
  // length stays 1. A plain blend would give (0.75, 0, 0.25), which is shorter.
  const f32 c = std::cos(0.25f * 1.5707964f), s = std::sin(0.25f * 1.5707964f);
  ExpectVector(out.hemisphereDirection, c, 0.0f, s, 0.0f);
}

TEST(SlerpDirection, TurnsByAFractionOfTheAngle) {
  const S_FLOAT_VECTOR4 x{1, 0, 0, 0}, y{0, 1, 0, 0};
  // Half of the 90 degrees between x and y is 45, where both components are the square root of one
  // half.
  ExpectVector(SlerpDirection(x, y, 0.5f), 0.70710677f, 0.70710677f, 0.0f, 0.0f);
  ExpectVector(SlerpDirection(x, y, 0.0f), 1.0f, 0.0f, 0.0f, 0.0f);
  // Nearly equal: the second, exactly.
  const S_FLOAT_VECTOR4 close{1.0f, 0.0002f, 0.0f, 0.0f};
  const S_FLOAT_VECTOR4 r = SlerpDirection(x, close, 0.5f);
  // A real half-way turn would give about 0.0001; the exact 0.0002 shows that the second vector
  // comes back unblended.
  EXPECT_EQ(r.y, 0.0002f);
  // Opposite: still a unit vector, across both at half way.
  const S_FLOAT_VECTOR4 h = SlerpDirection(x, {-1, 0, 0, 0}, 0.5f);
  // Opposite vectors do not define one plane to turn in, so the length and x are checked and the
  // side it passes on is left open.
  EXPECT_NEAR(h.x * h.x + h.y * h.y + h.z * h.z, 1.0f, 1e-5f);
  EXPECT_NEAR(h.x, 0.0f, 1e-5f);
}

TEST_F(MapEnvironmentTest, LightSetsTakeTheRecordsHalvedWithoutShadows) {
  CTestHeap heap;
  const u32 capacity = 1 | 1u << 12 | orgl::kContextAmbient;
  orgl::CSceneContext* main = orgl::CSceneContext::Create(capacity, &heap);
  orgl::CSceneContext* extra = orgl::CSceneContext::Create(capacity, &heap);
  orgl::CSceneContext* fifth = orgl::CSceneContext::Create(capacity, &heap);
  orgl::CSceneContext* bare = orgl::CSceneContext::Create(1, &heap);  // no ambient slot
  ASSERT_TRUE(main && extra && fifth && bare);
  const f32 ambient[4] = {1, 1, 1, 1};
  // This ambient is gone after ApplyMapLighting, which shows that a set is emptied before it is
  // filled again.
  main->SetAmbient(ambient);
  blocks.mainLights = main;
  blocks.lightsD[1] = extra;
  blocks.lightsE = fifth;

  table->mainLights[3].colour0 = {2.0f, 4.0f, 6.0f, 0.5f};
  table->mainLights[3].hemisphereColour1 = {0.1f, 0.2f, 0.3f, 0.4f};
  table->extraLights1[3].colour0 = {1.0f, 1.0f, 1.0f, 1.0f};
  table->extraLights1[3].direction0 = {0.0f, 5.0f, 0.0f, 0.0f};
  SelectMapPreset(0, 3, 0.0f);
  // With shadows off the directional colours of main and extra are halved in x, y and z: (2, 4, 6)
  // becomes (1, 2, 3), while w stays 0.5.
  settings.shadowsEnabled = 0;
  ApplyMapLighting(in, &blocks);

  EXPECT_EQ(main->LightCount(orgl::eLIGHT_DIRECTIONAL), 1u);
  EXPECT_EQ(main->LightCount(orgl::eLIGHT_HEMISPHERE), 1u);
  EXPECT_FALSE(main->HasAmbient());
  const S_FLOAT_VECTOR4* first = main->Lights(orgl::eLIGHT_DIRECTIONAL);
  // A directional light takes two vectors in the list, its direction and then its colour. The test
  // sets no direction for this record, and it comes out straight down.
  ExpectVector(first[0], 0.0f, -1.0f, 0.0f, 0.0f);
  ExpectVector(first[1], 1.0f, 2.0f, 3.0f, 0.5f);
  const S_FLOAT_VECTOR4* hemisphere = main->Lights(orgl::eLIGHT_HEMISPHERE);
  // The third vector of the hemisphere light is its second colour, which is not halved.
  ExpectVector(hemisphere[2], 0.1f, 0.2f, 0.3f, 0.4f);
  // The record itself keeps the full colour.
  ExpectVector(blocks.mainLight.colour0, 2.0f, 4.0f, 6.0f, 0.5f);

  ExpectVector(extra->Lights(orgl::eLIGHT_DIRECTIONAL)[0], 0.0f, -1.0f, 0.0f, 0.0f);  // turned down
  ExpectVector(extra->Lights(orgl::eLIGHT_DIRECTIONAL)[1], 0.5f, 0.5f, 0.5f, 1.0f);

  EXPECT_EQ(fifth->LightCount(orgl::eLIGHT_DIRECTIONAL), 1u);
  // The test writes no table record for this set, so the 2.3 here and the ambient 0.1 below do not
  // come from values set above.
  ExpectVector(fifth->Lights(orgl::eLIGHT_DIRECTIONAL)[1], 2.3f, 2.3f, 2.3f, 1.0f);
  EXPECT_TRUE(fifth->HasAmbient());
  EXPECT_EQ(fifth->Ambient()[0], 0.1f);

  // With shadows the colour stays; a set without an ambient slot gets none.
  settings.shadowsEnabled = 1;
  // Now bare is filled in place of fifth. It still gets its directional light although the ambient
  // is skipped.
  blocks.lightsE = bare;
  ApplyMapLighting(in, &blocks);
  ExpectVector(main->Lights(orgl::eLIGHT_DIRECTIONAL)[1], 2.0f, 4.0f, 6.0f, 0.5f);
  EXPECT_FALSE(bare->HasAmbient());
  EXPECT_EQ(bare->LightCount(orgl::eLIGHT_DIRECTIONAL), 1u);

  // The sets were created from the local heap, so they have to go before it leaves scope.
  for (orgl::CSceneContext* set : {main, extra, fifth, bare}) set->Destroy();
}

// Linear fog through the weather keyframes of weather 0 (N = 30).
TEST_F(MapEnvironmentTest, LinearFogRangeFollowsTheCameraDistance) {
  SMapAtmosphere& a = Atmosphere(0);
  a.values[SMapAtmosphere::kLinearColour] = 0.25f;
  a.values[SMapAtmosphere::kLinearColourW] = 0.5f;
  SelectMapPreset(0, 0, 0.0f);
  // The distance 130 is (130 - 80) / (180 - 80) = 0.5 of the way between its keyframes, and 774 is
  // (774 - 362) / (1186 - 362) = 0.5 between the next pair tested.
  const struct {
    f32 distance, near, far, density;
  } cases[] = {
      {12.0f, 1.9047621f, 119.71574f, 8.0f},    // below 24: keyframe 0, f = 0
      {130.0f, 20.634922f, 475.93319f, 9.5f},   // halfway between 80 and 180
      {774.0f, 445.0f, 2741.25f, 10.0f},        // halfway between 362 and 1186
      {5000.0f, 2500.0f, 20833.334f, 10.0f},    // beyond the last: keyframe 5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    SetCameraDistance(c.distance);
    // With true as the last argument the range and the density come from the weather keyframes,
    // while the colour is still the preset's.
    ComputeMapFog(in, &blocks.atmosphere, &blocks.fog, true);
    EXPECT_EQ(blocks.fog.mode, orgl::eFOG_LINEAR);
    EXPECT_NEAR(blocks.fog.start, c.near, 1e-3f);
    // The end reaches about 20833, where neighbouring floats are some 0.002 apart, hence the wider
    // tolerance.
    EXPECT_NEAR(blocks.fog.end, c.far, 2e-2f);
    EXPECT_EQ(blocks.fog.colour[0], 0.25f);
    EXPECT_EQ(blocks.fog.colour[3], 0.5f);
    EXPECT_NEAR(blocks.atmosphere.values[SMapAtmosphere::kDensity], c.density, 1e-5f);
  }
}

TEST_F(MapEnvironmentTest, WeatherBlendMixesTheKeyframesAndCapturesTheAtmosphereOnce) {
  Atmosphere(0).values[SMapAtmosphere::kP80] = 0.2f;
  SelectMapPreset(0, 0, 0.0f);
  in.weather = {0, 2, 0.5f};
  SetCameraDistance(774.0f);
  ComputeMapFog(in, &blocks.atmosphere, &blocks.fog, true);
  EXPECT_NEAR(blocks.fog.start, 445.0f, 1e-3f);
  // Weather 0 alone gives an end of 2741.25 and a density of 10 at this distance. Mixed half and
  // half with weather 2, at 4837.5 and 15, that makes 3789.375 and 12.5.
  EXPECT_NEAR(blocks.fog.end, 3789.375f, 1e-2f);
  EXPECT_NEAR(blocks.atmosphere.values[SMapAtmosphere::kDensity], 12.5f, 1e-5f);
  // The keyframe fraction and the weather blend are both one half, so four values weigh a quarter
  // each. Three are the preset's 0.2 and one is 0.68, which makes 0.32.
  EXPECT_NEAR(blocks.atmosphere.values[SMapAtmosphere::kP80], (3 * 0.2f + 0.68f) / 4, 1e-6f);

  // The table is not refilled: a later preset's values are not taken.
  Atmosphere(1).values[SMapAtmosphere::kP80] = 0.9f;
  Atmosphere(1).values[SMapAtmosphere::kLinearNear] = 100.0f;
  SelectMapPreset(0, 1, 0.0f);
  in.weather = {0, 0, 0.0f};
  SetCameraDistance(12.0f);
  ComputeMapFog(in, &blocks.atmosphere, &blocks.fog, true);
  // Preset 1 is current by now, yet the 0.2 captured from preset 0 is still used, and its near
  // value of 100 does not move the fog start either.
  EXPECT_NEAR(blocks.atmosphere.values[SMapAtmosphere::kP80], 0.2f, 1e-6f);
  EXPECT_NEAR(blocks.fog.start, 1.9047621f, 1e-4f);
}

TEST_F(MapEnvironmentTest, FogModesAndTheShadowlessRule) {
  SMapAtmosphere& a = Atmosphere(0);
  a.values[SMapAtmosphere::kLinearNear] = 100.0f;
  a.values[SMapAtmosphere::kLinearFar] = 300.0f;
  a.values[SMapAtmosphere::kLinearColour + 1] = 0.75f;
  a.values[SMapAtmosphere::kLinearColourW] = 0.5f;
  a.values[SMapAtmosphere::kHeightNear] = 40.0f;
  a.values[SMapAtmosphere::kHeightFar] = 20.0f;  // below near: widened
  for (u32 i = 0; i < 4; ++i) a.values[SMapAtmosphere::kHeightColour + i] = 0.1f * (i + 1);
  for (u32 i = 0; i < 4; ++i) a.values[SMapAtmosphere::kHeightParams + i] = 1.0f + i;
  a.values[SMapAtmosphere::kHeight96] = 7.0f;
  a.values[SMapAtmosphere::kDensity] = 8.0f;
  a.values[SMapAtmosphere::kHeight104] = 9.0f;
  SelectMapPreset(0, 0, 0.0f);

  // Fog mode 0: the atmosphere is taken, the fog block kept.
  settings.fogMode = 0;
  blocks.fog.start = -1.0f;
  // With false as the last argument the keyframes stay out of it and the preset's own near and far
  // are taken.
  ComputeMapFog(in, &blocks.atmosphere, &blocks.fog, false);
  EXPECT_EQ(blocks.fog.start, -1.0f);
  EXPECT_EQ(blocks.atmosphere.values[SMapAtmosphere::kLinearFar], 300.0f);

  // Shadows off: the colour's fourth value stretches the range, alpha 1.
  settings.fogMode = 1;
  settings.shadowsEnabled = 0;
  ComputeMapFog(in, &blocks.atmosphere, &blocks.fog, false);
  EXPECT_EQ(blocks.fog.mode, orgl::eFOG_LINEAR);
  EXPECT_EQ(blocks.fog.start, 100.0f);
  // The range 300 - 100 = 200 divided by the fourth value 0.5 is 400, which puts the end at 100 +
  // 400 = 500.
  EXPECT_EQ(blocks.fog.end, 500.0f);
  EXPECT_EQ(blocks.fog.colour[1], 0.75f);
  EXPECT_EQ(blocks.fog.colour[3], 1.0f);
  // ... and without a fourth value the block is kept. Suppressed shadows
  // count as off.
  settings.shadowsEnabled = 1;
  settings.shadowsSuppressed = 1;
  a.values[SMapAtmosphere::kLinearColourW] = 0.0f;
  // A marker no fog setting here would produce, so finding it again proves the block was not
  // written.
  blocks.fog.start = -2.0f;
  ComputeMapFog(in, &blocks.atmosphere, &blocks.fog, false);
  EXPECT_EQ(blocks.fog.start, -2.0f);
  settings.shadowsSuppressed = 0;
  ComputeMapFog(in, &blocks.atmosphere, &blocks.fog, false);
  // With shadows on the fourth value has no part in the range, so a zero there no longer holds the
  // update back.
  EXPECT_EQ(blocks.fog.end, 300.0f);

  // Height fog.
  settings.fogMode = 2;
  ComputeMapFog(in, &blocks.atmosphere, &blocks.fog, false);
  EXPECT_EQ(blocks.fog.mode, orgl::eFOG_SCATTERING);
  EXPECT_EQ(blocks.fog.start, 40.0f);
  // The far value 20 lies below the near value 40, so the end is set 0.1 beyond the start.
  EXPECT_NEAR(blocks.fog.end, 40.1f, 1e-5f);
  EXPECT_EQ(blocks.fog.colour[3], 0.4f);
  EXPECT_EQ(blocks.fog.mie[0], 1.0f);
  // Rayleigh takes the height colour, whose third value is 0.1 * 3, while mie takes the height
  // parameters, which start at 1.
  EXPECT_EQ(blocks.fog.rayleigh[2], 0.3f);
  EXPECT_EQ(blocks.fog.g, 7.0f);
  EXPECT_EQ(blocks.fog.scale, 8.0f);
  EXPECT_EQ(blocks.fog.intensity, 9.0f);
}

TEST_F(MapEnvironmentTest, BlocksAreCopiedClampedAndCrossFaded) {
  for (u32 p : {0u, 1u}) {
    SMapParamRecord& r = table->paramRecords1[p];
    for (u32 i = 0; i < 24; ++i) {
      // Preset 0 holds zeros, so in the quarter fade below a blended value is simply (10 + i) / 4,
      // such as 25 / 4 = 6.25 for index 15.
      r.streamWater.values[i] = p ? 10.0f + i : 0.0f;
      r.calmWater.values[i] = p ? 100.0f + i : 0.0f;
    }
    table->colorBlocks[p].values[0] = p ? 1.5f : 0.5f;
    table->colorBlocks[p].values[1] = p ? -0.2f : 0.5f;
    table->colorBlocks[p].values[2] = p ? 0.8f : 0.4f;
    table->vectorBlocks[p].vectors[2] = p ? S_FLOAT_VECTOR4{4, 4, 4, 4} : S_FLOAT_VECTOR4{0, 0, 0, 0};
    table->shadowParams[p][0] = p ? 0.5f : 0.25f;
    table->sceneColors[p].values[11] = p ? 3.0f : 2.0f;
    table->sceneBlocks[p].values[23] = p ? 5.0f : 4.0f;
  }
  SelectMapPreset(0, 1, 0.0f);
  RefreshMapEnvironment(in, &blocks);
  // The table's 1.5 and -0.2 are clamped to 1 and 0, while 0.8 passes unchanged.
  EXPECT_EQ(blocks.colorBlock.values[0], 1.0f);
  EXPECT_EQ(blocks.colorBlock.values[1], 0.0f);
  EXPECT_EQ(blocks.colorBlock.values[2], 0.8f);
  EXPECT_EQ(blocks.streamWater.values[0], 10.0f);
  EXPECT_EQ(blocks.calmWater.values[23], 123.0f);
  EXPECT_EQ(blocks.shadowParams[0], 0.5f);
  EXPECT_EQ(blocks.sceneColors.values[11], 3.0f);
  EXPECT_EQ(blocks.sceneBlock.values[23], 5.0f);

  // Cross-fade from 0 to 1 at a quarter.
  SelectMapPreset(0, 0, 0.0f);
  SelectMapPreset(0, 1, 4.0f);
  AdvanceMapPresetBlend(1.0f);
  blocks.vectorBlock.vectors[2].w = 9.0f;
  RefreshMapEnvironment(in, &blocks);
  const SMapParamBlock& stream = blocks.streamWater;
  EXPECT_EQ(stream.values[0], 2.5f);         // blended
  EXPECT_EQ(stream.values[15], 6.25f);
  EXPECT_EQ(stream.values[16], 26.0f);       // bytes 64-79: the current record's
  EXPECT_EQ(stream.values[19], 29.0f);
  EXPECT_EQ(stream.values[20], 7.5f);        // blended again
  EXPECT_EQ(stream.values[22], 8.0f);
  EXPECT_EQ(stream.values[23], 0.0f);        // byte 92: the scratch block's
  EXPECT_EQ(blocks.calmWater.values[16], 116.0f);
  // The fade mixes the raw values and clamps afterwards: 0.5 + 0.25 * (1.5 - 0.5) = 0.75, where
  // clamping 1.5 to 1 first would give 0.625.
  EXPECT_EQ(blocks.colorBlock.values[0], 0.75f);
  EXPECT_EQ(blocks.colorBlock.values[1], 0.325f);
  ExpectVector(blocks.vectorBlock.vectors[2], 1.0f, 1.0f, 1.0f, 9.0f);  // w kept
  EXPECT_EQ(blocks.shadowParams[0], 0.5f);       // never cross-faded
  EXPECT_EQ(blocks.sceneColors.values[11], 3.0f);
}

}  // namespace
