/*
 * Drives the two updates over hand-made grids and checks what they ask of a recording effect
 * system. The fixture owns grid, levels, effects and the object under test; Build fills the first
 * two and makes the sites, and Run then steps the updates far enough for one pass of each.
 * Positions and counts are checked against ranges wherever random rolls decide the outcome.
 */
#include "game/render/warmap/map_ambient_effects.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/render/warmap/map_renderer_test_support.h"

namespace map_ambient_effects_test {
namespace {

// A grid of bx x bz blocks of 32 x 32 samples 2.5 apart (80 units a block),
// without terrain (every height 0), each block rising by `rise`.
CMapBlockGrid FlatGrid(u32 bx, u32 bz, f32 rise) {
  // Filled by hand because Initialize refuses a grid without loaded terrain. BlocksX() and
  // BlocksZ() follow from the sample counts, so these must stay multiples of 32.
  CMapBlockGrid grid;
  grid.spacingX = grid.spacingZ = 2.5f;
  grid.blockSamplesX = grid.blockSamplesZ = 32;
  grid.samplesX = bx * 32;
  grid.samplesZ = bz * 32;
  grid.blocks.resize(bx * bz);
  for (SMapBlockBounds& b : grid.blocks) b.maxHeight = rise;
  return grid;
}

orgl::S_CAMERA LookingAt(f32 x, f32 z) {
  orgl::S_CAMERA camera{};
  // 50 up and 50 back puts the eye about 70.7 from the target, well past the default drift radius
  // of 20.
  camera.eye = {x, 50.0f, z - 50.0f, 1.0f};
  camera.target = {x, 0.0f, z, 1.0f};
  return camera;
}

class MapAmbientEffectsTest : public ::testing::Test {
 protected:
  // One run of both updates: the interval's frames counted, then the run.
  void Run(const orgl::S_CAMERA& camera) {
    // `<=` gives interval + 1 calls: the first 60 count and the last one runs.
    for (u32 i = 0; i <= ambient.Tuning().interval; ++i) ambient.Update(camera, grid, levels, &effects);
  }
  void Build(CMapBlockGrid g) {
    grid = std::move(g);
    // Any level but 7 counts as loaded, so 0 leaves every block open to effects.
    levels.assign(grid.blocks.size(), 0);
    ambient.BuildSites(grid);
  }
  // Counts from the handles themselves, which gives a figure to hold against GetActiveCount().
  u32 Live() const {
    u32 n = 0;
    for (const SMapAmbientSite& s : ambient.Sites()) n += s.instance.IsLive();
    return n;
  }

