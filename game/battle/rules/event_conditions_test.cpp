/*
 * Builds a small battle by hand, runs condition records through the evaluator and compares the
 * returned force masks. A test hands its records to Eval, which stores them in the fixture's one
 * event and evaluates them against the fixture's one cache. RecheckEvent reaches that same cache
 * through the event's context, so a fresh evaluation has to come before a recheck that is meant to
 * read stored results. Between calls the tests change the battle through the global tables and the
 * HUD state. Further tests cover the operator, mask, unit id and side helpers and the timer step.
 */
#include "game/battle/rules/event_conditions.h"

#include <gtest/gtest.h>

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/rules/battle_managers_test_support.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

namespace {

// SetUp marks officers 0, 1, 2 and 5 as in use and gives force 3 neither the active flag nor a
// leader. Expected masks rely on these gaps, for example officer 7 as the missing officer.
class EventConditions : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without the
    // managers.
    ASSERT_TRUE(::test::InstallBattleManagers(&env.mainHeap));
    ASSERT_TRUE(::test::InstallBattleEventHudState(&env.mainHeap));
    g_BattleGlobals.gameMode = 1;
    g_pOfficerTable->SetCount(8);
    set.states.assign(4, 0);
    // RecheckEvent takes neither set nor cache as an argument and finds them through these
    // pointers. The three members are declared before the event and therefore outlive it.
    event.context = {&set, &runner, &cache};
    // Forces 0-2 led by officers 0-2; officers 0 and 1 are players'.
    for (u32 f = 0; f < 3; ++f) {
      CForce* force = g_pForceTable->Get(f);
      force->flags = kForceFlagActive;
      force->leader = Officer(f, f < 2 ? u64{eOS_PLAYER1} : u64{0});
    }
    Officer(5, 0)->koCount = 7;
  }
  void TearDown() override {
    ::test::RemoveBattleEventHudState();
    ::test::RemoveBattleManagers();
    // The managers and the HUD state were installed on env's heap, so they are removed before the
    // base fixture is torn down.
    RulesTest::TearDown();
  }
  // Overwrites the whole state word, so bits set earlier on the same officer are lost. Tests that
  // must keep them use |= on the state instead.
  COfficer* Officer(u32 i, u64 bits) {
    COfficer* o = g_pOfficerTable->Get(i);
    o->state = eOS_IN_USE | bits;
    return o;
  }
  // Replaces the event's records but keeps the cache, so results of an earlier call stay in slots
  // that the new records do not reach.
  u32 Eval(std::vector<SEventCondition> records, bool recheck = false) {
    event.conditions = std::move(records);
    return EvaluateEventConditions(event, cache, recheck);
  }
  // Parameters left out stay 0. The copy has no bounds check, so the list must not be longer than
  // the record's parameter array.
  static SEventCondition C(u32 id, std::initializer_list<u16> p = {}) {
    SEventCondition c{id, {}};
    std::copy(p.begin(), p.end(), c.p);
    return c;
  }

  CBattleEventSet set;
  CEventActionRunner runner;
  CEventConditionCache cache;
  CBattleEvent event;
};

TEST_F(EventConditions, TreeNodes) {
  EXPECT_EQ(Eval({}), 15u);
  EXPECT_EQ(Eval({C(254, {0})}), 15u);
  EXPECT_EQ(Eval({C(255, {0})}), 15u);
  // The node's first parameter is its child count. Class 49 yields 15 for parameter 0 and 0 for
  // parameter 1, so all-of gives 15 & 0 = 0, while any-of below gives 0 | 15 = 15.
  EXPECT_EQ(Eval({C(255, {2}), C(49, {0}), C(49, {1})}), 0u);
  EXPECT_EQ(Eval({C(254, {2}), C(49, {1}), C(49, {0})}), 15u);
  // Nested: all(any(0, 15), 15); records after the root's subtree are never read.
  EXPECT_EQ(Eval({C(255, {2}), C(254, {2}), C(49, {1}), C(49, {0}), C(49, {0}), C(49, {1})}), 15u);
  // A node claiming more children than there are records stops at the end.
  EXPECT_EQ(Eval({C(255, {200}), C(49, {0})}), 15u);
  // Ids without a class are false.
  EXPECT_EQ(Eval({C(42)}), 0u);
  // 78 equals kConditionClassCount and is thus the first id past the class range, while 42 and 43
  // are gaps inside it.
  EXPECT_EQ(Eval({C(78)}), 0u);
  EXPECT_EQ(CreateEventCondition(43), nullptr);
}

