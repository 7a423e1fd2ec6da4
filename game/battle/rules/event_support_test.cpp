// The event support routines over a real stage map: stage point states and
// their guards, cell-marker classes and the area-map conversions.
#include "game/battle/rules/event_support.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/state/officer_record.h"
#include "game/stage/area_map.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/area_map_file.h"
#include "tools/fixtures/battle_stage.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

// Installs the battle managers on the main heap for each test and removes them before the base
// fixture is torn down. The officer table belongs to that setup, so it may be used only after the
// install has succeeded. Game mode 1 is the default here; the area map test changes it.
class EventSupport : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    ASSERT_TRUE(::test::InstallBattleManagers(&env.mainHeap));
    g_BattleGlobals.gameMode = 1;
    // The guard lookup treats slot numbers at or past this count as empty. Ten covers officers 2
    // to 6, which the tests post as guards; a smaller count would make their points look
    // unguarded.
    g_pOfficerTable->SetCount(10);
  }
  void TearDown() override {
    ::test::RemoveBattleManagers();
    RulesTest::TearDown();
  }
};

TEST_F(EventSupport, SmallPointStatesOpenTheirGuardsOnlyWhenNoneHolds) {
  talv::fixtures::BattleStage stage;
  stage.width = stage.height = 8;
  for (u8 n = 0; n < 3; ++n) stage.strongholds.push_back({n, n, false, 1, true});
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage), talv::fixtures::BuildBattleStageData(stage));
  map.SetUp();
  struct Guard {
    u32 point, slot, officer;
    u64 state;
  };
  // At point 1 the holder sits in the second slot, behind a guard who does not hold. The point
  // therefore keeps its guards only if all links are checked, not just the first.
  const Guard guards[] = {
      {0, 0, 2, eOS_IN_USE}, {0, 1, 3, eOS_IN_USE},                   // point 0: nobody holds it
      {1, 0, 4, eOS_IN_USE}, {1, 1, 5, eOS_IN_USE | eOS_STRONGHOLD},  // point 1: officer 5 holds it
      {2, 0, 6, eOS_IN_USE},
  };
  for (const Guard& g : guards) {
    g_pOfficerTable->Get(g.officer)->state = g.state;
    map->SetGateLink(g.point, g.slot, static_cast<u8>(g.officer));
  }
  struct Case {
    const char* what;
    u32 point, state;
    // Bit 0 is closed and bit 1 guarded: 3 is closed with guards, 2 is open with guards, and 0 is
    // open and left empty.
    u8 flags;            // the gate's closed and guarded bits afterwards
    u8 firstSlot;        // its first guard slot afterwards
    bool guardRetreats;  // that guard retreats
  };
  // The rows share one map, so their order counts. Point 0 is closed first and must keep officers
  // 2 and 3, because the last row needs them there to see them retreat.
  const Case cases[] = {
      {"closing keeps the guards", 0, 1, 3, 2, false},
      {"a held point opens and keeps its guards", 1, 0, 2, 4, false},
      {"an unheld point opens and its guards retreat", 0, 0, 0, kStageGateSlotEmpty, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Read before the call, since opening an unheld point empties the slot and the officer could
    // no longer be found through it.
    const u8 guard = map->GetGate(c.point)->links[0];
    SetSmallPointState(c.point, c.state);
    EXPECT_EQ(map->GetGate(c.point)->flags & 3, c.flags);
    EXPECT_EQ(map->GetGate(c.point)->links[0], c.firstSlot);
    EXPECT_EQ(g_pOfficerTable->Get(guard)->Has(eOS_RETREATING), c.guardRetreats);
  }
  // The table checks only the first guard, so the second guard of point 0 and his slot are checked
  // here.
  EXPECT_TRUE(g_pOfficerTable->Get(3)->Has(eOS_RETREATING));
  EXPECT_EQ(map->GetGate(0)->links[1], kStageGateSlotEmpty);
  // Points past the map's gates change nothing.
  SetSmallPointState(200, 0);
  EXPECT_EQ(map->GetGate(2)->links[0], 6);
}