  CMapBlockGrid grid;
  std::vector<u8> levels;
  test::CPlacingMapEffects effects;
  CMapAmbientEffects ambient;
};

TEST_F(MapAmbientEffectsTest, OnlyBlocksRisingMoreThanTenUnitsAreSites) {
  // Exactly at the limit, which the strict comparison leaves out.
  Build(FlatGrid(3, 2, 10.0f));
  EXPECT_TRUE(ambient.Sites().empty());
  for (u32 i = 0; i < 5; ++i) Run(LookingAt(120.0f, 80.0f));
  EXPECT_EQ(effects.Count("Place 13"), 0u);
  EXPECT_EQ(ambient.GetActiveCount(), 0u);

  CMapBlockGrid g = FlatGrid(3, 2, 0.0f);
  g.Block(2, 0).maxHeight = 10.5f;
  g.Block(1, 1).maxHeight = 30.0f;
  Build(std::move(g));
  ASSERT_EQ(ambient.Sites().size(), 2u);  // row by row
  EXPECT_EQ(ambient.Sites()[0].x, 2);
  EXPECT_EQ(ambient.Sites()[1].z, 1);
}

TEST_F(MapAmbientEffectsTest, AtMostTwentyFourSiteInstancesAndNothingBeforeTheInterval) {
  // 6 x 5 hilly blocks, every centre within 400 of the target.
  Build(FlatGrid(6, 5, 20.0f));
  // The farthest centres are 200 across and 160 down from the target, about 256 away, so reach
  // excludes none of the 30 and only the cap of 24 does.
  ASSERT_EQ(ambient.Sites().size(), 30u);
  const orgl::S_CAMERA camera = LookingAt(240.0f, 200.0f);
  for (u32 i = 0; i < ambient.Tuning().interval; ++i) ambient.Update(camera, grid, levels, &effects);
  EXPECT_TRUE(effects.calls.empty());
  ambient.Update(camera, grid, levels, &effects);
  EXPECT_EQ(effects.Count("Place 13 0"), 24u);
  EXPECT_EQ(ambient.GetActiveCount(), 24u);
  EXPECT_EQ(Live(), 24u);
  for (const SMapAmbientSite& s : ambient.Sites()) {
    if (!s.instance.instance) continue;
    const CMapEffectInstance& e = *s.instance.instance;
    EXPECT_EQ(e.userData, ambient.Owner());
    // Inside its block, 2-5 above the ground.
    EXPECT_GE(e.transform.m[3][0], s.x * 80.0f);
    EXPECT_LE(e.transform.m[3][0], (s.x + 1) * 80.0f);
    EXPECT_GE(e.transform.m[3][1], 2.0f);
    EXPECT_LE(e.transform.m[3][1], 5.0f);
  }
  // Later runs also roll for removal, so the count may dip below 24 and fill up again; handles and
  // counter must agree throughout.
  for (u32 i = 0; i < 10; ++i) {
    Run(camera);
    EXPECT_LE(ambient.GetActiveCount(), 24u);
    EXPECT_EQ(Live(), ambient.GetActiveCount());
  }
}

TEST_F(MapAmbientEffectsTest, AnUnloadedOrFarBlockLosesItsInstanceAtTheNextSiteUpdate) {
  Build(FlatGrid(2, 1, 20.0f));
  // The target lies on the border of the two blocks, 40 from either centre.
  const orgl::S_CAMERA camera = LookingAt(80.0f, 40.0f);
  Run(camera);
  ASSERT_EQ(Live(), 2u);
  // Kept aside because the site's own handle is cleared when the instance is stopped.
  const CMapEffectInstance* first = ambient.Sites()[0].instance.instance;
  levels[0] = 7;  // block (0, 0) released by the level pass
  Run(camera);
  EXPECT_EQ(ambient.Sites()[0].instance.instance, nullptr);
  EXPECT_EQ(effects.Count("Stop 13 1"), 1u);
  EXPECT_EQ(first->kind, 13);  // fading: the effect system retires it
  EXPECT_LE(ambient.GetActiveCount(), 1u);

  // Both centres are now more than 1800 away on each axis, far beyond the reach of 400.
  Run(LookingAt(2000.0f, 2000.0f));
  EXPECT_EQ(Live(), 0u);
  EXPECT_EQ(ambient.GetActiveCount(), 0u);
}

TEST_F(MapAmbientEffectsTest, TheDriftEffectStaysWithinItsRadiusOfTheTarget) {
  // No block rises, so there are no sites and the last instance placed is the drift effect.
  Build(FlatGrid(4, 4, 0.0f));
  orgl::S_CAMERA camera = LookingAt(160.0f, 160.0f);
  camera.eye = {160.0f, 8.0f, 154.0f, 1.0f};  // 10 from the target: the radius
  // Drift has a 10 percent chance per run, so the test repeats until one lands, with a bound that
  // ends the loop if none does.
  u32 runs = 0;
  while (effects.Count("Place 1 0") == 0 && runs++ < 1000) Run(camera);
  ASSERT_EQ(effects.Count("Place 1 0"), 1u);
  const CMapEffectInstance& e = effects.instances.back();
  const f32 dx = e.transform.m[3][0] - 160.0f, dz = e.transform.m[3][2] - 160.0f;
  // The small margin absorbs float rounding at the rim of the circle.
  EXPECT_LE(dx * dx + dz * dz, 10.0f * 10.0f + 1e-3f);
  EXPECT_GE(e.transform.m[3][1], 1.0f);
  EXPECT_LE(e.transform.m[3][1], 2.0f);
  // Scaled by 2 (the rotation keeps the row lengths).
  const f32 row = e.transform.m[0][0] * e.transform.m[0][0] + e.transform.m[0][2] * e.transform.m[0][2];
  EXPECT_NEAR(row, 4.0f, 1e-4f);
}

}  // namespace
}  // namespace map_ambient_effects_test