TEST_F(EventConditions, GameModeZeroShiftsLeafIdsButNotNodes) {
  g_BattleGlobals.gameMode = 0;
  // Leaf ids move up by 65 in game mode 0 (3 becomes 68, 2 becomes 67). Node id 254 must stay, or
  // the tree would lose its structure.
  EXPECT_EQ(AdjustConditionId(3), 68u);
  EXPECT_EQ(AdjustConditionId(254), 254u);
  // Leaf 2 is class 67 (progress bit), read as false without progress data, expectation 0 passes.
  EXPECT_EQ(Eval({C(254, {1}), C(2, {5, 0})}), 15u);
}

TEST_F(EventConditions, RecheckReadsTheCacheUnlessTheClassAllows) {
  g_pBattleEventHudState->Data().counters[2] = 4;
  event.fire.forceClass = 1;
  // Both leaves ask whether counter 2 equals 4 and differ in the last parameter alone, where 1
  // lets a recheck test again. The root takes slot 0 and the leaves slots 1 and 2.
  event.conditions = {C(255, {2}), C(24, {2, 4, 2, 0}), C(24, {2, 4, 2, 1})};
  EXPECT_EQ(EvaluateEventConditions(event, cache, false), 15u);
  g_pBattleEventHudState->Data().counters[2] = 5;
  // The first leaf answers from the cache, the second re-tests and fails.
  EXPECT_EQ(RecheckEvent(event), 0u);
  EXPECT_EQ(cache.results[2], 0u);  // a re-test stores its result
  g_pBattleEventHudState->Data().counters[2] = 4;
  EXPECT_EQ(RecheckEvent(event), 2u);  // the firing's force bit
  // Victory events read only the cache, even where the class allows a re-test.
  event.conditions = {C(24, {2, 4, 2, 1})};
  g_pBattleEventHudState->Data().counters[2] = 4;
  EXPECT_EQ(EvaluateEventConditions(event, cache, false), 15u);
  g_pBattleEventHudState->Data().counters[2] = 9;
  // The victory recheck has to run before the ordinary one: it reads the 15 cached while the
  // counter was 4, and the ordinary re-test against 9 would replace that with 0.
  event.kind = kEventKindVictory;
  EXPECT_EQ(RecheckEvent(event), 2u);
  event.kind = 1;
  EXPECT_EQ(RecheckEvent(event), 0u);
  // A forced event returns the full mask 15 although its condition fails with the counter at 9,
  // and the mask is not cut down to force 1's bit.
  set.states[0] = eES_FORCED;
  EXPECT_EQ(RecheckEvent(event), 15u);
}

TEST_F(EventConditions, RecheckWalksTheChainAndStopsOnALoop) {
  set.events.resize(2);
  set.events[0].index = 0;
  set.events[0].next = 1;
  set.events[0].context = event.context;
  set.events[1].index = 1;
  set.events[1].next = 0;  // leads back
  set.events[1].conditionBase = 0;
  set.events[1].conditions = {C(49, {1})};
  set.events[1].context = event.context;
  // Force class 4 stands for the four forces together, so a chain that holds gives 15, where class
  // 1 in the test above gave 2.
  set.events[0].fire.forceClass = 4;
  EXPECT_EQ(EvaluateEventConditions(set.events[1], cache, false), 0u);
  EXPECT_EQ(RecheckEvent(set.events[0]), 0u);
  set.events[1].conditions = {C(49, {0})};
  // The record has changed, so it is evaluated afresh to replace the cached 0 before the chain is
  // rechecked.
  EXPECT_EQ(EvaluateEventConditions(set.events[1], cache, false), 15u);
  EXPECT_EQ(RecheckEvent(set.events[0]), 15u);
}

struct LeafCase {
  const char* what;
  SEventCondition record;
  // The whole result mask, not a yes or no: 13, for instance, is forces 0, 2 and 3.
  u32 expected;
};