TEST_F(EventSupport, LargePointsSetEachListedSmallPoint) {
  talv::fixtures::BattleStage stage;
  stage.width = stage.height = 8;
  for (u8 n = 0; n < 3; ++n) stage.strongholds.push_back({n, n, false, 1, true});
  talv::fixtures::BattleData battle = talv::fixtures::BuildBattleStageData(stage);
  talv::fixtures::BattlePointRecord large;
  // The large point lists gates 2 and 0 and leaves out gate 1, so a routine that walked the gates
  // in order instead of reading the links would be caught by the gate 1 check.
  large.links[0] = 2;
  large.links[1] = 0;
  battle.points = {large};
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage), battle);
  map.SetUp();
  ASSERT_TRUE(map->IsPointValid(0));
  SetLargePointState(0, 0);
  EXPECT_EQ(map->GetGate(0)->flags & 1, 0);
  EXPECT_EQ(map->GetGate(2)->flags & 1, 0);
  EXPECT_EQ(map->GetGate(1)->flags & 1, 1) << "not listed";
  SetLargePointState(0, 1);
  EXPECT_EQ(map->GetGate(2)->flags & 1, 1);
}

TEST_F(EventSupport, CellMarkerClasses) {
  using talv::fixtures::BattlePointRecord;
  BattlePointRecord level1, level2, guarded;
  level1.type = 1;
  level1.cells = {{1, 1}};
  level2.type = 2;
  level2.cells = {{3, 3}};
  guarded.type = 2;
  // An officer on the point is what sets the marker's flag. The point has the same type 2 as
  // level2, so the 0 expected at (2, 3) can come only from the flag.
  guarded.officers[0] = 4;
  guarded.cells = {{2, 3}};
  talv::fixtures::BattleData battle;
  battle.points = {level1, level2, guarded};
  ::test::StageMapFixture map(talv::fixtures::OpenRouteGrid(8, 8), battle);
  map.SetUp();
  u32 flag = 0;
  // Makes sure the raw marker at (1, 1) really is 1. Otherwise the strict row could give its 0
  // simply because the cell has no marker.
  ASSERT_EQ(map->GetMapCellMarker(1, 1, 1, &flag), 1u);
  struct Case {
    u32 x, y;
    bool strict;
    u32 expected;
  };
  // Strict turns owner 1 into 0 but leaves owner 2 alone. Cell (0, 0) has no marker, and x = 40
  // lies outside the 8 by 8 grid; both must give 0.
  const Case cases[] = {{1, 1, false, 1}, {1, 1, true, 0}, {3, 3, false, 2}, {3, 3, true, 2},
                        {2, 3, false, 0}, {0, 0, false, 0}, {40, 1, false, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(GetCellMarkerClass(c.x, c.y, c.strict), c.expected) << c.x << "," << c.y << " strict " << c.strict;
}

TEST_F(EventSupport, AreaMapConversionsOnlyInGameModeThree) {
  // No area map exists yet, so these modes would give -1 in any case; the unchanged coordinates
  // are checked along with the result.
  for (u32 mode : {0u, 1u, 2u}) {
    g_BattleGlobals.gameMode = mode;
    f32 x = 1234.5f, z = -20.0f;
    EXPECT_EQ(AreaMapToWorld(&x, &z), -1);
    EXPECT_EQ(x, 1234.5f);
    EXPECT_EQ(z, -20.0f);
    f32 p[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(AreaMapToWorld(p), -1);
    EXPECT_EQ(p[1], 2.0f);
    EXPECT_EQ(WorldToAreaMap(&x, &z), -1);
    EXPECT_EQ(x, 1234.5f);
  }
  // Game mode 3 without an area map: no area, the position stays.
  g_BattleGlobals.gameMode = 3;
  f32 x = 7.0f, z = 8.0f;
  EXPECT_EQ(AreaMapToWorld(&x, &z), -1);
  EXPECT_EQ(WorldToAreaMap(&x, &z), -1);
  EXPECT_EQ(x, 7.0f);
  EXPECT_EQ(z, 8.0f);

  // Area 0 (tiles (0,0)-(1,0)) placed at (100000, 200000), turned 180 degrees.
  talv::fixtures::AreaMapFixture f;
  f.areas = {{0, 0, 0, 1, 0}};
  f.placements = {{0, 100000, 200000, 180, 0}, {-1, 0, 0, 0, 0}};
  const std::vector<u8> a = talv::fixtures::WriteAreaMapFileA(f), b = talv::fixtures::WriteAreaMapFileB(f);
  // The conversions are not given a map, yet they find an area from here on: creating the map is
  // what makes it available to them.
  CAreaMap* map = CAreaMap::CreateFromFiles(&env.mainHeap, a.data(), static_cast<u32>(a.size()), b.data(),
                                            static_cast<u32>(b.size()));
  ASSERT_NE(map, nullptr);
  // The point lies (2500, 1000) from the placement. The half turn mirrors it within the area,
  // which fits a size of 10000 by 5000: 10000 - 2500 = 7500 and 5000 - 1000 = 4000.
  x = 102500.0f;
  z = 201000.0f;
  EXPECT_EQ(AreaMapToWorld(&x, &z), 0);
  EXPECT_NEAR(x, 7500.0f, 0.05f);
  EXPECT_NEAR(z, 4000.0f, 0.05f);
  // Feeds the result straight back, so the pair must undo each other. The tolerance is needed
  // because neighbouring f32 values near 200000 are already 1/64 apart.
  EXPECT_EQ(WorldToAreaMap(&x, &z), 0);
  EXPECT_NEAR(x, 102500.0f, 0.05f);
  EXPECT_NEAR(z, 201000.0f, 0.05f);
  // The array form converts elements 0 and 2 only, so the height 33 must come back exactly.
  f32 p[3] = {102500.0f, 33.0f, 201000.0f};
  EXPECT_EQ(AreaMapToWorld(p), 0);
  EXPECT_EQ(p[1], 33.0f);
  EXPECT_NEAR(p[0], 7500.0f, 0.05f);
  x = z = -50000.0f;  // no area holds it: the position stays
  EXPECT_EQ(AreaMapToWorld(&x, &z), -1);
  EXPECT_EQ(x, -50000.0f);
  CAreaMap::Destroy(map);
}

}  // namespace

namespace {

// The officer groups are the records of layout table F: officer numbers in
// bytes 0-17, the kind in byte 18.
TEST(EventOfficerGroups, ReadTableFRecords) {
  S_OFFICER_GROUP group{};
  EXPECT_EQ(GetOfficerGroupCount(nullptr), 0u);
  EXPECT_FALSE(GetOfficerGroup(nullptr, 0, &group));
  SEventLayout layout;
  std::array<u8, 20> record{};
  // Every place starts as the end marker, so places 2 to 16 stay empty. Place 17 is filled
  // although the list has already ended at place 2, which shows that all 18 bytes are copied and
  // not just those before the marker.
  record.fill(kOfficerGroupEnd);
  record[0] = 4;
  record[1] = 9;
  record[17] = 30;  // the last place a list can hold
  record[18] = 0;
  layout.f.push_back(record);
  // push_back stored a copy, so reusing the array changes only the second record, which keeps the
  // 9 and 30 of the first.
  record[0] = 7;
  record[18] = 1;
  layout.f.push_back(record);
  ASSERT_EQ(GetOfficerGroupCount(&layout), 2u);
  ASSERT_TRUE(GetOfficerGroup(&layout, 0, &group));
  EXPECT_EQ(group.kind, 0u);
  EXPECT_EQ(group.officers[0], 4u);
  EXPECT_EQ(group.officers[1], 9u);
  EXPECT_EQ(group.officers[2], kOfficerGroupEnd);
  EXPECT_EQ(group.officers[17], 30u);
  ASSERT_TRUE(GetOfficerGroup(&layout, 1, &group));
  EXPECT_EQ(group.kind, 1u);
  EXPECT_EQ(group.officers[0], 7u);
  // A value that neither record holds, so any write by the failing call would show.
  group.kind = 9;
  EXPECT_FALSE(GetOfficerGroup(&layout, 2, &group)) << "past the table";
  EXPECT_EQ(group.kind, 9u) << "left untouched";
}

}  // namespace
