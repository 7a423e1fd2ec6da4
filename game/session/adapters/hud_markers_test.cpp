// The battle map's marker entries as the composition root fills them: the
// event marker sets are the battle's reward lists, their point lookups read
// the stage map's gates and strongholds, and the mission's world markers
// become the event HUD state's alerts.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "game/session/adapters/battle_rules.h"
#include "game/session/adapters/hud.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/fake_file_source.h"
#include "game/hud/hud_banners.h"
#include "game/hud/map/battle_sub_hud.h"
#include "game/stage/stage_map_test_support.h"
#include "game/ui/draw2d/screen_fade.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

namespace hud_markers_test {
namespace {

using talv::fixtures::BattleData;
using talv::fixtures::BattleGateRecord;
using talv::fixtures::BattlePointRecord;

class HudMarkerEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    keptHud = g_HudServices;
    keptRules = g_BattleRulesServices;
    keptGlobals = g_BattleGlobals;
    keptMain = g_pBattleMain;
    keptFade = g_ScreenFade;
    keptOfficers = g_pOfficerTable;
    // The map takes markers only while no screen fade runs; an earlier test
    // in the process may have left one running.
    g_ScreenFade = CScreenFade{};
    g_HudServices = adapters::HudServices();
    g_BattleRulesServices = adapters::BattleRulesServices();
    g_BattleGlobals = SBattleGlobals{};
    g_pBattleMain = &main;
  }
  void TearDown() override {
    // Also after a failed assertion: the tests' tables and map live in the
    // tests' own heaps and frames.
    g_pOfficerTable = keptOfficers;
    main.m_subHud = nullptr;
    main.m_stageMap = nullptr;
    g_pBattleMain = keptMain;
    g_ScreenFade = keptFade;
    g_BattleGlobals = keptGlobals;
    g_BattleRulesServices = keptRules;
    g_HudServices = keptHud;
  }

  // A 4 x 4 grid with an east gate at block (1, 2), a +z gate at (3, 0)
  // and a stronghold at block (2, 1).
  static BattleData Battle() {
    BattleData battle;
    BattleGateRecord east;
    east.cellX = 1;
    east.cellY = 2;
    east.kind = 0;
    BattleGateRecord south = east;
    south.cellX = 3;
    south.cellY = 0;
    south.kind = 1;
    battle.gates = {east, south};
    BattlePointRecord point;
    point.cellX = 2;
    point.cellY = 1;
    point.cells = {{20, 10}};
    battle.points = {point};
    return battle;
  }

  SHudServices keptHud{};
  SBattleRulesServices keptRules{};
  SBattleGlobals keptGlobals{};
  CBattleMain* keptMain = nullptr;
  CScreenFade keptFade;
  COfficerTable* keptOfficers = nullptr;
  CBattleMain main;
};

TEST_F(HudMarkerEntries, EventMarkerSetsAreTheRewardListsWithUnknownKindsEndingThem) {
  const SHudServices& h = g_HudServices;
  ASSERT_NE(h.markers, nullptr);
  for (const u32 n : {4u, 5u, 0xFFFFFFFFu}) EXPECT_EQ(h.markers->EventMarkerSet(n), nullptr) << n;

  SBattleRewardList& list = g_BattleGlobals.rewardLists[2];
  std::memset(list.kinds, kBattleRewardKindFree, sizeof list.kinds);
  list.used = 1;
  const u8 kinds[4] = {0, 1, 3, 7};
  std::memcpy(list.kinds, kinds, sizeof kinds);
  list.values[0] = 12;
  // Entry 2's cell keeps its two i16 halves: x at u16 2 (over entry 1's
  // id, as the block lays them), z at u16 18.
  u16 cells[32] = {};
  cells[2] = 5;
  cells[18] = 6;
  std::memcpy(reinterpret_cast<u8*>(list.values) + 4, &cells[2], 2);
  std::memcpy(reinterpret_cast<u8*>(list.values) + 36, &cells[18], 2);

  const SHudEventMarkerSet* set = h.markers->EventMarkerSet(2);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->word, 1u);
  EXPECT_EQ(set->kinds[0], 0);
  EXPECT_EQ(set->kinds[1], 1);
  EXPECT_EQ(set->kinds[2], 3);
  EXPECT_EQ(set->kinds[3], 255) << "a kind past 3 ends the set";
  EXPECT_EQ(set->values[0], 12u);
  i16 x = 0, z = 0;
  std::memcpy(&x, reinterpret_cast<const u8*>(set->values) + 4, 2);
  std::memcpy(&z, reinterpret_cast<const u8*>(set->values) + 36, 2);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(z, 6);
  EXPECT_EQ(g_BattleGlobals.rewardLists[2].kinds[3], 7) << "the battle's list is read, never written";
}