TEST_F(EventConditions, LeafClasses) {
  COfficer* victim = Officer(6, eOS_DEFEATED);
  victim->defeatedBy = g_pOfficerTable->Get(1);
  // The leaders' counts add up to 10 + 20 + 40 = 70, and those of the two player leaders to 30.
  // The 256 and 257 cases depend on both sums.
  g_pOfficerTable->Get(0)->koCount = 10;
  g_pOfficerTable->Get(1)->koCount = 20;
  g_pOfficerTable->Get(2)->koCount = 40;
  g_pOfficerTable->Get(1)->playerKoCount = 5;
  // Counter 3 serves as the checkpoint value: 70 - 30 = 40 for the four leaders and 30 - 30 = 0
  // for the players'.
  g_pBattleEventHudState->Data().counters[3] = 30;
  // Against the checkpoint of 30 this gives 12 - 30 = -18, which is 0xFFEE as a 16-bit parameter,
  // so that case passes only with a signed comparison.
  g_BattleGlobals.sideTally[1] = 12;
  g_BattleGlobals.playerCount = 2;
  SEventTimer& stopped = g_pBattleEventHudState->Data().timers[4];
  stopped = {-1.0f, -1.0f, 1, 0, 0};
  SEventTimer& expired = g_pBattleEventHudState->Data().timers[5];
  expired = {-1.0f, -1.0f, 1, 1, 0};
  SEventTimer& running = g_pBattleEventHudState->Data().timers[6];
  // The first number is the time left and the second the limit, so the elapsed time is 60 - 20 =
  // 40.
  running = {20.0f, 60.0f, 1, 0, 0};
  g_pBattleEventHudState->Data().openedBoxes = u64{1} << 63;
  g_pForceTable->playerForces[0] = g_pForceTable->Get(0);
  g_pForceTable->playerForces[1] = g_pForceTable->Get(1);
  g_pOfficerTable->Get(5)->extraBits = 1;
  // Bit 63 of word 1 is object 64 + 63 = 127, the last one the two words can hold.
  g_pBattleEventHudState->Data().stageObjectBits[1] = u64{1} << 63;
  const LeafCase cases[] = {
      {"KO count of officer 5 (7 < 8)", C(0, {5, 8, 0}), 15},
      {"KO count of a missing officer", C(0, {7, 0, 3}), 0},
      {"KO counts per leader: 256 gives the mask", C(0, {256, 15, 0}), 1},
      {"KO counts per leader: 257 only players'", C(0, {257, 15, 3}), 2},
      {"player KO count of force 1's leader", C(1, {1, 1, 5, 2}), 2},
      {"each force's leader player KO count", C(1, {1, 5, 0, 2}), 13},
      {"sum of the leaders' KO counts", C(1, {0, 0, 70, 2}), 15},
      {"KO count since checkpoint, 256 sums four leaders", C(2, {256, 3, 40, 2}), 15},
      {"KO count since checkpoint, 257 only players'", C(2, {257, 3, 0, 2}), 15},
      {"ids of 1934 and above", C(2, {2000, 3, 0, 1}), 0},
      {"defeated by officer 1", C(7, {1, 6}), 15},
      {"defeated by, leaders' mask", C(7, {256, 6}), 2},
      {"defeated by another", C(7, {0, 6}), 0},
      {"officer status: defeated", C(10, {6, 2, 1}), 15},
      {"officer status: not withdrawn", C(10, {5, 0, 0}), 15},
      {"officer status: bad expectation", C(10, {5, 0, 2}), 0},
      {"side tally of side 1", C(21, {1, 2, 12, 2}), 15},
      {"side count with bad selector", C(21, {1, 7, 0, 2}), 0},
      {"side tally since checkpoint, signed", C(3, {1, 2, 3, 0xFFEE, 2}), 15},
      {"stopped timer without expired word", C(23, {4, 0, 3, 0}), 0},
      {"expired timer, elapsed with op 3", C(23, {5, 0, 3, 0}), 15},
      {"expired timer, left with op 3", C(23, {5, 0, 3, 1}), 0},
      {"running timer elapsed 40 >= 40", C(23, {6, 40, 1, 0}), 15},
      {"running timer left 20 > 20", C(23, {6, 20, 0, 1}), 0},
      {"running timer elapsed 30 < 40: constant p1, operator p2", C(23, {6, 30, 4, 0}), 15},
      {"bad operator", C(24, {3, 7, 30}), 0},
      {"player count 2", C(31, {2}), 15},
      {"game mode 1", C(39, {1}), 15},
      {"not online", C(41, {0}), 15},
      {"online selector out of range", C(41, {2}), 0},
      {"constant 0", C(49, {0}), 15},
      {"box 63 opened", C(59, {63}), 15},
      {"box 64 is out of range", C(59, {64}), 0},
      {"stage object 127 set off", C(63, {127}), 15},
      {"stage object 128 is out of range", C(63, {128}), 0},
      {"HUD flag bits of battle flag 6", C(26, {6, 0}), 15},
      {"battle flag without a mask", C(26, {40, 1}), 0},
      {"players' KO counts since checkpoint 30 (0 <= 0)", C(40, {3, 0, 3}), 15},
      {"extra bit 0 of officer 5", C(65, {5}), 15},
      {"extra bit 4 of officer 5", C(75, {5}), 0},
      {"extra bit (6 + 58) mod 64 = 0", C(76, {5, 6}), 15},
      {"extra bit of a missing officer", C(65, {7}), 0},
  };
  // Each case is evaluated afresh with its own records, so the order of the table does not matter.
  // The label names the failing row.
  for (const LeafCase& c : cases) EXPECT_EQ(Eval({c.record}), c.expected) << c.what;
}

