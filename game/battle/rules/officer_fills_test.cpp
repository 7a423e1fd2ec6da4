// Officer fills that need the stage map or the person-index table: the
// strongholds' guards, the ambushers, story battles' person-index
// placements and the proxy officer; the person rules of placements.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/battle/rules/force_table.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/rules/troop_cells.h"
#include "game/data/person_data.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_stage.h"

namespace {

using talv::fixtures::BattleStage;
using talv::fixtures::BattleStageStronghold;
using talv::fixtures::PersonIndexPlacementFixture;

// Gives each test an empty officer table on the base fixture's heap. The tests write their bytes
// into env.source before they call LoadData, and only then run a fill on the table.
class OfficerFills : public ::test::RulesTest {
 protected:
  static constexpr u32 kPersonIndexFile = 7487;
  static constexpr u32 kCharaParamFile = 7480;
  void SetUp() override {
    // The base goes first because the table is allocated from its env.mainHeap; TearDown runs in
    // the opposite order, so the table is gone before the base ends.
    RulesTest::SetUp();
    table = CreateOfficerTable(&env.mainHeap);
    ASSERT_NE(table, nullptr);
    ResetOfficerTable(table);
  }
  void TearDown() override {
    DestroyOfficerTable(table);
    RulesTest::TearDown();
  }
  void PersonOfRecord(u32 record, u16 person) {
    // Records are 48 bytes long with the person as a u16 at offset 2, so record 3 is written at
    // byte 146.
    PutField<u16>(env.source.Get(kPersonIndexFile), 48 * record + 2, person);
  }
  static std::vector<SPersonIndexPlacement> Placements(const std::vector<PersonIndexPlacementFixture>& list) {
    const std::vector<u8> bytes = talv::fixtures::WritePersonIndexPlacements(list);
    std::vector<SPersonIndexPlacement> out(list.size());
    // The serialized bytes are laid straight over the structs, so the fixture writer must produce
    // exactly sizeof(SPersonIndexPlacement) bytes per entry.
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
  }

  COfficerTable* table = nullptr;
};

// Guard 0 of an east stronghold at route cell (1, 1) starts at fine cell
// (9, 7) and steps west; guard 1 starts at (10, 7) and steps east.
TEST_F(OfficerFills, StrongholdGuardsTakeTheFirstFreeCellAwayFromTheLine) {
  LoadData();
  BattleStage stage;
  // Route cell 1 spans fine cells 5 to 9 on each axis, so guard 0 starts in the cell's last column
  // and guard 1 in the first column of the next cell.
  stage.strongholds.push_back(BattleStageStronghold{1, 1, false, 7, true});
  // Step 0 of guard 0 is closed at offsets 0, +1, -1, +2, -2; so is step 1's offset 0.
  stage.closedFineCells = {{9, 7}, {9, 8}, {9, 6}, {9, 9}, {9, 5}, {8, 7}};
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage),
                              talv::fixtures::BuildBattleStageData(stage));
  map.SetUp();
  // Checked before the fill, so that a wrongly built stage is not mistaken for a fault in the
  // guards' placement.
  ASSERT_EQ(map->GetGate(0)->flags & 3, 3);
  // With one officer already there, the guards must land at indexes 1 and 2, which also tells
  // their gate links apart from zeroed ones.
  table->SetCount(1);  // one officer placed before
  FillOfficersFromStrongholds(table);
  ASSERT_EQ(table->GetCount(), 3u);
  const COfficer* first = table->Get(1);
  EXPECT_EQ(first->person, 1364u);
  EXPECT_EQ(first->army, 7u);
  EXPECT_EQ(first->rank, 3u);
  EXPECT_EQ(first->moveMode, 2u);
  EXPECT_TRUE(first->Has(eOS_STRONGHOLD | eOS_PLACED));
  // Fine cells are 1000 units wide and a home lies at the centre: cell 8 gives 8 * 1000 + 500 =
  // 8500. All five offsets at x = 9 are closed, then (8, 7) as well, which leaves (8, 8).
  EXPECT_EQ(first->homeX, 8500.0f) << "step 1, offset +1: fine cell (8, 8)";
  EXPECT_EQ(first->homeZ, 8500.0f);
  EXPECT_EQ(first->direction, 4u);
  const COfficer* second = table->Get(2);
  // Nothing is closed around guard 1, so it keeps its starting cell (10, 7), whose centre is
  // (10500, 7500).
  EXPECT_EQ(second->homeX, 10500.0f);
  EXPECT_EQ(second->homeZ, 7500.0f);
  EXPECT_EQ(second->direction, 0u);
  // The gate's links hold the guards' indexes in the officer table, one slot per guard.
  EXPECT_EQ(map->GetGate(0)->links[0], 1);
  EXPECT_EQ(map->GetGate(0)->links[1], 2);

  // Its slots now hold officers: a second fill places nobody.
  FillOfficersFromStrongholds(table);
  EXPECT_EQ(table->GetCount(), 3u);
}

