// The condition classes that read officers' troops, the stage, the save data
// and the world outside the rules, evaluated from event files written by the
// event-file fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/event_conditions.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/event_world.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/campaign_data.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/suspend_data.h"
#include "game/data/war_records.h"
#include "game/data/world_state.h"
#include "game/event/event_marker_list.h"
#include "game/battle/rules/battle_managers_test_support.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

namespace {

// Answers for everything the conditions ask outside the rules. The return value says whether an
// answer is known and the out parameter carries it, so a condition must look at the return value
// first. The troop and officer arguments are ignored: one answer serves all of them, and tests
// change the fields to steer it.
struct FakeWorld final : IEventWorld {
  bool blocked = true;
  // Counted from 0, while the condition counts groups from 1, so {25, 3, 1} asks about group 2
  // here.
  std::set<u32> groupsDown = {2};
  // Negative means that there is no stage-result war; the call then returns false and the number
  // written has no meaning.
  i32 war = -1;
  bool lifeKnown = false;
  u32 life = 0;
  f32 characterX = 0.0f, characterZ = 0.0f;
  bool characterPlaced = false;

  bool GetTroopCharacterLife(const CTroop*, u32* percent) override {
    *percent = life;
    return lifeKnown;
  }
  bool GetTroopCharacterPosition(const CTroop*, f32* x, f32* z) override {
    *x = characterX;
    *z = characterZ;
    return characterPlaced;
  }
  // Just test 5 is ever set, so a condition that passes the wrong test number gets the opposite
  // answer.
  bool TestLeaderState(const COfficer*, u32 test, bool* set) override {
    *set = test == 5;
    return true;
  }
  bool IsPointCellBlocked(u32, bool* out) override {
    *out = blocked;
    return true;
  }
  bool IsStageObjectGroupDown(u32 group, bool* down) override {
    *down = groupsDown.count(group) != 0;
    return true;
  }
  bool GetStageResultWar(u32* out) override {
    *out = static_cast<u32>(war);
    return war >= 0;
  }
  // Objectives and scenario events answer as if their tables were there.
  bool GetObjectiveState(u32, u32* state) override {
    *state = 6;
    return true;
  }
  u32 GetObjectiveCount() override { return 3; }
  bool GetScenarioEventState(u32, u32, u32* state) override {
    *state = eES_STARTED | eES_FINISHED;
    return true;
  }
  // These four report "not known" and leave their out parameters untouched, so a caller must not
  // read them afterwards.
  bool TestTroopCharacterState(const CTroop*, u32 /*bit*/, bool* /*set*/) override { return false; }
  bool TestTroopCharacterStats(const CTroop*, u32 /*bit*/, bool* /*set*/) override { return false; }
  bool GetComboCount(u32* /*count*/) override { return false; }
  bool GetObjectiveProgress(u32 /*objective*/, u32* /*kind*/, u32* /*progress*/) override { return false; }
};

// The expected value is a mask with one bit per force. A condition that does not depend on a force
// gives all four bits, 15, or none; one that looks at each force gives their sum, so forces 0 and
// 2 make 1 + 4 = 5.
struct Case {
  const char* what;
  std::vector<u16> condition;  // id, then parameters
  u32 expected;
};

class EventConditionClasses : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    // The scenario words must be written before LoadData, which brings them into the tables that
    // the conditions read.
    ScenarioWord(3, 22, 800);  // gauge level 2 above 800, level 1 above 500
    ScenarioWord(3, 24, 500);
    LoadData();
    ASSERT_TRUE(::test::InstallBattleManagers(&env.mainHeap));
    ASSERT_TRUE(::test::InstallBattleEventHudState(&env.mainHeap));
    // These objects are globals that outlive the test, and several tests write to them, so whole
    // copies are taken here and put back in TearDown.
    savedRoster = std::make_unique<CRosterData>(g_RosterData);
    savedFlags = std::make_unique<CGameFlags>(g_GameFlags);
    savedProgress = std::make_unique<CProgressData>(g_ProgressData);
    savedWars = std::make_unique<CWarRecordData>(g_WarRecordData);
    savedWorld = std::make_unique<CWorldStateData>(g_WorldStateData);
    savedSelection = g_SelectionState;
    g_BattleGlobals.gameMode = 1;
    g_BattleGlobals.scenarioId = 3;
    // Points into the fixture, so tests can change the world's answers between two runs without
    // installing it again.
    g_BattleRulesServices.eventWorld = &world;
    // Distance in steps along the two axes. The smaller number is taken from the larger because
    // the cells are unsigned and a negative difference would wrap.
    stageMapFake.routeCellDistance = [](u32 ax, u32 az, u32 bx, u32 bz) {
      return (ax > bx ? ax - bx : bx - ax) + (az > bz ? az - bz : bz - az);
    };
    g_pOfficerTable->SetCount(8);
    // Forces 0-2 led by officers 0-2 (0 and 1 players'), their troops far apart.
    const f32 places[3][2] = {{0.0f, 0.0f}, {100000.0f, 0.0f}, {100000.0f, 100000.0f}};
    for (u32 f = 0; f < 3; ++f) {
      CForce* force = g_pForceTable->Get(f);
      force->flags = kForceFlagActive;
      // Forces 0 and 1 have player leaders and force 2 has not, which is what separates the
      // "players' leaders" selectors from the "every force" ones. Force 3 stays inactive.
      force->leader = Officer(f, f < 2 ? u64{eOS_PLAYER1} : u64{0}, places[f][0], places[f][1]);
    }
    // Officer 5 leads no force, so tests can move or mark it without changing any force's leader.
    Officer(5, 0, 12000.0f, 7000.0f);
  }
  void TearDown() override {
    g_RosterData = *savedRoster;
    g_GameFlags = *savedFlags;
    g_ProgressData = *savedProgress;
    g_WarRecordData = *savedWars;
    g_WorldStateData = *savedWorld;
    g_SelectionState = savedSelection;
    DestroyEventMarkerList();  // also when an assertion stopped a test holding it
    ::test::RemoveBattleEventHudState();
    ::test::RemoveBattleManagers();
    RulesTest::TearDown();
  }
  // An officer in use with its own troop standing at (x, z).
  COfficer* Officer(u32 i, u64 bits, f32 x, f32 z) {
    // Officer and troop share the same index, and the two are linked both ways. The troop is not
    // marked as spawned, so its place comes from the stored position and not from a character.
    COfficer* o = g_pOfficerTable->Get(i);
    o->state = eOS_IN_USE | bits;
    CTroop* t = g_pTroopTable->Get(i);
    t->flags = eTF_IN_USE | eTF_LEADER;
    t->officer = o;
    t->storedX = x;
    t->storedZ = z;
    o->firstTroop = t;
    return o;
  }
  // Writes one event per case, reads the file back as a set and evaluates each.
  void Run(const std::vector<Case>& cases, u32 gameMode = 1) {
    std::vector<::test::EventSpec> specs;
    for (const Case& c : cases) specs.push_back({.conditions = {c.condition}});
    const std::vector<u8> file = ::test::BuildEventFixture(specs);
    std::unique_ptr<CBattleEventSet> set = CBattleEventSet::Build(file, gameMode);
    ASSERT_TRUE(set);
    // Event i is checked against case i, so a dropped event would shift the cases and make the
    // loop run past the end.
    ASSERT_EQ(set->EventCount(), cases.size());
    CEventActionRunner runner;
    // One cache serves the events of this call and a new one is made for the next, so changes to
    // the battle between two calls are seen.
    auto cache = std::make_unique<CEventConditionCache>();
    for (u32 i = 0; i < cases.size(); ++i) {
      CBattleEvent& event = *set->GetEvent(i);
      event.context = {set.get(), &runner, cache.get()};
      EXPECT_EQ(EvaluateEventConditions(event, *cache, false), cases[i].expected) << cases[i].what;
    }
  }

  FakeWorld world;
  std::unique_ptr<CRosterData> savedRoster;
  std::unique_ptr<CGameFlags> savedFlags;
  std::unique_ptr<CProgressData> savedProgress;
  std::unique_ptr<CWarRecordData> savedWars;
  std::unique_ptr<CWorldStateData> savedWorld;
  S_SELECTION_STATE savedSelection{};
};