TEST(EventConditionHelpers, OperatorsAndMasks) {
  struct OpCase {
    u32 constant, value, op;
    // The last row compares equal numbers under operator 5, which shows that an unknown operator
    // is false whatever the operands.
    bool expected;
  } ops[] = {{5, 4, 0, true}, {5, 5, 0, false}, {5, 5, 1, true}, {5, 5, 2, true}, {4, 5, 3, true},
             {5, 5, 4, false}, {4, 5, 4, true}, {1, 1, 5, false}};
  for (const OpCase& c : ops) EXPECT_EQ(CompareByOperator(c.constant, c.value, c.op), c.expected) << c.op;
  EXPECT_TRUE(CompareSigned16(0xFFFF, 0, 4));  // -1 < 0
  EXPECT_EQ(GetBattleFlagMask(0), u64{1} << 18);
  EXPECT_EQ(GetBattleFlagMask(16), u64{1} << 32);
  EXPECT_EQ(GetBattleFlagMask(2), 0u);
  EXPECT_EQ(GetBattleFlagMask(17), 0u);
  EXPECT_EQ(GetTroopFlagShift(3), 38u);
  EXPECT_EQ(GetTroopFlagShift(4), 0u);
  EXPECT_EQ(ForceBit(3), 8u);
  // A force number of 9 does not shift out of range but gives the bit of force 0.
  EXPECT_EQ(ForceBit(9), 1u);
}

TEST_F(EventConditions, ResolvesEventUnitIds) {
  // Game modes 1-3: the two placements below N stand for the leaders of
  // forces 0 and 1 when that force took over an officer.
  env.source.Set(kEventLineFileId, ::test::BuildLineFile({}));
  ASSERT_TRUE(CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {}));
  std::vector<u8> file = ::test::BuildEventFixture({}, 40);
  const std::span<const u8> files[] = {file};
  ASSERT_TRUE(GetBattleEventSystem()->SetUp(files));
  g_pForceTable->Get(1)->flags |= kForceFlagTookOfficer;
  g_pForceTable->Get(1)->leader = g_pOfficerTable->Get(4);
  // With 40 placements, 39 stands for force 1 and 38 for force 0. Force 0 has not taken over an
  // officer yet, so 38 comes back unchanged until its flag is set below.
  EXPECT_EQ(ResolveEventUnitId(39, 1, true), 4u);
  EXPECT_EQ(ResolveEventUnitId(38, 1, true), 38u);
  EXPECT_EQ(ResolveEventUnitId(39, 1, false), 39u);
  g_pForceTable->Get(0)->flags |= kForceFlagTookOfficer;
  EXPECT_EQ(ResolveEventUnitId(38, 1, true), 0u);
  EXPECT_EQ(ResolveEventUnitId(257, 1, true), 257u);
  CBattleEventSystem::Destroy();
  // Game mode 0.
  g_BattleGlobals.gameMode = 0;
  SetScenarioEventPlacementCount(20);
  EXPECT_EQ(ResolveEventUnitId(257, 1, false), 0u);
  EXPECT_EQ(ResolveEventUnitId(5, 1, false), 24u);
  EXPECT_EQ(ResolveEventUnitId(143, 1, false), 143u);
  EXPECT_EQ(ResolveEventUnitId(65535, 0, false), 255u);
  EXPECT_EQ(ResolveEventUnitId(12, 0, false), 12u);
  EXPECT_EQ(ResolveEventUnitId(19, 0, false), 0u);
  // The count is set through a free function and not held by the fixture, so it is put back to 0
  // for later tests.
  SetScenarioEventPlacementCount(0);
}