// A +z stronghold whose first guard finds no free cell opens; the second
// guard is still placed.
TEST_F(OfficerFills, AStrongholdWithoutRoomForAGuardOpens) {
  LoadData();
  BattleStage stage;
  stage.strongholds.push_back(BattleStageStronghold{2, 2, true, 5, true});
  stage.strongholds.push_back(BattleStageStronghold{0, 0, false, 5, false});  // not guarded
  // Closes all 25 fine cells of route cell (2, 2), since 2 * 5 = 10 to 14 on both axes. Cells from
  // z = 15 on stay open for the second guard.
  for (i32 x = 10; x < 15; ++x)
    for (i32 z = 10; z < 15; ++z) stage.closedFineCells.emplace_back(x, z);
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage),
                              talv::fixtures::BuildBattleStageData(stage));
  map.SetUp();
  // The gate has to start closed, or the check that it opened would pass without the fill doing
  // anything.
  ASSERT_TRUE(map->IsGateClosed(0));
  FillOfficersFromStrongholds(table);
  // One officer in all: the first guard has no cell and the unguarded stronghold adds nobody.
  ASSERT_EQ(table->GetCount(), 1u);
  EXPECT_FALSE(map->IsGateClosed(0)) << "the stronghold opened";
  // 255 marks the slot of the guard that was not placed. The other slot holds 0, a real index here
  // because the table was empty before the fill.
  EXPECT_EQ(map->GetGate(0)->links[0], 255);
  EXPECT_EQ(map->GetGate(0)->links[1], 0);
  // The second guard stands at fine cell (12, 15), the first row beyond the closed block.
  EXPECT_EQ(table->Get(0)->homeX, 12500.0f);
  EXPECT_EQ(table->Get(0)->homeZ, 15500.0f);
  EXPECT_EQ(table->Get(0)->direction, 6u);
}

TEST_F(OfficerFills, AmbushersAreHiddenOfficersOfTheFirstEnemyArmy) {
  // The byte written here comes back as the ambushers' army 21 below, so it must be in place
  // before LoadData.
  ScenarioByte(4, 53, 21);
  LoadData();
  SetScenario(4);
  // Starting at 140 leaves room for four more officers, indexes 140 to 143, so the fill runs into
  // the end of the table.
  table->SetCount(140);
  FillAmbushers(table);
  EXPECT_EQ(table->GetCount(), 144u) << "the table's end stops the fill";
  const COfficer* o = table->Get(140);
  EXPECT_EQ(o->person, 1451u);
  EXPECT_EQ(o->army, 21u);
  EXPECT_EQ(o->troopKind, 6u);
  EXPECT_EQ(o->field76, 5u);
  EXPECT_EQ(o->direction, 2u);
  EXPECT_TRUE(o->Has(eOS_AMBUSHER | eOS_PLACED | eOS_WITHDRAWN | eOS_DISMISSED));
}