// Sums are compared after taking away a counter: 10 + 5 - 4 = 11 for the forces, leaving out the
// 100 of inactive force 3, and 7 + 3 - 4 = 6 for officers 5 and 2. For the character conditions,
// expectation 0 is all or nothing: one match among the forces looked at gives 0, no match gives
// each of them its bit.
TEST_F(EventConditionClasses, GaugesForcesAndPlayerCharacters) {
  // Above 500 but not above 800, so the gauge level is 1 while the gauge itself is 700; the cases
  // tell the two readings apart.
  g_BattleGlobals.sideGauge[1] = 700;
  g_pForceTable->Get(0)->totalSpecialKos = 10;
  g_pForceTable->Get(1)->totalSpecialKos = 5;
  g_pForceTable->Get(3)->totalSpecialKos = 100;  // not in use
  g_pOfficerTable->Get(5)->koCount = 7;
  g_pOfficerTable->Get(2)->koCount = 3;
  g_pBattleEventHudState->Data().counters[1] = 4;
  u32 ids[kBattlePlayerSlots] = {5, kBattleCustomChara, 5, kBattleCharaNone};
  std::memcpy(g_BattleGlobals.playerCharacterIds, ids, sizeof ids);
  // Slot 1's player-made character is built on body 3: character 62.
  u8* unit = reinterpret_cast<u8*>(&g_BattleGlobals.forceUnitRecords[1]);
  // The unit record repeats the id held by slot 1, and byte 530 carries the body from which the
  // base character is worked out.
  std::memcpy(unit, &ids[1], sizeof ids[1]);
  unit[530] = 3;
  Run({
      {"forces' totals since counter 0", {4, 0, 15, 2}, 15},
      {"forces' totals since counter 1 (15 - 4)", {4, 1, 11, 2}, 15},
      {"officers 5 and 2 (256 adds nothing) since counter 1", {5, 5, 256, 2, 1, 6, 2}, 15},
      {"a missing officer adds nothing", {5, 5, 7, 7, 1, 3, 2}, 15},
      {"gauge level of side 1 is 1", {12, 1, 0, 1, 0, 2}, 15},
      {"p1 0 compares the level, not the gauge", {12, 1, 0, 700, 0, 2}, 0},
      {"p1 1 compares the gauge", {12, 1, 1, 0, 700, 2}, 15},
      {"p1 1 ignores p2", {12, 1, 1, 1, 1, 2}, 0},
      {"side 2 has no gauge", {12, 2, 1, 0, 700, 2}, 0},
      {"slot 0 holds character 5", {30, 0, 5, 1}, 15},
      {"players' leaders with character 5: force 0", {30, 4, 5, 1}, 1},
      {"exp 0: one looked-at force has the character", {30, 4, 5, 0}, 0},
      {"exp 0: no looked-at force has character 7", {30, 4, 7, 0}, 3},
      {"every force with an active leader", {30, 5, 5, 1}, 5},
      {"class 30 sees the player-made character as 69", {30, 1, 62, 1}, 0},
      {"class 44 resolves it to its base character", {44, 1, 62, 1}, 15},
      {"class 44 no longer sees 69", {44, 1, 69, 1}, 0},
      {"force leader state 5 of each force", {29, 5, 5, 1}, 7},
      {"force leader state of the current player's force", {29, 4, 3, 0}, 15},
      {"combo count of the current player's force (0, no world)", {6, 4, 0, 2}, 1},
      {"another force counts 0", {6, 1, 0, 2}, 2},
  });
}

