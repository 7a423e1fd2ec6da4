#include "game/hud/map/map_units.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/hud/map/battle_sub_hud.h"
#include "game/hud/map/map_draw.h"
#include "game/hud/map/map_test_support.h"

namespace {

using talv::testing::BattleMapTest;
using talv::testing::S_CAPTURED_QUAD;

class MapUnits : public BattleMapTest {
 protected:
  template <class F>
  std::vector<S_CAPTURED_QUAD> Drawn(F&& draw) {
    NewFrame();
    return Capture(draw);
  }
};

TEST_F(MapUnits, TheFirstMatchingRuleWinsAndOnlyUnblinkingStateTwoTroopsBob) {
  CBattleSubHud* map = Make();
  data.sight.sensingRange = 10;
  data.sight.sensingExtension = 10;
  hud.missionPanel.listMask = 1;
  // Officers 0-3 as fillers, officer 4 the one tested (phase 4 mod 3 = 1).
  for (u32 k = 0; k < 4; ++k) data.AddOfficer(0, 0.0f, 0.0f, eOS_IN_USE | eOS_HIDDEN);
  COfficer& o = data.AddOfficer(0, 20000.0f, 20000.0f);
  o.tagBits = 1;  // target-marked...
  o.state |= eOS_SENSING;  // ...and the sensing unit
  map->bobSize[0] = 31.0f;
  map->bobSize[1] = 37.0f;
  map->bobSize[2] = 41.0f;
  auto quads = Drawn([&] { map->DrawUnitMarkers(); });
  // The sensing circle, then the marker: sprite 50 far from the player's
  // force, no size index.
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_NEAR(quads[1].Width(), map->unitIconSize, 0.01f);

  // Not sensing: a target-marked own troop, highlighted; in state 2 it bobs
  // with phase 1.
  o.state &= ~eOS_SENSING;
  data.troopState[o.firstTroop] = 2;
  quads = Drawn([&] { map->DrawUnitMarkers(); });
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_NEAR(quads[0].Width(), 37.0f, 0.01f);

  // A blinking stage-point holder never bobs.
  hud.missionPanel.listMask = 0;
  o.stagePoint = 3;
  data.pointStates[3] = 2;
  data.troopSecond[o.firstTroop] = 1;
  quads = Drawn([&] { map->DrawUnitMarkers(); });
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_NEAR(quads[0].Width(), map->unitIconSize, 0.01f);
}

TEST_F(MapUnits, AFullLanePairDropsQuadsAndExecuteDrawsTheLanesInOrderWithOneBind) {
  (void)Make();
  NewFrame();
  CUnitMarkerBatch* batch = Draw2DNew<CUnitMarkerBatch>();
  batch->quads[33].sprite = 77;  // the neighbours of the pair 1-2 (slots 34-97)
  batch->quads[98].sprite = 77;
  u32 taken = 0;
  for (u32 n = 0; n < 40; ++n) taken += batch->AddQuad(1, 0, 0, 1, 1, 5, 0.0f);
  for (u32 n = 0; n < 30; ++n) taken += batch->AddQuad(2, 0, 0, 1, 1, 6, 0.0f);
  EXPECT_EQ(taken, 64u);
  EXPECT_EQ(batch->laneCount[1] + batch->laneCount[2], 64);
  EXPECT_EQ(batch->quads[33].sprite, 77u);
  EXPECT_EQ(batch->quads[98].sprite, 77u);
  EXPECT_FALSE(batch->AddQuad(8, 0, 0, 1, 1, 5, 0.0f));

  // One quad a lane, its left edge naming the lane: drawn 0, 1, 3, 2, 4, 6, 7, 5.
  CUnitMarkerBatch* ordered = Draw2DNew<CUnitMarkerBatch>();
  const SUiSpriteRecord* base = MapSymbol(0);
  ASSERT_NE(base, nullptr);
  ordered->texture = base->texture;
  for (u32 lane = 0; lane < CUnitMarkerBatch::kLanes; ++lane) {
    const f32 x = 100.0f * static_cast<f32>(lane + 1);
    ASSERT_TRUE(ordered->AddQuad(lane, x, 10.0f, x + 20.0f, 30.0f, 5, 0.0f));
  }
  NewFrame();
  BeginCapture();
  Draw2DAddToLayer(ordered, 6);
  Draw2DFlushLayers(device);
  const auto draws = EndCapture();
  ASSERT_EQ(draws.size(), 1u);  // one texture, bound once
  const auto& quads = draws[0].quads;
  ASSERT_EQ(quads.size(), 8u);
  const u32 order[8] = {0, 1, 3, 2, 4, 6, 7, 5};
  for (u32 k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(quads[k].Left(), 100.0f * static_cast<f32>(order[k] + 1)) << k;
}

TEST_F(MapUnits, TheZoomedMapCullsMarkersBeyondTheFrameAndDrawsSpawnedTroopsByMember) {
  CBattleSubHud* map = Make();
  data.SetForce(0, 30000.0f, 30000.0f);
  map->Update(0.0f);
  map->zoomPreference[0] = 1;
  map->SelectMapMode();
  ASSERT_EQ(map->mode, CBattleSubHud::kModeZoomed);
  // Zoomed scale: mapScale x zoom x 4 px a unit; the cull radius zoom x 225 + 10.
  const f32 s = map->Scale();
  const f32 radius = map->zoom * 225.0f + 10.0f;
  COfficer& in = data.AddOfficer(1, 30000.0f + (radius - 1.0f) / s, 30000.0f);
  COfficer& out = data.AddOfficer(1, 30000.0f + (radius + 1.0f) / s, 30000.0f);
  (void)in;
  (void)out;
  EXPECT_EQ(Drawn([&] { map->DrawZoomedUnitMarkers(); }).size(), 1u);
  // A spawned troop: one marker a member with a character, members flagged
  // 20 left out.
  CTroop* t = in.firstTroop;
  t->flags |= eTF_SPAWNED;
  t->liveX = t->liveZ = 30000.0f;
  SHudTroopMember a, b, c;
  a.hasCharacter = b.hasCharacter = true;
  a.x = b.x = c.x = 30000.0f;
  a.z = b.z = c.z = 30000.0f;
  c.flags = u64{1} << 20;
  data.members[t] = {a, b, c};
  EXPECT_EQ(Drawn([&] { map->DrawZoomedUnitMarkers(); }).size(), 2u);
}

TEST_F(MapUnits, TheBlinkCycleShowsEachSpriteForTenFrames) {
  CBattleSubHud* map = Make();
  const struct {
    f32 frames;
    u32 sprite;
  } cases[] = {{0, 25}, {9.9f, 25}, {10.1f, 26}, {25, 27}, {55, 30}, {60.5f, 25}, {75, 26}};
  for (const auto& c : cases) {
    map->blinkClock = c.frames / 60.0f;
    EXPECT_EQ(map->GetBlinkSprite(), c.sprite) << c.frames;
  }
  EXPECT_EQ(GetOfficerKindIcon(1), 31);
  EXPECT_EQ(GetOfficerKindIcon(15), 45);
  EXPECT_EQ(GetOfficerKindIcon(6), -1);
  u32 flag = 9;
  data.personStates[5] = 2;
  EXPECT_EQ(GetOfficerPortraitIcon(5, &flag), -1);
  EXPECT_EQ(flag, 0u);
  data.personFlags[5] = 0x20;
  EXPECT_EQ(GetOfficerPortraitIcon(5, &flag), 46);
  data.personStates[5] = 3;
  data.personFlags[5] = 1;
  EXPECT_EQ(GetOfficerPortraitIcon(5, &flag), 43);
  EXPECT_EQ(flag, 1u);
}

}  // namespace
