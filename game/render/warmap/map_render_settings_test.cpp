/*
 * Checks the life of the global settings record and the values it holds after Create, SetDefaults
 * and ApplyMapMode. Each test starts without a record, and TearDown destroys what the test made
 * and checks that the heap is empty again.
 */
#include "game/render/warmap/map_render_settings.h"

#include <gtest/gtest.h>

#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_block_grid.h"

namespace {

struct MapRenderSettingsTest : ::testing::Test {
  // Runs while env still exists, so the record can go back to the heap it came from.
  void TearDown() override {
    CMapRenderSettings::Destroy();
    EXPECT_EQ(g_pMapRenderSettings, nullptr);
    EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 0u);
  }
  CGameDataTestEnvironment env;
};

TEST_F(MapRenderSettingsTest, CreateTakesTheDefaultsWithShadowsOn) {
  ASSERT_TRUE(CMapRenderSettings::Create());
  const CMapRenderSettings& s = *g_pMapRenderSettings;
  EXPECT_EQ(s.allocator, &env.mainHeap);
  EXPECT_EQ(s.shadowsEnabled, 1u);
  EXPECT_EQ(s.fogMode, 1u);
  EXPECT_EQ(s.sceneShadows, 1u);
  EXPECT_EQ(s.lineShadows, 1u);
  EXPECT_EQ(s.effectFlag, 1u);
  EXPECT_EQ(s.nearClip, 30.0f);
  EXPECT_EQ(s.farClip, 3500.0f);
  EXPECT_EQ(s.value108, 0u);
  EXPECT_EQ(s.count116, 0u);
  EXPECT_EQ(s.shadowsSuppressed, 0u);
  EXPECT_EQ(s.frameDraw, 0u);
  EXPECT_TRUE(s.ShadowsOn());
}

TEST_F(MapRenderSettingsTest, CreatingTheRecordSetsTheMapGridConstants) {
  // Values Create would not set, so that a change shows the grid constants were written.
  g_mapGrid0SamplesX = 64;
  g_mapGrid0SamplesZ = 32;
  ASSERT_TRUE(CMapRenderSettings::Create());
  EXPECT_EQ(g_mapGrid0SamplesX, 1536u);
  EXPECT_EQ(g_mapGrid0SamplesZ, 768u);
  // The second Create returns at its first test, before the constants are set, and this value
  // stays.
  g_mapGrid0SamplesX = 64;
  ASSERT_TRUE(CMapRenderSettings::Create());
  EXPECT_EQ(g_mapGrid0SamplesX, 64u) << "an existing record changes nothing";
  // The global outlives the fixture, so it is put back for the tests that follow.
  g_mapGrid0SamplesX = kMapGridCellsX;
}

TEST_F(MapRenderSettingsTest, MapModeOverridesItsColumnAndKeepsTheRest) {
  ASSERT_TRUE(CMapRenderSettings::Create());
  CMapRenderSettings& s = *g_pMapRenderSettings;
  s.ApplyMapMode();
  EXPECT_EQ(s.shadowsEnabled, 1u);  // no war-map value
  EXPECT_EQ(s.fogMode, 2u);
  EXPECT_EQ(s.nearClip, 3.0f);
  EXPECT_EQ(s.farClip, 6000.0f);
  EXPECT_EQ(s.count116, 12u);
  EXPECT_EQ(s.frameDraw, 1u);
  // Defaults hold shadows off: only Create turns them on.
  s.SetDefaults();
  EXPECT_EQ(s.shadowsEnabled, 0u);
  EXPECT_EQ(s.fogMode, 1u);
  EXPECT_EQ(s.frameDraw, 0u);
}

TEST_F(MapRenderSettingsTest, CreateTwiceKeepsTheFirstRecordAndItsValues) {
  ASSERT_TRUE(CMapRenderSettings::Create());
  CMapRenderSettings* first = g_pMapRenderSettings;
  first->ApplyMapMode();
  // Both this and the map mode must outlast the second Create, which would otherwise reset them to
  // defaults.
  first->shadowsSuppressed = 1;
  ASSERT_TRUE(CMapRenderSettings::Create());
  EXPECT_EQ(g_pMapRenderSettings, first);
  EXPECT_EQ(first->fogMode, 2u);
  EXPECT_FALSE(first->ShadowsOn());  // suppressed although enabled
  // One block in use shows that the second call allocated nothing.
  EXPECT_EQ(env.mainHeap.CountUsedBlocks(), 1u);
}

TEST_F(MapRenderSettingsTest, CreateWithoutMemoryLeavesNoRecord) {
  // The heap exists but gives no block, so this takes the failure path after the heap test.
  env.mainHeap.SetFailAllocations(true);
  EXPECT_FALSE(CMapRenderSettings::Create());
  EXPECT_EQ(g_pMapRenderSettings, nullptr);
  CMapRenderSettings::Destroy();  // absent: nothing
}

}  // namespace