// Officer 5 stands at (3000, 4000), which is 5000 from leader 0 at the origin. Distances in the
// file are in hundreds, and the constant stands on the left of the comparison, so 51 passes
// "greater". With 256, each force's leader is tested in turn and gives its own bit.
TEST_F(EventConditionClasses, OfficersMeetAndKeepTheirDistance) {
  g_pOfficerTable->Get(5)->firstTroop->storedX = 3000.0f;
  g_pOfficerTable->Get(5)->firstTroop->storedZ = 4000.0f;
  Run({
      {"leader 0 has no other leader near", {36, 0, 256, 1}, 0},
      {"officer 5 is near leader 0", {36, 5, 0, 1}, 15},
      {"bad test selector", {36, 5, 0, 2}, 0},
      {"distance 5000 == 50 hundreds", {37, 0, 5, 50, 2, 1}, 15},
      {"distance 5000 != 49 hundreds", {37, 0, 5, 49, 2, 1}, 0},
      {"expectation 0 passes the failed test", {37, 0, 5, 49, 2, 0}, 15},
      {"5100 > 5000", {37, 0, 5, 51, 0, 1}, 15},
      {"bad operator", {37, 0, 5, 51, 5, 1}, 0},
      {"leaders within 6000 of officer 5", {37, 256, 5, 60, 0, 1}, 1},
      {"exp 0 with leaders: one passes", {37, 256, 5, 60, 0, 0}, 0},
  });
  // Leader 2 comes near leader 0: each now has another leader at hand.
  g_pOfficerTable->Get(2)->firstTroop->storedX = 5000.0f;
  g_pOfficerTable->Get(2)->firstTroop->storedZ = 0.0f;
  // Leaders 0 and 2 are now 5000 apart, which gives 1 + 4 = 5. When only player leaders count as
  // partners, leader 0 loses its match because leader 2 is no player, while leader 2 still has
  // leader 0, which leaves 4.
  Run({
      {"leader 0 meets leader 2", {36, 0, 256, 1}, 15},
      {"leaders that meet another leader", {36, 256, 256, 1}, 5},
      {"only player leaders count as partners", {36, 256, 257, 1}, 4},
  });
}

