#include "game/render/warmap/map_effect_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_render_settings.h"

namespace {

std::vector<u8> PlacementFile(i32 count, const std::vector<u32>& types) {
  std::vector<u8> file(kMapPlacementHeader + types.size() * kMapPlacementRecord, 0);
  std::memcpy(file.data(), "SEFF", 4);
  std::memcpy(file.data() + 16, &count, 4);
  for (size_t i = 0; i < types.size(); ++i) {
    u8* r = file.data() + kMapPlacementHeader + i * kMapPlacementRecord;
    const f32 values[7] = {static_cast<f32>(i), 2.0f, 3.0f, 0.0f, 0.0f, 1.0f, 9.0f};
    std::memcpy(r, &types[i], 4);
    std::memcpy(r + 4, values, sizeof values);
  }
  return file;
}

class MapEffectSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CMapRenderSettings::Create());
    g_pMapRenderSettings->effectFlag = 1;
    mainAfterSettings = env.mainHeap.GetUsedSize();
    ASSERT_EQ(effects.Initialize(), 0);
  }
  void TearDown() override {
    effects.Terminate();
    EXPECT_EQ(env.mainHeap.GetUsedSize(), mainAfterSettings);
    CMapRenderSettings::Destroy();
  }
  u32 CountKind(i32 kind) {
    u32 n = 0;
    for (u32 i = 0; i < kMapEffectInstances; ++i) n += effects.GetInstance(i)->kind == kind;
    for (u32 i = 0; i < kMapPersistentInstances; ++i) n += effects.GetPersistent(i)->kind == kind;
    return n;
  }

  CGameDataTestEnvironment env;
  u64 mainAfterSettings = 0;
  CMapEffectSystem effects;
};

TEST(MapEffectTables, KindsAndPlacementTypes) {
  EXPECT_EQ(kMapEffectKindTable[8].priority, 0);
  EXPECT_EQ(kMapEffectKindTable[17].dataId, 16003u);
  EXPECT_EQ(kMapEffectKindTable[17].shared, 1u);
  EXPECT_EQ(MapPlacementKind(6), 6);
  EXPECT_EQ(MapPlacementKind(3), 9);
  EXPECT_EQ(MapPlacementKind(7), kMapEffectNone);
  for (i32 k : {7, 12, 15, 16, 17, 18, 19, 20}) EXPECT_FALSE(IsMapEffectSuppressed(k)) << k;
  for (i32 k : {0, 6, 8, 11, 13, 14}) EXPECT_TRUE(IsMapEffectSuppressed(k)) << k;
}

TEST_F(MapEffectSystemTest, TheGeneralPoolHoldsFiveHundredAndTwelveAndHandsSlotsBack) {
  const MapVec at{1.0f, 2.0f, 3.0f, 1.0f};
  EXPECT_EQ(effects.SpawnAt(21, at, 1.0f, 1, 0), nullptr);  // no such kind
  std::vector<CMapEffectInstance*> held;
  for (u32 i = 0; i < kMapEffectInstances; ++i) {
    CMapEffectInstance* e = effects.SpawnAt(3, at, 1.0f, 1, 0);
    ASSERT_NE(e, nullptr) << i;
    held.push_back(e);
  }
  EXPECT_EQ(held[1], effects.GetInstance(1));
  EXPECT_EQ(held[0]->reusable, 0u);
  EXPECT_FLOAT_EQ(held[0]->transform.m[3][2], 3.0f);
  EXPECT_EQ(effects.SpawnAt(3, at, 1.0f, 1, 0), nullptr);  // the 513th
  // Stop keeps the slot with its holder; Kill with release hands it back.
  effects.Stop(held[7], false);
  EXPECT_EQ(held[7]->active, 0u);
  EXPECT_EQ(effects.SpawnAt(3, at, 1.0f, 1, 0), nullptr);
  effects.Kill(held[7], true);
  EXPECT_EQ(held[7]->kind, kMapEffectNone);
  EXPECT_EQ(effects.SpawnAt(3, at, 1.0f, 1, 0), held[7]);
  // Without user data nothing is returned, but the effect is placed.
  effects.Kill(held[9], true);
  EXPECT_EQ(effects.SpawnAt(4, at, 1.0f, 0, 0), nullptr);
  EXPECT_EQ(held[9]->kind, 4);
}

TEST_F(MapEffectSystemTest, AFullPersistentPoolReusesTheLastSlotOfEqualOrHigherPriority) {
  const MapVec at{0.0f, 0.0f, 0.0f, 1.0f};
  // Kind 8 (priority 0) fills every persistent slot.
  for (u32 i = 0; i < kMapPersistentInstances; ++i) ASSERT_NE(effects.SpawnAt(8, at, 1.0f, 1, 2), nullptr);
  EXPECT_EQ(effects.SpawnAt(0, at, 1.0f, 1, 2), nullptr);  // priority 2 finds none of at least 2
  EXPECT_EQ(CountKind(8), kMapPersistentInstances);
  // Another kind-8 reuses the last slot scanned: the scan runs from the
  // cursor (1, after the refusal) round to slot 0.
  CMapEffectInstance* reused = effects.SpawnAt(8, at, 1.0f, 7, 2);
  ASSERT_NE(reused, nullptr);
  EXPECT_EQ(reused, effects.GetPersistent(0));
  EXPECT_EQ(reused->userData, 7u);
  EXPECT_EQ(reused->reusable, 1u);
}