TEST_F(HudMarkerEntries, PointLookupsReadTheStageMapsGatesAndStrongholds) {
  const SHudServices& h = g_HudServices;
  ASSERT_NE(h.markers, nullptr);
  f32 x = -7.0f, z = -7.0f;
  EXPECT_FALSE(h.markers->TroopMapPosition(0, 0, &x, &z)) << "no stage map";
  EXPECT_EQ(x, -7.0f);

  ::test::StageMapFixture f(talv::fixtures::OpenRouteGrid(4, 4), Battle());
  f.SetUp();
  main.m_stageMap = f.map;
  struct Case {
    u32 id, lookup;
    bool found;
    f32 x, z;
  };
  const f32 cx = f->GetPoint(0)->centreX, cz = f->GetPoint(0)->centreZ;
  const Case cases[] = {
      {0, 0, true, 10000.0f, 12500.0f},  // east gate: the block's east edge
      {1, 0, true, 17500.0f, 5000.0f},   // +z gate: the block's +z edge
      {2, 0, false, 0, 0},               // an unused gate record
      {64, 0, false, 0, 0},              // past the gate records
      {0, 1, true, cx, cz},              // the stronghold's centre
      {1, 1, false, 0, 0},               // no such stronghold
      {0, 2, false, 0, 0},               // no third lookup
  };
  for (const Case& c : cases) {
    x = z = -7.0f;
    EXPECT_EQ(h.markers->TroopMapPosition(c.id, c.lookup, &x, &z), c.found) << c.id << " " << c.lookup;
    if (!c.found) continue;
    EXPECT_FLOAT_EQ(x, c.x) << c.id << " " << c.lookup;
    EXPECT_FLOAT_EQ(z, c.z) << c.id << " " << c.lookup;
  }
}

TEST_F(HudMarkerEntries, WorldMarkersRaiseAlertsWithTheKindAsSideFlag) {
  const SHudServices& h = g_HudServices;
  ASSERT_NE(h.markers, nullptr);
  const i32 officers[] = {3, -1, 12, 200};
  h.markers->SetWorldMarkers(0, 2, officers, 4);  // without the HUD state: nothing, no crash

  CTestHeap heap;
  g_pOfficerTable = CreateOfficerTable(&heap);
  ASSERT_NE(g_pOfficerTable, nullptr);
  g_pOfficerTable->SetCount(10);
  ASSERT_TRUE(::test::InstallBattleEventHudState(&heap));
  ::test::StageMapFixture f(talv::fixtures::OpenRouteGrid(4, 4), Battle());
  f.SetUp();
  main.m_stageMap = f.map;

  h.markers->SetWorldMarkers(0, 2, officers, 4);  // -1, 12 and 200 lie outside the table of 10
  const i32 points[] = {0, 5};
  h.markers->SetWorldMarkers(1, 2, points, 2);    // the large points: stronghold 5 does not exist
  const i32 gates[] = {1, 9};
  h.markers->SetWorldMarkers(2, 0, gates, 2);     // the small points: gate 9 does not exist
  const i32 cells[] = {4, 7, 1, 2};
  h.markers->SetWorldMarkers(3, 0, cells, 2);
  h.markers->SetWorldMarkers(4, 0, cells, 2);     // no fifth list

  struct Want {
    u32 kind;
    u64 value;
    i32 side;
  };
  const Want wants[] = {
      {eHAK_OFFICER, 3, 2},      {eHAK_LARGE_POINT, 0, 2},          {eHAK_SMALL_POINT, 1, 0},
      {eHAK_CELL, 4 | u64{7} << 32, 0}, {eHAK_CELL, 1 | u64{2} << 32, 0},
  };
  const SHudAlert* alerts = g_pBattleEventHudState->Data().alerts;
  u32 live = 0;
  for (u32 i = 0; i < kHudAlertCount; ++i) live += alerts[i].remaining >= 0.0f;
  EXPECT_EQ(live, std::size(wants));
  for (u32 i = 0; i < std::size(wants) && i < kHudAlertCount; ++i) {
    EXPECT_EQ(alerts[i].kind, wants[i].kind) << i;
    const u64 value = alerts[i].value;  // packed: read by value, not by reference
    EXPECT_EQ(value, wants[i].value) << i;
    EXPECT_EQ(alerts[i].sideFlag, wants[i].side) << i;
  }

  ::test::RemoveBattleEventHudState();
  DestroyOfficerTable(g_pOfficerTable);
  g_pOfficerTable = keptOfficers;
}