TEST_F(EventConditionClasses, TroopsBoxesAndFlags) {
  CTroop* t = g_pOfficerTable->Get(5)->firstTroop;
  t->leaderMaxLife = 20;
  t->memberMaxLife = 10;
  // 20 for the leader leaves 80, or eight members of 10 each. The two present members are thus 25
  // percent of the full number, just as the life of 25 is of 100.
  t->maxLifeSum = 100;  // the leader and eight members
  t->lifeSum = 25;
  t->memberCount = 2;
  // Read by the half-cell condition, which doubles a fine cell: 12 and 7 become 24 and 14. The
  // coarse and fine boxes go by the stored position instead.
  t->fineCell[0] = 12;
  t->fineCell[1] = 7;
  t->flags |= eTF_EVENT_35 | (u64{1} << 36);
  // The officer's state continues in a second word, so bit 2 here is bit 64 + 2 = 66.
  g_pOfficerTable->Get(5)->moreState = u64{1} << 2;  // state bit 66
  Run({
      {"troop life in percent", {8, 5, 25, 2}, 15},
      {"members left in percent", {11, 5, 25, 2}, 15},
      {"coarse box (2, 1)", {32, 5, 2, 1, 2, 1, 1}, 15},
      {"outside the coarse box", {32, 5, 3, 1, 4, 1, 1}, 0},
      {"outside, expected outside", {32, 5, 3, 1, 4, 1, 0}, 15},
      {"fine box (12, 7)", {34, 5, 12, 7, 12, 7, 1}, 15},
      {"some officer of side 2 in the coarse box", {33, 2, 2, 2, 1, 2, 1, 1}, 15},
      {"half-cell box from the fine cell", {71, 5, 24, 14, 24, 14}, 15},
      {"event flag 19 is state bit 66", {19, 5, 19, 1}, 15},
      {"event flag 24 stands for no bit", {19, 5, 24, 0}, 0},
      {"event flag 29 is the troop's flag 35", {19, 5, 29, 1}, 15},
      {"troop flag 1 is flag 36", {45, 5, 1, 1}, 15},
      {"troop flag 4 does not exist", {45, 5, 4, 0}, 0},
  });
  // A spawned troop reads its character: life 0 counts as 1.
  t->flags |= eTF_SPAWNED;
  world.lifeKnown = true;
  world.characterPlaced = true;
  world.characterX = 1250.0f;
  world.characterZ = 800.0f;
  // The stored life and fine cell are unchanged, so these results can only come from the
  // character. Its place fits half cells 500 wide: 1250 / 500 is 2.5 and 800 / 500 is 1.6, giving
  // (2, 1).
  Run({
      {"character life 0 counts 1", {8, 5, 1, 2}, 15},
      {"character's half cell (2, 1)", {71, 5, 2, 1, 2, 1}, 15},
  });
}