TEST_F(OfficerFills, PersonIndexPlacementsAndTheProxy) {
  PersonOfRecord(3, 12);
  PersonOfRecord(4, 1445);
  PersonOfRecord(0, 61);
  // The proxy's position: 50 and -20 come back as a home of 5000 and -2000, so the file counts in
  // hundreds of units.
  PutField<u16>(env.source.Get(kCharaParamFile), 72, 50);
  PutField<i16>(env.source.Get(kCharaParamFile), 76, -20);
  LoadData();
  g_BattleGlobals.clock = 0.0f;  // night
  // Four entries give two officers: the second names a record past the table and the last is
  // dropped because the call passes false for the second list.
  const auto list = Placements({
      {.record = 3, .x = -12, .z = 40, .wanderRadius = 300, .patrolWait = 6, .voiceKind = 2, .direction = 5,
       .idleActionSet = 101, .army = 9, .joinsLater = 1, .present = 1, .sizeClass = 1, .talkAction = 2},
      {.record = 250},  // past the table: fills nothing
      {.record = 4, .present = 0, .talkAction = 70, .presenceRule = 0},
      {.record = 3},  // the first list's last entry is left out
  });
  // The stale count of 7 shows that the first list starts the table over instead of appending: the
  // result is 2, not 9.
  table->SetCount(7);
  FillOfficersFromPersonIndex(table, list, false);
  ASSERT_EQ(table->GetCount(), 2u);
  const COfficer* a = table->Get(0);
  EXPECT_EQ(a->person, 12u);
  EXPECT_EQ(a->personIndexRecord, 3);
  EXPECT_EQ(a->side, 0u);
  EXPECT_EQ(a->army, 9u);
  // Placement coordinates are in hundreds of units, so -12 becomes -1200 and 40 becomes 4000.
  EXPECT_EQ(a->homeX, -1200.0f);
  EXPECT_EQ(a->homeZ, 4000.0f);
  EXPECT_EQ(a->direction, 5u);
  EXPECT_EQ(a->voiceKind, 2u);
  EXPECT_EQ(a->wanderRadius, 300);
  EXPECT_EQ(a->patrolWait, 6);
  // The placement's 101 is not taken over; the officer gets -1 instead.
  EXPECT_EQ(a->idleActionSet, -1);
  // The placement holds an index that is translated: 2 gives action 932, while the 70 of the next
  // officer has no entry and gives -1.
  EXPECT_EQ(a->talkAction, 932);
  EXPECT_FLOAT_EQ(a->sizeFactor, 0.95f);
  EXPECT_EQ(a->joinsLater, 1u);
  EXPECT_EQ(a->rank, 4u);
  EXPECT_EQ(a->troopKind, 20u);
  EXPECT_EQ(a->fieldEventId, 0x7FFFFFFFu);
  EXPECT_TRUE(a->Has(eOS_IN_USE | eOS_PLACED));
  // Having joinsLater set does not by itself withdraw an officer.
  EXPECT_FALSE(a->Has(eOS_WITHDRAWN));
  const COfficer* b = table->Get(1);
  EXPECT_EQ(b->person, 1445u);
  EXPECT_EQ(b->talkAction, -1) << "an index past the talk action table";
  EXPECT_TRUE(b->Has(eOS_WITHDRAWN));

  // The second list appends all of its entries.
  FillOfficersFromPersonIndex(table, Placements({{.record = 3}}), true);
  EXPECT_EQ(table->GetCount(), 3u);
  EXPECT_TRUE(IsOfficerFromSecondPersonList(table, table->Get(2), 4, 1) == false) << "game mode 0";
  g_BattleGlobals.gameMode = 1;
  // With 4 and 1 passed, index 3 alone belongs to the second list. This fits a first list of four
  // entries that gives up its last one: 4 - 1 = 3.
  EXPECT_TRUE(IsOfficerFromSecondPersonList(table, table->Get(3), 4, 1));
  EXPECT_FALSE(IsOfficerFromSecondPersonList(table, table->Get(4), 4, 1));
  // Back to mode 0 before the proxy steps, which would otherwise run under mode 1.
  g_BattleGlobals.gameMode = 0;

  // The proxy is appended after both lists, at index 3.
  FillProxyOfficer(table);
  ASSERT_EQ(table->GetCount(), 4u);
  COfficer* proxy = table->Get(3);
  EXPECT_EQ(proxy->homeX, 5000.0f);
  EXPECT_EQ(proxy->homeZ, -2000.0f);
  EXPECT_EQ(proxy->voiceKind, 7u);
  EXPECT_EQ(proxy->joinsLater, 1u);
  EXPECT_TRUE(proxy->Has(eOS_WITHDRAWN));
  EXPECT_EQ(proxy->extraBits & kOfficerExtraProxy, kOfficerExtraProxy);
  EXPECT_EQ(FindProxyOfficer(table), proxy);

  // Person changes: the proxy only for the proxy, a row past the table never.
  SetProxyPersonIndex(table->Get(0), 4);
  // Officer 0 is not the proxy, so the call leaves its person alone although record 4 exists.
  EXPECT_EQ(table->Get(0)->person, 12u);
  SetProxyPersonIndex(proxy, 3);
  // The person follows from the record: record 3 was given person 12 at the start.
  EXPECT_EQ(proxy->person, 12u);
  EXPECT_EQ(proxy->personIndexRecord, 3);
  SetOfficerPersonIndex(proxy, 300);
  EXPECT_EQ(proxy->personIndexRecord, 3);
  SetOfficerPersonInFieldMode(proxy, 99);
  EXPECT_EQ(proxy->person, 12u) << "game mode 3 only";
  g_BattleGlobals.gameMode = 3;
  SetOfficerPersonInFieldMode(proxy, 99);
  EXPECT_EQ(proxy->person, 99u);
}