// The cut-in banner's update, as the composite runs it.
struct CCutIn final : CHudCutInBanner {
  CCutIn() : CHudCutInBanner(nullptr, nullptr) {}
  using CHudCutInBanner::StepFrames;
};

TEST_F(HudMarkerEntries, ACutInBannersMarkerSetReachesTheBattleMap) {
  CTestHeap heap;
  g_pOfficerTable = CreateOfficerTable(&heap);
  ASSERT_NE(g_pOfficerTable, nullptr);
  g_pOfficerTable->SetCount(10);
  CTroop troop;
  troop.storedX = 1200.0f;
  troop.storedZ = 3400.0f;
  COfficer& officer = *g_pOfficerTable->Get(3);
  officer.state = eOS_IN_USE;
  officer.firstTroop = &troop;
  officer.forceIndex = 1;
  ::test::StageMapFixture f(talv::fixtures::OpenRouteGrid(4, 4), Battle());
  f.SetUp();
  main.m_stageMap = f.map;
  CBattleSubHud map;
  main.m_subHud = &map;

  SBattleRewardList& list = g_BattleGlobals.rewardLists[1];
  std::memset(list.kinds, kBattleRewardKindFree, sizeof list.kinds);
  // A cell entry's halves overlay the id block (u16 n and 16 + n), so the
  // cell goes first: its x is entry 0's own slot, its z entry 8's.
  const u8 kinds[6] = {3, 0, 1, 2, 0, 1};
  std::memcpy(list.kinds, kinds, sizeof kinds);
  const i16 cellX = 4, cellZ = 7;
  std::memcpy(reinterpret_cast<u8*>(list.values), &cellX, 2);
  std::memcpy(reinterpret_cast<u8*>(list.values) + 32, &cellZ, 2);
  list.values[1] = 3;    // the officer, at its troop
  list.values[2] = 0;    // gate 0
  list.values[3] = 0;    // stronghold 0
  list.values[4] = 144;  // no such officer
  list.values[5] = 40;   // no such gate

  CCutIn banner;
  banner.markerSet = 1;
  banner.StepFrames();
  ASSERT_EQ(map.page.markerCount, 2u);
  EXPECT_EQ(map.page.markers[0].colour, 107u);
  EXPECT_EQ(map.page.markers[0].position[0], 4500.0f);
  EXPECT_EQ(map.page.markers[0].position[1], 7500.0f);
  EXPECT_EQ(map.page.markers[1].colour, 105u);  // force 1's colour
  EXPECT_EQ(map.page.markers[1].position[0], 1200.0f);
  EXPECT_EQ(map.page.markers[1].position[1], 3400.0f);
  ASSERT_EQ(map.page.growingPingCount, 2u);
  EXPECT_EQ(map.page.growingPings[0][0], 10000.0f);
  EXPECT_EQ(map.page.growingPings[0][1], 12500.0f);
  EXPECT_EQ(map.page.growingPings[1][0], f->GetPoint(0)->centreX);

  main.m_subHud = nullptr;
  DestroyOfficerTable(g_pOfficerTable);
  g_pOfficerTable = keptOfficers;
}

}  // namespace
}  // namespace hud_markers_test