// Class 35 asks the stage areas' cell lists for the troop's coarse cell.
TEST_F(EventConditionClasses, OfficersInAStageArea) {
  Run({{"no area cell lists", {35, 5, 2, 1, 0, 1}, 0}});
  // The area is given a single cell, the one officer 5 stands in, so both the area number and the
  // two coordinates have to be passed on in the right order.
  stageMapFake.areaHoldsCell = [](u32 area, u32 x, u32 z) { return area == 2 && x == 2 && z == 1; };
  Run({
      {"officer 5 in coarse cell (2, 1) of area 2", {35, 5, 2, 1, 0, 1}, 15},
      {"not in area 3", {35, 5, 3, 1, 0, 1}, 0},
      {"expected outside area 3", {35, 5, 3, 0, 0, 1}, 15},
      {"a bad expectation", {35, 5, 2, 2, 0, 1}, 0},
      {"no leader in area 2, exp 0", {35, 256, 2, 0, 0, 1}, 15},
      {"no leader in area 2, exp 1: empty mask", {35, 256, 2, 1, 0, 1}, 0},
  });
  // Moves the leader of force 2 onto officer 5's place. Now expectation 1 gives the bit of force
  // 2, and expectation 0, which needs every leader outside, fails as a whole.
  g_pForceTable->Get(2)->leader->firstTroop->storedX = 12000.0f;
  g_pForceTable->Get(2)->leader->firstTroop->storedZ = 7000.0f;
  Run({
      {"force 2's leader in area 2", {35, 256, 2, 1, 0, 1}, 4},
      {"a leader in area 2, exp 0", {35, 256, 2, 0, 0, 1}, 0},
  });
}

// Comparisons with NaN are false, so a test written as "not inside" would report the troop as
// outside. Both expectations must therefore fail, and a condition has to rule out such a position
// before it looks at the expectation.
TEST_F(EventConditionClasses, NanPositionsAreNeverInABox) {
  CTroop* t = g_pOfficerTable->Get(5)->firstTroop;
  t->storedX = std::numeric_limits<f32>::quiet_NaN();
  Run({
      {"coarse box", {32, 5, 0, 0, 100, 100, 1}, 0},
      {"coarse box, expected outside", {32, 5, 0, 0, 100, 100, 0}, 0},
      {"fine box, expected outside", {34, 5, 0, 0, 100, 100, 0}, 0},
      {"any officer of side 2 (the leaders stand outside)", {33, 2, 2, 1, 0, 19, 100, 1}, 0},
  });
  // A spawned troop is placed by its character, so the NaN has to come in that way as well.
  t->flags |= eTF_SPAWNED;
  world.characterPlaced = true;
  world.characterX = std::numeric_limits<f32>::quiet_NaN();
  Run({{"half-cell box", {71, 5, 0, 0, 100, 100}, 0}});
}

