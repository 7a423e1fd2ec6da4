/*
 * Runs the officer, troop and force actions by their numeric ids through the event system and
 * checks the records they change. In each action the first number is the id and the rest are its
 * values. Run makes a new system for every call, but the officer, troop and force tables last for
 * the whole test, so a later run builds on what an earlier one left. Calls to refresh the force
 * orders and to wipe out a troop end in fakes that only record them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/event_actions.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

struct OfficerActionsRecord {
  u32 refreshes = 0;
  std::vector<u32> wiped;
};
// The callbacks capture nothing, so they reach the fixture's record through this pointer, which is
// valid between SetUp and TearDown.
OfficerActionsRecord* g_officerActions = nullptr;

// Four placements: ids 2 and 3 are the player-leader ids of the events.
class EventOfficerActions : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(SetUpEventBattle(12));
    g_officerActions = &rec;
    test::EventUnitsFake(g_BattleRulesServices).refreshForceOrders = [] { ++g_officerActions->refreshes; };
    eventStageFake.wipeOutOfficerTroop = [](COfficer* o) {
      g_officerActions->wiped.push_back(g_pOfficerTable->IndexOf(o));
    };
  }
  void TearDown() override {
    CBattleEventSystem::Destroy();
    ::test::RemoveBattleManagers();
    g_officerActions = nullptr;
    RulesTest::TearDown();
  }
  // Runs one event of kind 0 holding `actions` through a frame.
  void Run(const std::vector<std::vector<u16>>& actions, u8 flags = 0) {
    // Dropping the previous system first allows several runs in one test without events of the
    // earlier run firing again.
    CBattleEventSystem::Destroy();
    ASSERT_TRUE(CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {64, 10, 64}));
    file = ::test::BuildEventFixture({{.flags = flags, .actions = actions}}, 4);
    const std::span<const u8> files[] = {file};
    ASSERT_TRUE(GetBattleEventSystem()->SetUp(files));
    // Start-up events go through their own pass; the others fire in an ordinary update.
    if (flags & eEF_START_UP) GetBattleEventSystem()->RunStartPass();
    else GetBattleEventSystem()->Update(0.0f);
  }
  // Resets the state word, the person and the dirty mark; move mode, target, side and moreState
  // keep their values. The default person is shared, so a test on encounter bits has to give its
  // officers their own.
  COfficer* Officer(u32 i, u64 bits = 0, u32 person = 600) {
    COfficer* o = g_pOfficerTable->Get(i);
    o->state = eOS_IN_USE | bits;
    o->person = person;
    o->dirty = 0;
    return o;
  }
  CForce* Force(u32 f, COfficer* leader) {
    CForce* force = g_pForceTable->Get(f);
    force->flags = kForceFlagActive;
    force->leader = leader;
    // The link is needed both ways: the actions go from force to leader and from officer to force.
    leader->forceIndex = f;
    return force;
  }

  std::vector<u8> file;
  OfficerActionsRecord rec;
};

TEST_F(EventOfficerActions, OfficerFlagNumbersMapToStateBits) {
  struct Case {
    u16 number, how;
    u64 state, more;  // expected, from a bare in-use officer
  };
  // The rows that expect no change cover removal with `how` 0, numbers that set no officer bit
  // here (24, 33, 40) and a `how` of 2. Number 19 lands in the second word, as bit 66.
  const Case cases[] = {
      {0, 1, u64{1} << 22, 0}, {13, 1, u64{1} << 14, 0}, {39, 1, u64{1} << 18, 0}, {19, 1, 0, u64{1} << 2},
      {30 + 0, 0, 0, 0},       {24, 1, 0, 0},            {33, 1, 0, 0},            {40, 1, 0, 0},
      {0, 2, 0, 0},            {28, 1, eOS_GUARDED, 0},  {28, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    COfficer* o = Officer(5);
    // Officer() leaves this word alone, so the bit set by number 19 would otherwise carry over
    // into the next case.
    o->moreState = 0;
    Run({{4, 5, c.number, c.how}});
    EXPECT_EQ(o->state, eOS_IN_USE | c.state);
    EXPECT_EQ(o->moreState, c.more);
  }
  // Clearing.
  COfficer* o = Officer(5, u64{1} << 22);
  Run({{4, 5, 0, 0}});
  EXPECT_EQ(o->state, eOS_IN_USE);
  EXPECT_EQ(o->dirty, 1);
}

TEST_F(EventOfficerActions, EncounterBitsFollowTheDisplayPerson) {
  Force(0, Officer(0, eOS_PLAYER1, 700));
  COfficer* twin = Officer(6, 0, 700);    // shows force 0's leader
  COfficer* player = Officer(2, eOS_PLAYABLE, 650);
  // The force index alone decides which bit goes back to the other leader; officer 2 need not lead
  // force 2.
  player->forceIndex = 2;
  COfficer* same = Officer(7, 0, 650);    // the same person as officer 2
  COfficer* other = Officer(8, 0, 651);
  Run({{4, 2, 4, 1}});  // flag 4: bit 32
  EXPECT_TRUE(player->Has(u64{1} << 32));
  EXPECT_TRUE(same->Has(u64{1} << 32));
  EXPECT_FALSE(other->Has(u64{1} << 32));
  // Force 0's leader's person takes bit 32 + 2.
  EXPECT_TRUE(twin->Has(u64{1} << 34));
  EXPECT_TRUE(g_pOfficerTable->Get(0)->Has(u64{1} << 34));
  // Bit 34 belongs to the person of force 0's leader, so the double of officer 2 must not get it.
  EXPECT_FALSE(same->Has(u64{1} << 34));
}

TEST_F(EventOfficerActions, RemovalFlagOnlyInStartUpEvents) {
  COfficer* o = Officer(5);
  Run({{4, 5, 30, 1}});
  EXPECT_EQ(o->state, eOS_IN_USE);
  Run({{4, 5, 30, 1}}, eEF_START_UP);
  EXPECT_TRUE(o->Has(eOS_WITHDRAWN | eOS_ELIMINATED));
  EXPECT_EQ(o->moreState & kOfficerMoreNoTroops, kOfficerMoreNoTroops);
}

TEST_F(EventOfficerActions, OrdersRespectPlayersAndPutPlayableOfficersUnderTheEventOrder) {
  COfficer* playable = Officer(3, eOS_PLAYABLE);
  CForce* force = Force(1, playable);
  playable->moveMode = 1;
  COfficer* driven = Officer(4, eOS_PLAYER1);
  driven->moveMode = 1;
  // Mode 5 is unknown, but the order itself is accepted, so the force of officer 3 still goes
  // under the event order.
  Run({{28, 3, 5}, {28, 4, 0}});
  EXPECT_EQ(force->order, u32{eFO_HELD});  // id 3 is a player-leader id
  EXPECT_EQ(playable->moveMode, 1u);       // mode 5 changes no mode
  EXPECT_EQ(driven->moveMode, 1u);         // a player drives it
  // Not a player-leader id: a playable officer refuses it.
  COfficer* five = Officer(5, eOS_PLAYABLE);
  five->moveMode = 1;
  Force(2, five);
  Run({{28, 5, 0}});
  EXPECT_EQ(five->moveMode, 1u);
  // The refusal comes before the event order is applied, so the force keeps no order.
  EXPECT_EQ(g_pForceTable->Get(2)->order, u32{eFO_NONE});
  // An enemy officer takes it.
  COfficer* enemy = Officer(9);
  enemy->moveMode = 1;
  // A non-zero start value lets the test see that the order ends the approach.
  enemy->approachState = 2;
  Run({{28, 9, 4}});
  EXPECT_EQ(enemy->moveMode, 4u);
  EXPECT_EQ(enemy->approachState, 0u);
}

TEST_F(EventOfficerActions, TargetOrders) {
  Force(0, Officer(0, eOS_PLAYER1));
  Force(1, Officer(1));
  COfficer* target = Officer(9);
  // 257 reaches only leaders driven by a player, here officer 0; 256 reaches the leaders of all
  // forces, so officer 1 follows in the next run.
  Run({{29, 257, 9}});
  EXPECT_EQ(g_pOfficerTable->Get(0)->target, target);
  EXPECT_EQ(g_pOfficerTable->Get(1)->target, nullptr);
  Run({{29, 256, 9}});
  EXPECT_EQ(g_pOfficerTable->Get(1)->target, target);
  // With approach, enemy side: not wanted gives the fixed state.
  COfficer* enemy = Officer(7);
  // Side 1 matters: on side 0 the approach state would be 3 whether an approach is wanted or not.
  enemy->side = 1;
  enemy->moveMode = 0;
  Run({{30, 7, 9, 0}});
  EXPECT_EQ(enemy->target, target);
  EXPECT_EQ(enemy->approachState, 3u);
  EXPECT_EQ(enemy->approachFlag, 1u);
  EXPECT_TRUE(enemy->Has(eOS_ADVANCING));
  Run({{30, 7, 9, 1}});
  EXPECT_EQ(enemy->approachState, 1u);  // no character: far
  // A missing target or move mode 2 refuses the order.
  COfficer* busy = Officer(6);
  busy->moveMode = 2;
  // Officer 6 is refused for its move mode, and 200 names no officer, so officer 7 keeps the
  // target it had.
  Run({{29, 6, 9}, {29, 7, 200}});
  EXPECT_EQ(busy->target, nullptr);
  EXPECT_EQ(enemy->target, target);
}

TEST_F(EventOfficerActions, ForceFlagsBySelector) {
  for (u32 f = 0; f < 4; ++f) Force(f, Officer(f));
  // Selector 4 means the local player's force, which this makes force 2; the flag must appear
  // there and nowhere else.
  g_BattleGlobals.forceOfPlayer[0] = 2;
  Run({{18, 4, 1}});
  for (u32 f = 0; f < 4; ++f) EXPECT_EQ(g_pForceTable->Get(f)->flags & 2u, f == 2 ? 2u : 0u) << f;
  EXPECT_EQ(rec.refreshes, 1u);
  // 7 is neither a force index nor 4, so it selects all the forces.
  Run({{19, 7, 1}}, eEF_START_UP);
  for (u32 f = 0; f < 4; ++f) EXPECT_EQ(g_pForceTable->Get(f)->flags & 4u, 4u) << f;
  EXPECT_EQ(rec.refreshes, 1u);  // start-up events leave the orders
  Run({{19, 7, 1}});
  EXPECT_EQ(rec.refreshes, 1u);  // nothing changed
}

TEST_F(EventOfficerActions, TroopRatesOfASideOrAnOfficer) {
  auto troopOf = [](COfficer* o, u32 index) {
    CTroop* t = g_pTroopTable->Get(index);
    t->flags = eTF_IN_USE | eTF_LEADER;
    t->rateA = t->rateB = 1.0f;
    o->firstTroop = t;
    return t;
  };
  COfficer* a = Officer(5);
  a->side = 1;
  COfficer* b = Officer(6);
  b->side = 0;
  CTroop* ta = troopOf(a, 0);
  CTroop* tb = troopOf(b, 1);
  // The first action sets rate A of side 1 to 250 percent. The second adds 50 percent to rate B of
  // officer 6, so 1.0 becomes 1.5.
  Run({{25, 0, 256, 1, 0, 250}, {25, 1, 6, 0, 1, 50}});
  EXPECT_FLOAT_EQ(ta->rateA, 2.5f);
  // Officer 6 is on side 0, so the sweep over side 1 passes it by.
  EXPECT_FLOAT_EQ(tb->rateA, 1.0f);
  EXPECT_FLOAT_EQ(tb->rateB, 1.5f);
}

// Action 23 on a spawned troop: its characters' life changes through the
// AI, unless p3 asks to leave spawned troops alone.
TEST_F(EventOfficerActions, TroopLifeOfASpawnedTroopSkippedOnRequest) {
  // Static, so that the callback can reach it without a capture; the clear drops what an earlier
  // run of the test left.
  static std::vector<i32> changes;
  changes.clear();
  troopsFake.changeSpawnedTroopLife = [](CTroop*, i32 percent) { changes.push_back(percent); };
  COfficer* o = Officer(5);
  CTroop* t = g_pTroopTable->Get(0);
  t->flags = eTF_IN_USE | eTF_LEADER | eTF_SPAWNED;
  o->firstTroop = t;
  // Event values are 16 bits without sign: -40 is stored as 65496 and read back as -40 by the
  // action.
  const u16 cut = static_cast<u16>(-40);
  Run({{23, 5, cut, 0, 1}});
  EXPECT_TRUE(changes.empty()) << "skipping spawned troops was asked for";
  Run({{23, 5, cut, 0, 0}});
  EXPECT_EQ(changes, std::vector<i32>{-40});
  troopsFake.changeSpawnedTroopLife = nullptr;
}

TEST_F(EventOfficerActions, LeavingAndReturning) {
  COfficer* withdrawn = Officer(5, eOS_WITHDRAWN);
  Run({{61, 5, 1}});
  // An officer already withdrawn ignores action 61, so neither the elimination nor the dismissed
  // bit, 31, appears.
  EXPECT_FALSE(withdrawn->Has(eOS_ELIMINATED | (u64{1} << 31)));
  COfficer* o = Officer(6);
  Run({{61, 6, 9}});
  // 9 is no known way of leaving, so only the dismissed bit is set.
  EXPECT_EQ(o->state, eOS_IN_USE | (u64{1} << 31));
  // The dismissed bit does not block a further action 61, and the faked wipe-out leaves the
  // officer's state alone, so the removal after it still works.
  Run({{61, 6, 2}, {61, 6, 1}});
  EXPECT_EQ(rec.wiped, std::vector<u32>{6});
  EXPECT_TRUE(o->Has(eOS_ELIMINATED));
  // The withdrawn officer comes back and counts for its side.
  withdrawn->side = 1;
  Run({{60, 5}});
  EXPECT_FALSE(withdrawn->Has(eOS_WITHDRAWN));
  EXPECT_EQ(g_BattleGlobals.sideCountC[1], 1u);
}

TEST_F(EventOfficerActions, WarpRatesTalkAndTroopValues) {
  COfficer* o = Officer(5);
  CTroop* t = g_pTroopTable->Get(0);
  t->flags = eTF_IN_USE | eTF_LEADER;
  o->firstTroop = t;
  Run({{63, 5, 3, 4, 1}, {101, 5, 50, 60, 70, 80, 90, 33, 0x1FF}, {105, 5, 77, 12}, {105, 5, 78, 62},
       {82, 5, 1, 1}, {82, 5, 3, 1}, {82, 5, 3, 0}, {82, 5, 2, 1}, {109, 5, 4}});
  // Cell 3, 4 is aimed at its middle: 3 * 1000 + 500 and 4 * 1000 + 500.
  EXPECT_EQ(t->storedX, 3500.0f);
  EXPECT_EQ(t->storedZ, 4500.0f);
  EXPECT_EQ(o->destX, 3500.0f);
  EXPECT_FLOAT_EQ(o->rates[0], 0.5f);
  EXPECT_FLOAT_EQ(o->rates[4], 0.9f);
  // Action 101 writes five rates; the sixth keeps its start value.
  EXPECT_EQ(o->rates[5], 1.0f);
  EXPECT_EQ(t->speed, 33.0f);
  EXPECT_EQ(o->byte172, 0xFF);
  // The second action 105 stores its event id although its talk index is refused.
  EXPECT_EQ(o->fieldEventId, 78u);
  EXPECT_EQ(o->talkAction, 942);  // index 62 is past the table: kept
  // 24 covers both flags. Flag 8 is set, flag 16 is set and cleared again, and the selector 2
  // picks no flag, which leaves 8.
  EXPECT_EQ(t->flags & 24u, 8u);
  EXPECT_EQ(o->idleActionSet, -1);  // game mode 3 only
}

}  // namespace