// Night and day presence of person-index placements.
TEST_F(OfficerFills, PresenceRulesFollowTheBattleClock) {
  PersonOfRecord(5, 40);
  LoadData();
  // Clock 0 is night and 43200 is day. Rule 0 withdraws the officer at night, rule 1 by day, and
  // rule 255 leaves it present at night.
  struct Case {
    f32 clock;
    u8 rule;
    bool withdrawn;
  };
  for (const Case& c : {Case{0.0f, 0, true}, Case{43200.0f, 0, false}, Case{0.0f, 1, false},
                        Case{43200.0f, 1, true}, Case{0.0f, 255, false}}) {
    g_BattleGlobals.clock = c.clock;
    COfficer o;
    // The vector is a temporary that lives until the call has returned, so passing its element by
    // reference is valid.
    ASSERT_TRUE(SetupOfficerFromPersonIndex(&o, Placements({{.record = 5, .presenceRule = c.rule}})[0]));
    EXPECT_EQ(o.Has(eOS_WITHDRAWN), c.withdrawn) << c.clock << " rule " << int{c.rule};
  }
}

// The placement person rules (the other persons keep their default troops).
TEST_F(OfficerFills, PlacementPersonRules) {
  LoadData();
  // The bits are the whole expected state word, so an extra bit fails a case just as a lacking one
  // does.
  struct Case {
    u32 person;
    u32 mode;
    bool progressBit0;
    u64 bits;
    u32 troops;
  };
  constexpr u64 kIn = eOS_IN_USE;
  // Person 1493 is the one that depends on more than its number: in mode 3 it gets the spawn group
  // only with progress bit 0 set, in mode 1 without it.
  for (const Case& c : {
           Case{1478, 1, false, kIn, 0},
           Case{1467, 1, false, kIn | eOS_NO_TROOPS_KIND7 | eOS_ELIMINATED | eOS_WITHDRAWN, 0},
           Case{1476, 1, false, kIn | eOS_NO_TROOPS_KIND7 | eOS_ELIMINATED | eOS_WITHDRAWN, 0},
           Case{1493, 3, false, kIn, 0},
           Case{1493, 3, true, kIn | eOS_SPAWN_GROUP, 0},
           Case{1493, 1, false, kIn | eOS_SPAWN_GROUP, 0},
           Case{1479, 1, false, kIn | eOS_SPAWN_GROUP, 0},
           Case{1518, 1, false, kIn | eOS_SPAWN_GROUP, 0},
           Case{1519, 1, false, kIn, 2},
           Case{1398, 1, false, kIn | eOS_TROOP_PERSON_1398, 2},
       }) {
    SCOPED_TRACE(c.person * 10 + c.mode);
    g_BattleGlobals.gameMode = c.mode;
    // A static can be read by the lambda without a capture, and a lambda without captures still
    // converts to a plain function pointer.
    static bool s_bit0;
    s_bit0 = c.progressBit0;
    test::ProgressFake(g_BattleRulesServices).progressBit = [](u32 n) { return n == 0 && s_bit0; };
    COfficer o;
    // The state is compared for equality below, so it has to start from a known 0.
    o.state = 0;
    // Army 1 on side 0 (no scenario: side 1), rank 3, troop count 2.
    SetupOfficerFromPlacement(&o, SOfficerPlacement{c.person, 1, 3, 0, 0, 0, 2, 0, 0, 0, 0});
    EXPECT_EQ(o.state, c.bits);
    EXPECT_EQ(o.troopCount, c.troops);
  }
}

}  // namespace