// An entry that does not exist must fail even when the expectation is 0; otherwise a number past
// the table would read as a clear flag. The pairs of cases below put a real entry beside one past
// the end.
TEST_F(EventConditionClasses, SaveDataAndTablesPastTheirEndAreFalse) {
  g_GameFlags.SetFlag(eFLAG_GALLERY + 5, 1);
  g_ProgressData.m_entries[7][0] = 3;
  std::memset(&g_WarRecordData.m_wars[3], 0, sizeof(S_WAR_PROGRESS));
  g_WarRecordData.m_wars[3].bytes9[0] = 1;  // byte 9
  world.war = 3;
  ResetEventOfficerLists();
  // 255 matches anything in either list: lists 0 and 2 agree on 1, then 2 meets 255 and 255 meets
  // 4. Lists 0 and 1 differ at 2 against 3.
  u8 lists[3][kEventOfficerListSize] = {
      {1, 2, 255, 255, 255, 255, 255, 255}, {1, 3, 255, 255, 255, 255, 255, 255}, {1, 255, 4, 255, 255, 255, 255, 255}};
  std::memcpy(g_EventOfficerLists.lists, lists, sizeof lists);
  g_BattleGlobals.rewardLists[1].used = 1;
  g_pOfficerTable->Get(5)->personIndexRecord = 7;
  g_WorldStateData.GetPerson(7)->friendship = 40;
  g_pOfficerTable->Get(4)->state = eOS_IN_USE;
  // Row 300 is past the person table, so the officer exists but its person does not.
  g_pOfficerTable->Get(4)->personIndexRecord = 300;
  const u32 item = 5;
  ASSERT_NE(g_ItemTable.GetItem(item), nullptr);
  g_RosterData.AddItem(item, 3);
  // Holds only if the roster had none of the item before; the cases for 3 and 4 below depend on
  // the exact number.
  ASSERT_EQ(g_RosterData.GetItemCount(item), 3u);
  ASSERT_TRUE(CreateEventMarkerList(&env.mainHeap));
  g_pEventMarkerList->Set(9, kEventMarkerShown);
  g_pEventMarkerList->Set(8, 0x1);  // in use, not shown
  Run({
      {"game flag 312", {77, 5, 1}, 15},
      {"game flag past the flags", {77, 20000, 0}, 0},
      {"progress entry 7 in state 3", {56, 7, 3}, 15},
      {"class 66 shares it", {66, 7, 3}, 15},
      {"progress entry 128", {56, 128, 0}, 0},
      {"war progress byte 9", {53, 9, 1}, 15},
      {"war progress byte 10 is clear", {53, 10, 1}, 0},
      {"war progress byte 18 is past the record", {53, 18, 0}, 0},
      {"lists 0 and 1 differ", {38, 0, 1, 1}, 0},
      {"lists 0 and 2 match through 255", {38, 0, 2, 1}, 15},
      {"list 6 does not exist", {38, 0, 6, 0}, 0},
      {"reward list 1 in use", {54, 1, 1}, 15},
      {"reward list 4 does not exist", {54, 4, 0}, 0},
      {"person state of row 7", {72, 5, 40, 2}, 15},
      {"person state row past the table", {72, 4, 0, 3}, 0},
      {"stock 3 of item 5 at least 3", {73, 5, 3}, 15},
      {"stock 3 is not at least 4", {73, 5, 4}, 0},
      {"an item past the table", {73, 60000, 0}, 0},
      {"event marker 9", {74, 9}, 15},
      {"event marker 8 is not shown", {74, 8}, 0},
      {"event marker 7 is not there", {74, 7}, 0},
      {"stage point cell blocked", {13, 3, 1}, 15},
      {"stage object group 2 down", {25, 3, 1}, 15},
      {"group 0 stands for none", {25, 0, 0}, 0},
  });
  // The war's record still has its bytes, so the failure comes from the world no longer naming a
  // war.
  world.war = -1;
  Run({{"no stage-result war", {53, 9, 0}, 0}});
  DestroyEventMarkerList();
  Run({{"no event marker list", {74, 9}, 0}});
}

// Class 60 reads the progress data's event counter byte (raised by action
// 107), class 61 the goals of the field's goal row (the selected row).
TEST_F(EventConditionClasses, EventCounterByteAndFieldGoals) {
  g_ProgressData.m_eventCounter = 3;
  Run({
      {"counter 3 == 3", {60, 3, 2}, 15},
      {"3 > 3 fails", {60, 3, 0}, 0},
      {"the constant is signed: -1 < 3", {60, 0xFFFF, 4}, 15},
      {"a bad operator", {60, 3, 7}, 0},
  });
  g_ProgressData.m_eventCounter = 254;
  // The first call goes from 254 to 255 and the second must stay there; wrapping to 0 would make a
  // high count look like none.
  g_ProgressData.CountUpEvent();
  g_ProgressData.CountUpEvent();
  EXPECT_EQ(g_ProgressData.m_eventCounter, 255u) << "the byte stops at 255";

  constexpr u32 kRow = 2;
  g_SelectionState.selectedRow = kRow;
  const u32 levels = g_GoalTable.GetLevelCount(kRow, 1);
  // A goal counts as reached when its level equals the number of levels in the goal table, so the
  // level is taken from the table and not fixed here.
  g_ProgressData.m_rows[kRow].goals[1].level = static_cast<u8>(levels);
  g_ProgressData.m_rows[kRow].goals[2].level = 0;
  // Level 0 is already the end for a goal without levels, so the expected result follows the
  // loaded table.
  const u32 goal2Reached = g_GoalTable.GetLevelCount(kRow, 2) == 0 ? 15 : 0;
  const std::vector<Case> goals = {
      {"goal 1 is open", {61, 0, 1}, 0},
      {"goal 1 reached its level count", {61, 2, 1}, 15},
      {"so it is not below it", {61, 1, 1}, 0},
      {"goal 2 at level 0", {61, 2, 2}, goal2Reached},
      {"goal 9 reads as goal 4, closed without its flag", {61, 0, 9}, 15},
      {"a bad test", {61, 3, 1}, 0},
  };
  // The same cases must all fail outside game mode 3, including those that expect a closed goal.
  std::vector<Case> outsideTheField = goals;
  for (Case& c : outsideTheField) c.expected = 0;
  Run(outsideTheField);  // game mode 1
  g_BattleGlobals.gameMode = 3;
  Run(goals, 3);
  // With no row selected there is no goal to read, so even the test for "closed" fails.
  g_SelectionState.selectedRow = -1;
  Run({{"no field row, expected closed", {61, 0, 1}, 0}}, 3);
}