TEST_F(MapEffectSystemTest, SuppressedKindsKeepTheirSlotWhileEffectsAreOff) {
  g_pMapRenderSettings->effectFlag = 0;
  CMapEffectInstance* e = effects.SpawnAt(3, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 1, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, kMapEffectNone);  // returned, not set up
  CMapEffectInstance* next = effects.SpawnAt(3, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 1, 0);
  EXPECT_EQ(next, effects.GetInstance(1));  // the cursor moved on
  EXPECT_NE(effects.SpawnAt(12, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 1, 0), nullptr);
  EXPECT_EQ(CountKind(12), 1u);
}

TEST_F(MapEffectSystemTest, PlacementFilesPlaceEachRecordInGroupZero) {
  EXPECT_EQ(effects.LoadPlacements(PlacementFile(2, {0, 6}).data(), PlacementFile(2, {0, 6}).size()), 1);
  EXPECT_EQ(effects.GetInstance(0)->kind, 3);
  EXPECT_EQ(effects.GetInstance(1)->kind, 6);
  EXPECT_FLOAT_EQ(effects.GetInstance(1)->transform.m[3][0], 1.0f);
  EXPECT_EQ(effects.GetInstance(1)->userData, reinterpret_cast<u64>(&effects));

  std::vector<u8> wrong = PlacementFile(1, {0});
  wrong[0] = 'X';
  EXPECT_EQ(effects.LoadPlacements(wrong.data(), wrong.size()), 0);
  const std::vector<u8> cut = PlacementFile(3, {1, 1});  // three promised, two there
  EXPECT_EQ(effects.LoadPlacements(cut.data(), cut.size()), 0);
  EXPECT_EQ(CountKind(4), 2u);
  const std::vector<u8> unknown = PlacementFile(2, {9, 0});  // no effect: stops at once
  EXPECT_EQ(effects.LoadPlacements(unknown.data(), unknown.size()), 0);
  EXPECT_EQ(CountKind(3), 1u);
  const std::vector<u8> none = PlacementFile(-4, {});
  EXPECT_EQ(effects.LoadPlacements(none.data(), none.size()), 1);
  // More than 502 records: 502 are read.
  CMapEffectSystem fresh;
  ASSERT_EQ(fresh.Initialize(), 0);
  const std::vector<u8> many = PlacementFile(600, std::vector<u32>(600, 2));
  EXPECT_EQ(fresh.LoadPlacements(many.data(), many.size()), 1);
  u32 placed = 0;
  for (u32 i = 0; i < kMapEffectInstances; ++i) placed += fresh.GetInstance(i)->kind == 5;
  EXPECT_EQ(placed, kMapPlacementMax);
}

TEST_F(MapEffectSystemTest, UpdateJudgesVisibilityAndRetiresInactiveReusableInstances) {
  orgl::CCamera camera;
  camera.SetupAndUpdate({0.0f, 0.0f, -10.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 0.0f, 1.0f,
                        1.0f, 1000.0f, 1.0f, 1.0f);
  CMapEffectInstance* seen = effects.SpawnAt(3, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 1, 0);
  CMapEffectInstance* behind = effects.SpawnAt(3, {0.0f, 0.0f, -50.0f, 1.0f}, 1.0f, 1, 0);
  CMapEffectInstance* group5 = effects.SpawnAt(3, {0.0f, 0.0f, -50.0f, 1.0f}, 1.0f, 1, 5);
  CMapEffectInstance* otherGroup = effects.SpawnAt(3, {0.0f, 0.0f, -50.0f, 1.0f}, 1.0f, 1, 1);
  effects.Update(0, camera, 1.0f / 60.0f, 9);  // groups 0 and 3
  EXPECT_EQ(seen->active, 1u);
  EXPECT_EQ(behind->active, 0u);
  EXPECT_EQ(behind->kind, 3);  // a general instance stays with its holder
  EXPECT_EQ(group5->active, 1u);
  EXPECT_EQ(otherGroup->active, 1u);  // group 1 not updated
  effects.Update(0, camera, 1.0f / 60.0f, 1u << 5 | 1u << 1);
  EXPECT_EQ(group5->active, 1u);
  EXPECT_EQ(otherGroup->active, 0u);
  // Effects off: a suppressed kind is left alone without a container.
  g_pMapRenderSettings->effectFlag = 0;
  seen->active = 0;
  effects.Update(1, camera, 1.0f / 60.0f, 1);
  EXPECT_EQ(seen->kind, 3);
}

TEST_F(MapEffectSystemTest, TerminateGivesTheHeapBackAndASecondSetUpStartsClean) {
  ASSERT_NE(effects.SpawnAt(0, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 1, 0), nullptr);
  effects.Terminate();
  EXPECT_FALSE(effects.IsReady());
  EXPECT_EQ(effects.GetInstance(0), nullptr);
  ASSERT_EQ(effects.Initialize(), 0);
  EXPECT_EQ(CountKind(0), 0u);
  // Without the main heap's room the set-up fails and keeps nothing.
  effects.Terminate();
  env.mainHeap.SetFailAllocations(true);
  EXPECT_EQ(effects.Initialize(), kMapRenderFailure);
  EXPECT_FALSE(effects.IsReady());
  env.mainHeap.SetFailAllocations(false);
}

}  // namespace