TEST_F(EventConditions, SupportLookups) {
  Officer(3, eOS_AREA_HOLDER | eOS_DEFEATED)->side = 1;
  g_pOfficerTable->Get(3)->rank = 3;
  g_pOfficerTable->Get(3)->defeatedBy = g_pOfficerTable->Get(0);
  g_pOfficerTable->Get(0)->side = 0;
  g_pOfficerTable->Get(0)->rank = 1;
  EXPECT_EQ(GetOfficerEffectiveSide(g_pOfficerTable->Get(3)), 0u);
  EXPECT_EQ(GetOfficerEffectiveSide(nullptr), 2u);
  EXPECT_EQ(CountOfficersOfSide(0, 1), 1u);  // the fallen area holder counts for its defeater
  EXPECT_EQ(CountOfficersOfSide(1, 1), 0u);
  // With this state bit the fallen officer counts for its own side 1 again, although its defeater
  // is still recorded.
  g_pOfficerTable->Get(3)->state |= u64{1} << 28;
  EXPECT_EQ(GetOfficerEffectiveSide(g_pOfficerTable->Get(3)), 1u);
  g_BattleGlobals.playerForceCount = 2;
  g_pOfficerTable->Get(1)->state |= eOS_DEFEATED;
  EXPECT_EQ(CountDefeatedPlayerLeaders(), 1u);
  const u32 kinds[] = {6, 5, 0, 3, 4, 4, 6};
  for (u32 n = 0; n < 7; ++n) EXPECT_EQ(MapAnnouncementKind(n), kinds[n]) << n;
  EXPECT_EQ(GetPairFirst(5), 2u);
  EXPECT_EQ(GetPairSecond(6), 1u);
  EXPECT_EQ(GetPairFirst(8), 0u);
  EXPECT_EQ(SelectUnlessFlag(7, true), -1);
  EXPECT_EQ(SelectUnlessFlag(7, false), 7);
}

}  // namespace

namespace {

TEST_F(EventConditions, TimersCountDownAndStopAtMinusOne) {
  SEventTimer* t = g_pBattleEventHudState->Data().timers;
  g_BattleGlobals.timeLimit = 300.0f;
  g_BattleGlobals.elapsed = 120.0f;
  t[1] = {1.0f, 5.0f, 1, 0, 0};
  t[2] = {1.0f, 5.0f, 0, 0, 0};  // inactive
  // The steps are exact in binary, so the floats can be compared for equality. Timer 1 goes from 1
  // to 0.25, then to -0.25, which is below 0 and is replaced by -1.
  AdvanceEventTimers(0.75f);
  EXPECT_EQ(t[0].value, 180.0f);
  EXPECT_EQ(t[1].value, 0.25f);
  EXPECT_EQ(t[2].value, 1.0f);
  AdvanceEventTimers(0.5f);
  EXPECT_EQ(t[1].value, -1.0f);
  EXPECT_EQ(t[1].limit, -1.0f);
  EXPECT_EQ(t[1].expired, 1u);
  EXPECT_EQ(t[1].active, 1u);
  // The expired timer now passes "elapsed at least" tests and fails "left" tests.
  EXPECT_EQ(Eval({C(23, {1, 0, 3, 0})}), 15u);
  g_BattleGlobals.gameMode = 0;
  AdvanceEventTimers(0.5f);
  EXPECT_EQ(t[0].value, 0.0f);
}

}  // namespace