TEST_F(EventConditionClasses, ObjectivesAndScenarioEventsNeedTheirSystems) {
  // The world answers, but without an event system holding an objective
  // table or a scenario event system, every test is false.
  g_BattleRulesServices.eventWorld = nullptr;
  Run({
      {"objective state", {16, 0, 0, 0}, 0},
      {"objective progress", {17, 0, 0, 3}, 0},
      {"objectives in a state", {18, 0, 0, 3}, 0},
      {"scenario event started, exp 0", {69, 0, 0}, 0},
      {"scenario event finished, exp 0", {70, 0, 0}, 0},
      {"stage point blocked, exp 0", {13, 3, 0}, 0},
  });
  // With the world back, the scenario event cases pass because it reports started and finished.
  // The objective cases still fail, as they also need an objective table, whatever the world says.
  g_BattleRulesServices.eventWorld = &world;
  Run({
      {"objective state without an objective table", {16, 0, 0, 0}, 0},
      {"objectives in a state without an objective table", {18, 0, 0, 3}, 0},
      {"scenario event started", {69, 0, 1}, 15},
      {"scenario event finished", {70, 0, 1}, 15},
  });
}

// In this mode leaf 3 is a different condition from the one stored under that number. The
// remapping must not reach node ids such as 254.
TEST_F(EventConditionClasses, GameModeZeroReadsStoredLeafThreeAsTheWarResult) {
  g_BattleGlobals.gameMode = 0;
  Run({
      {"war result of scenario 3 is not high", {3, 3, 0}, 15},
      {"expecting it high", {3, 3, 1}, 0},
      {"a bad expectation", {3, 3, 2}, 0},
      {"an any-of node stays a node", {254, 0}, 15},
  }, 0);
}

// These are plain table lookups that need no battle, so no fixture is used. Officer flags map to
// scattered bits, with gaps such as 24, while the troop flags 0 to 3 run on from bit 35 and a
// missing one gives an empty mask.
TEST(EventConditionHelpers, OfficerAndTroopFlagTables) {
  EXPECT_EQ(GetOfficerFlagBit(0), 22u);
  EXPECT_EQ(GetOfficerFlagBit(19), 66u);
  EXPECT_EQ(GetOfficerFlagBit(39), 18u);
  EXPECT_EQ(GetOfficerFlagBit(24), kOfficerFlagNone);
  EXPECT_EQ(GetOfficerFlagBit(40), kOfficerFlagNone);
  EXPECT_EQ(GetTroopFlagMask(0), u64{1} << 35);
  EXPECT_EQ(GetTroopFlagMask(3), u64{1} << 38);
  EXPECT_EQ(GetTroopFlagMask(4), 0u);
  // Both sides are truth values, so the check fails when 42 or 43 gets a class as well as when
  // another id loses its own.
  for (u32 id = 0; id < kConditionClassCount; ++id)
    EXPECT_EQ(CreateEventCondition(id) == nullptr, id == 42 || id == 43) << id;
}

}  // namespace