namespace {

// A story battle's player force: the officer record just past the table's
// count, from the list's last placement with the record of the character.
TEST_F(OfficerFills, AStoryPlayerForceTakesTheRecordPastTheOfficers) {
  PersonOfRecord(0, 7);  // the character's person (0) is record 1's
  LoadData();
  CTroopTable* troops = CreateTroopTable(&env.mainHeap);
  ASSERT_NE(troops, nullptr);
  ResetTroopTable(troops);
  CForceTable forces;
  ResetForceTable(&forces);
  g_BattleGlobals.forceUnitRecords[0] = SForceUnitRecord{};
  const u32 chara = 12;
  // The character number sits in the first four bytes of growth; memcpy writes it without relying
  // on that field's type or alignment.
  std::memcpy(g_BattleGlobals.forceUnitRecords[0].growth, &chara, sizeof chara);
  table->SetCount(5);
  // The last entry supplies the position, 30 and 40 in hundreds of units, but not the record: its
  // 250 is past the table, and the officer ends up with record 1.
  const auto list = Placements({{.record = 3}, {.record = 250, .x = 30, .z = 40, .present = 1, .presenceRule = 2}});

  ASSERT_TRUE(SetupPlayerForceFromPersonIndex(&forces, table, troops, list, false, 0));
  const COfficer* o = table->Get(5);
  EXPECT_EQ(table->GetCount(), 5u) << "the count is not raised";
  EXPECT_EQ(o->personIndexRecord, 1);
  EXPECT_TRUE(o->Has(eOS_PLACED));
  EXPECT_TRUE(o->Has(eOS_PLAYER1));
  EXPECT_FLOAT_EQ(o->homeX, 3000.0f);
  EXPECT_EQ(forces.Get(0)->leader, o);
  EXPECT_TRUE(forces.Get(0)->IsActive());
  // Both refusals: a force index of 4 is out of range, and an empty list has no last placement to
  // use.
  EXPECT_FALSE(SetupPlayerForceFromPersonIndex(&forces, table, troops, list, false, 4));
  EXPECT_FALSE(SetupPlayerForceFromPersonIndex(&forces, table, troops, {}, false, 1));
  DestroyTroopTable(troops);
}

}  // namespace
