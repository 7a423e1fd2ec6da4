/*
 * Runs event action records and checks the traces they leave in the HUD data, the battle globals,
 * the officer and troop tables and the reward lists. In most tests the actions are packed into a
 * one-file fixture, the event system is created and set up from it, and one update of zero seconds
 * fires the event and its queue. Requests that leave the rules end in fakes that write to one
 * shared record. The event system is a single global object, so a test that runs a second fixture
 * destroys the first system beforehand, while battle globals and tables carry over between the two
 * runs.
 */
#include "game/battle/rules/event_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/rules/battle_event_test_support.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/battle_text.h"
#include "game/battle/rules/battle_text_test_support.h"
#include "game/battle/rules/event_support.h"
#include "game/battle/rules/objective_slots.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

using Actions = std::vector<std::vector<u16>>;

// Collects what the fakes were asked to do, in call order. The fakes are lambdas without captures,
// so they can't see the fixture and reach this record through the global pointer below.
struct ActionsRecord {
  std::vector<u32> sounds;
  std::vector<u32> musicStops;
  // The first value tells the entries apart: 1000 to 1004 are tags given by the fakes in SetUp,
  // while a field event keeps its own kind, such as 5 or 7.
  std::vector<std::vector<u32>> requests;  // kind, then its values
};
// Valid from SetUp to TearDown only; a fake called outside that span would go through a null
// pointer.
ActionsRecord* g_actionsRecord = nullptr;

// The real event system over a one-file fixture; events without conditions
// fire at the first update and the queue runs their actions.
class EventActions : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    // A fatal assertion inside a helper leaves only that helper, so the macro is needed to stop
    // SetUp here as well.
    ASSERT_NO_FATAL_FAILURE(SetUpEventBattle(8));
    g_actionsRecord = &sounds;
    soundFake.playSoundEffect = [](u32 id, i32) { g_actionsRecord->sounds.push_back(id); };
    soundFake.stopMusic = [](u32 frames) { g_actionsRecord->musicStops.push_back(frames); };
    // Requests to other subsystems, tagged 1000 + what.
    test::ProgressFake(g_BattleRulesServices).setProgressBit = [](u32 n, bool on) { g_actionsRecord->requests.push_back({1000, n, on}); };
    test::ProgressFake(g_BattleRulesServices).countUpProgressEvent = [] { g_actionsRecord->requests.push_back({1001}); };
    eventStageFake.requestStageObject = [](u32 object, u32 value) {
      g_actionsRecord->requests.push_back({1002, object, value});
    };
    // Of the nine values just the first three and the last are kept, so an expected entry has five
    // numbers: {7, 70, 0, 0, 0} is kind 7 with v[0] = 70.
    test::FieldEventsFake(g_BattleRulesServices).pushFieldEvent = [](u32 kind, const u32 v[9]) {
      g_actionsRecord->requests.push_back({kind, v[0], v[1], v[2], v[8]});
    };
    // Point 3 is the one large point that exists, which lets the id pair tests show one accepted
    // point and one refused point.
    test::EventStageFake(g_BattleRulesServices).largePointExists = [](u32 point) { return point == 3; };
    test::EventHudFake(g_BattleRulesServices).showHudPage = [](u32 page) { g_actionsRecord->requests.push_back({1003, page}); };
    eventStageFake.raiseWorldValue = [](i32 v) {
      g_actionsRecord->requests.push_back({1004, static_cast<u32>(v)});
    };
  }
  // The event system goes before the managers it was set up with, and the record pointer is
  // cleared after both, so a fake called while they are torn down still has a record to write to.
  void TearDown() override {
    CBattleEventSystem::Destroy();
    ::test::RemoveBattleManagers();
    g_actionsRecord = nullptr;
    RulesTest::TearDown();
  }
  // Returns null when either creation or reading the file fails. The bytes are kept in the member
  // `file`, so a view of them stays valid until the next Make or the end of the test; the span
  // array itself lives for this call only.
  CBattleEventSystem* Make(const std::vector<::test::EventSpec>& events) {
    if (!CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.fileHeap, {64, 10, 64})) return nullptr;
    file = ::test::BuildEventFixture(events, 4, {{3, 2}});
    const std::span<const u8> files[] = {file};
    CBattleEventSystem* s = GetBattleEventSystem();
    return s->SetUp(files) ? s : nullptr;
  }
  // One event of kind 0 holding `actions`, run through one frame.
  SBattleEventHudData& Run(const Actions& actions, u8 flags = 0) {
    CBattleEventSystem* s = Make({{.flags = flags, .actions = actions}});
    EXPECT_NE(s, nullptr);
    // A fatal assertion can't be used in a function that returns a value, so a failed Make is
    // recorded above and the update is skipped. The HUD data exists apart from the event system
    // and is returned either way.
    if (s) s->Update(0.0f);
    return g_pBattleEventHudState->Data();
  }
  COfficer* Officer(u32 i, u64 bits = 0) {
    COfficer* o = g_pOfficerTable->Get(i);
    o->state = eOS_IN_USE | bits;
    return o;
  }

  std::vector<u8> file;
  // Holds the music stops and subsystem requests too, not just the sounds.
  ActionsRecord sounds;
};

// Ids without a class must give null rather than some default action, both for gaps inside the id
// range and for ids beyond it. Because the slot is shared, creating a second action replaces the
// first, so two results must not be kept side by side.
TEST_F(EventActions, CreatorTableKnowsOnlyIdsWithAClass) {
  for (u32 id : {5u, 73u, 74u, 75u, 76u, 77u, 78u, 84u, 85u, 157u, 255u, 1000u})
    EXPECT_EQ(CreateEventAction(id), nullptr) << id;
  for (u32 id : {0u, 1u, 13u, 87u, 91u, 127u}) EXPECT_NE(CreateEventAction(id), nullptr) << id;
  // One static slot serves every id.
  EXPECT_EQ(static_cast<void*>(CreateEventAction(0)), static_cast<void*>(CreateEventAction(1)));
  // In game mode 0 the ids are moved up by 111: 0 + 111 = 111 and 45 + 111 = 156. 144 lands
  // exactly on 255, and 255 itself stays put instead of moving on.
  g_BattleGlobals.gameMode = 0;
  EXPECT_EQ(AdjustActionId(0), 111u);
  EXPECT_EQ(AdjustActionId(45), 156u);
  EXPECT_EQ(AdjustActionId(144), 255u);  // becomes "no action"
  EXPECT_EQ(AdjustActionId(255), 255u);
}

// The parameters are unsigned 16-bit words, so negative amounts are passed as their two's
// complement and must be read back as signed. Adding stops at 0 (3 - 5 gives 0), but setting does
// not: counter 3 keeps -7. The last word of the counter action picks between the two, 0 for set
// and 1 for add.
TEST_F(EventActions, CountersAndTimersThroughTheQueue) {
  // Timer number 0 stands for the battle's time limit, so its result is looked up in the battle
  // globals and not in the HUD timers.
  g_BattleGlobals.timeLimit = 50.0f;
  SBattleEventHudData& hud = Run({
      {1, 2, 3, 0},                      // counter 2 = 3
      {1, 2, u16(-5), 1},                // counter 2 + -5: not below 0
      {1, 3, u16(-7), 0},                // counter 3 = -7
      {1, 4, 10, 0},  {1, 4, 5, 1},      // counter 4 = 15
      {0, 5, 0, 30},                     // timer 5 starts at 30
      {0, 6, 0, 40},  {0, 6, 1},         // timer 6 starts, then stops
      {0, 7, 2, 12},  {0, 7, 3, u16(-20)},  // timer 7: 12, then added to 0
      {0, 0, 3, u16(-100)},              // the time limit: 50 - 100 gives 0
      {20, 8, 1},     {20, 9, 2},        // fifth words (2: nothing)
  });
  EXPECT_EQ(hud.counters[2], 0);
  EXPECT_EQ(hud.counters[3], -7);
  EXPECT_EQ(hud.counters[4], 15);
  // The update passes zero seconds, so a timer started in this frame still shows its full starting
  // value.
  EXPECT_EQ(hud.timers[5].value, 30.0f);
  EXPECT_EQ(hud.timers[5].active, 1u);
  EXPECT_EQ(hud.timers[6].active, 0u);
  // Set to 12 and then changed by -20, which would be -8; timers stop at 0 as counters do when
  // added to.
  EXPECT_EQ(hud.timers[7].value, 0.0f);
  EXPECT_EQ(g_BattleGlobals.timeLimit, 0.0f);
  EXPECT_EQ(hud.timers[8].fifth, 1u);
  EXPECT_EQ(hud.timers[9].fifth, 0u);
}

// A start action that meets a running timer must not restart it with the new value 9, but it does
// clear the expired mark, so the timer can run out again.
TEST_F(EventActions, StartingAnActiveTimerKeepsItsValue) {
  CBattleEventSystem* s = Make({{.actions = {{0, 4, 0, 9}}}});
  ASSERT_NE(s, nullptr);
  SEventTimer& t = g_pBattleEventHudState->Data().timers[4];
  // Planted between Make and Update so that the action finds the timer already running and
  // expired.
  t = {.value = 3.0f, .limit = 3.0f, .active = 1, .expired = 1};
  s->Update(0.0f);
  EXPECT_EQ(t.value, 3.0f);
  EXPECT_EQ(t.expired, 0u);
}

// Both ways of raising the limit end at 5999.99: the graded raise of action 21 from 5990, and the
// plain addition of action 0, where 100 + 9000 = 9100 is cut down. A further raise at the cap
// changes nothing.
TEST_F(EventActions, TimeLimitIsCappedWhenRaised) {
  g_BattleGlobals.timeLimit = 5990.0f;
  SBattleEventHudData& hud = Run({{21, 2}});
  EXPECT_EQ(g_BattleGlobals.timeLimit, 5999.99f);
  EXPECT_EQ(g_pBattleEventHudState->fourthValue, 2u);
  (void)hud;
  CBattleEventSystem::Destroy();
  g_BattleGlobals.timeLimit = 100.0f;
  Run({{0, 0, 3, 9000}, {21, 1}});
  EXPECT_EQ(g_BattleGlobals.timeLimit, 5999.99f);
}

// Flag numbers are not bit positions. Each goes through a table to a battle flag, a HUD flag or to
// nothing, as 2, 6 and 22 do, and these must leave both words alone.
TEST_F(EventActions, BattleAndHudFlags) {
  struct Case {
    u16 number;
    u64 battleBit;  // 0: none
    u32 hudBit;
  };
  const Case cases[] = {{0, u64{1} << 18, 0}, {1, eBF_ITEM_USED, 0}, {3, u64{1} << 20, 0},
                        {4, u64{1} << 21, 0}, {10, u64{1} << 26, 0}, {15, u64{1} << 31, 0},
                        {16, eBF_NO_ALLOWANCE, 0}, {8, 0, 0x8},     {17, 0, 0x10},
                        {21, 0, 0x200},       {2, 0, 0},            {6, 0, 0},
                        {22, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // Taken anew for each case, since the battle flags outlive the event system and the checks
    // compare with whatever was set before.
    const u64 before = g_BattleGlobals.flags;
    SBattleEventHudData& hud = Run({{13, c.number, 1}});
    EXPECT_EQ(g_BattleGlobals.flags, before | c.battleBit);
    EXPECT_EQ(hud.hudFlags, c.hudBit);
    CBattleEventSystem::Destroy();
    // The first run left the battle bit set. Setting and clearing it within one event must bring
    // the flags back to the earlier value without touching neighbouring bits.
    Run({{13, c.number, 1}, {13, c.number, 0}});
    EXPECT_EQ(g_BattleGlobals.flags, before);
    EXPECT_EQ(g_pBattleEventHudState->Data().hudFlags, 0u);
    CBattleEventSystem::Destroy();
  }
  // Flag 9 is only ever set.
  Run({{13, 9, 1}, {13, 9, 0}, {108, 1}});
  EXPECT_NE(g_BattleGlobals.flags & (u64{1} << 24), 0u);
  EXPECT_EQ(g_pBattleEventHudState->Data().hudFlags, 0x80u);
}

// The gauge actions do not write the gauge. They book a pending gain or a deduction for the side,
// and setting a value books the difference to the present gauge.
TEST_F(EventActions, SideGauges) {
  g_BattleGlobals.sideGaugeBase[0] = 600;
  // Read before the actions run, because the "set" case needs a target exactly 50 above the
  // present gauge to give a gain of 50.
  const u32 gauge = GetSideGauge(1);
  Run({
      {7, 1, u16(gauge + 50), 0},  // set: +50
      {7, 1, 20, 1},               // add 20
      {7, 0, u16(-30), 1},         // add -30: a deduction
      {8, 1, 1},                   // grade 1: 222
      {9, 0, 1, 700},              // base of side 1
      {9, 1, 0, 900},              // maximum of side 0
      {7, 2, 5, 1}, {8, 0, 3}, {9, 0, 2, 1},  // out of range: nothing
  });
  // 50 from the set, 20 from the addition and 222 from grade 1 add up to 292 in one pending sum. A
  // deduction is kept apart as a positive number, which is why -30 appears as 30 below.
  EXPECT_EQ(g_BattleGlobals.sideGains[1].pendingFlatGain, 50u + 20u + 222u);
  EXPECT_EQ(g_BattleGlobals.sideEvents[0].words[5], 30u);
  EXPECT_EQ(g_BattleGlobals.sideGains[0].pendingFlatGain, 0u);
  EXPECT_EQ(g_BattleGlobals.sideGaugeBase[1], 700u);
  EXPECT_EQ(g_BattleGlobals.sideGaugeMax[0], 900u);
}

TEST_F(EventActions, CountersLoadedFromTheBattle) {
  Officer(5)->koCount = 77;
  CForce* force = g_pForceTable->Get(0);
  force->flags = kForceFlagActive;
  force->leader = Officer(1, eOS_PLAYER1);
  force->leader->koCount = 12;
  // Action 72 sums over the player forces, so the force has to be entered here as well as be
  // active and have a leader.
  g_pForceTable->playerForces[0] = force;
  g_BattleGlobals.sideCountA[1] = 4;
  g_BattleGlobals.sideTally[0] = 9;
  SBattleEventHudData& hud = Run({
      {66, 5, 0},      // counter 0 = officer 5's KOs
      {66, 255, 1},    // no officer: 0
      {70, 1, 0, 2},   // counter 2 = side 1's count A
      {70, 0, 2, 3},   // counter 3 = side 0's tally
      {72, 4},         // counter 4 = the player leaders' KOs
      {69, 5, 8, 8},   // one value only
      {69, 6, 10, 12},
  });
  EXPECT_EQ(hud.counters[0], 77);
  EXPECT_EQ(hud.counters[1], 0);
  EXPECT_EQ(hud.counters[2], 4);
  EXPECT_EQ(hud.counters[3], 9);
  EXPECT_EQ(hud.counters[4], 12);
  EXPECT_EQ(hud.counters[5], 8);
  // Action 69 draws a value between its two bounds, both included, so only the range can be
  // checked; equal bounds, as for counter 5, force the result.
  EXPECT_GE(hud.counters[6], 10);
  EXPECT_LE(hud.counters[6], 12);
}

// The counter named last is the place to fill and moves on by one afterwards. Counter 3 goes 0, 1,
// 2, is left alone by the list that does not exist, and ends at 3 after list 4. Counter 7 starts
// at 8, one past the last place, so nothing is stored, yet it still rises to 9.
TEST_F(EventActions, OfficerListsFillAtTheirCounterAndClear) {
  // The lists are global and would otherwise show entries from an earlier test.
  ResetEventOfficerLists();
  SBattleEventHudData& hud = Run({
      {71, 0, 2, 5, 6, 3},  // list 2 entry 0 = p2 (5); counter 3 = 1
      {71, 1, 2, 5, 6, 3},  // entry 1 = p3 (6); counter 3 = 2
      {71, 0, 6, 7, 0, 3},  // list 6 does not exist
      {71, 0, 4, 9, 0, 3},  // list 4 entry 2 = 9
      {71, 2, 4, 0, 0, 5},  // list 4 cleared, counter 5 = 0
      {1, 7, 8, 0},         // counter 7 = 8
      {71, 0, 1, 8, 0, 7},  // past the list: only counted
  });
  EXPECT_EQ(g_EventOfficerLists.lists[2][0], 5);
  EXPECT_EQ(g_EventOfficerLists.lists[2][1], 6);
  EXPECT_EQ(g_EventOfficerLists.lists[2][2], kEventOfficerListAny);
  EXPECT_EQ(hud.counters[3], 3);
  EXPECT_EQ(g_EventOfficerLists.lists[4][2], kEventOfficerListAny);
  EXPECT_EQ(hud.counters[5], 0);
  for (u32 k = 0; k < kEventOfficerListSize; ++k) EXPECT_EQ(g_EventOfficerLists.lists[1][k], kEventOfficerListAny);
  EXPECT_EQ(hud.counters[7], 9);
}

// The rank must reach both the officer and its first troop, and the officer is marked as having an
// ordered rank. Officer numbers 255 and 65535 name nobody and are passed over.
TEST_F(EventActions, OfficerArmyRankAndTroopSpeed) {
  COfficer* o = Officer(3);
  CTroop* troop = g_pTroopTable->Get(0);
  troop->flags = eTF_IN_USE | eTF_LEADER;
  o->firstTroop = troop;
  Run({{6, 3, 1}, {27, 3, 250}, {27, 255, 9}, {6, 65535, 4}});
  EXPECT_EQ(o->rank, 1u);
  EXPECT_TRUE(o->Has(eOS_OFFICER_RANK));
  EXPECT_EQ(troop->rank, 1u);
  EXPECT_EQ(troop->speed, 250.0f);
  // An officer out of play is not ordered about.
  CBattleEventSystem::Destroy();
  // Officer and troop outlive the destroyed event system, so the 250 from the first run is still
  // there to show that the order for 7 was ignored.
  o->SetState(eOS_WITHDRAWN);
  Run({{27, 3, 7}});
  EXPECT_EQ(troop->speed, 250.0f);
}

TEST_F(EventActions, RearmedEventFiresAgain) {
  // Event 0 counts its firings and runs first; event 1 re-arms it.
  CBattleEventSystem* s = Make({{.kind = 1, .actions = {{1, 0, 1, 1}}}, {.actions = {{10, 0}, {10, 60}}}});
  ASSERT_NE(s, nullptr);
  s->Update(0.0f);
  EXPECT_EQ(g_pBattleEventHudState->Data().counters[0], 1);
  EXPECT_EQ(s->GetEventSet(0)->GetState(0) & eES_STARTED, 0u);
  s->Update(0.0f);
  EXPECT_EQ(g_pBattleEventHudState->Data().counters[0], 2);
}

// Action 87 writes during the preparatory pass only, while the counter action beside it waits for
// the start pass. Row 9 is past the layout's rows and is dropped.
TEST_F(EventActions, PreparatoryPassRunsOnlyThePlacementWord) {
  CBattleEventSystem* s = Make({{.flags = eEF_START_UP, .actions = {{87, 2, 31}, {1, 0, 5, 0}, {87, 9, 1}}}});
  ASSERT_NE(s, nullptr);
  s->RunPreparatoryPass();
  const SEventLayout* layout = s->GetEventSet(0)->layout.get();
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->a[2][11], 31);
  EXPECT_EQ(layout->a[0][11], 0);
  EXPECT_EQ(g_pBattleEventHudState->Data().counters[0], 0);
  s->RunStartPass();  // the ordinary run leaves the layout alone
  EXPECT_EQ(g_pBattleEventHudState->Data().counters[0], 5);
}

// The request id is stored in both cases, but the battle flag and the music stop belong to a
// request made while the battle runs. A start-up event therefore leaves id 12 behind without
// raising anything.
TEST_F(EventActions, BattleRequestRaisesOnlyOutsideStartUp) {
  CBattleEventSystem* s = Make({{.flags = eEF_START_UP, .actions = {{58, 12, 1}}}, {.kind = 1, .actions = {{58, 30, 1}}}});
  ASSERT_NE(s, nullptr);
  s->RunStartPass();
  EXPECT_EQ(g_BattleGlobals.requestId, 12u);
  EXPECT_EQ(g_BattleGlobals.flags & eBF_REQUEST, 0u);
  EXPECT_TRUE(sounds.musicStops.empty());
  s->Update(0.0f);
  EXPECT_EQ(g_BattleGlobals.requestId, 30u);
  EXPECT_NE(g_BattleGlobals.flags & eBF_REQUEST, 0u);
  EXPECT_EQ(sounds.musicStops, std::vector<u32>{1});
}

// Three sound actions give two sounds, so one of the selectors plays none. Removing a pair needs
// both halves to match: {0, 4} is emptied to 65535, while {1, 4} and {0, 5} stay. The countdown is
// given in sixtieths, so 120 becomes 2.0.
TEST_F(EventActions, SoundsCountdownAndIdPairs) {
  CBattleEventSystem* s = Make({{.actions = {{106, 0}, {106, 2}, {106, 3}, {88, 1, 4}, {104, 120}}}});
  ASSERT_NE(s, nullptr);
  SHudIdPair* pairs = g_pBattleEventHudState->Data().idPairs;
  pairs[0] = {0, 4};
  pairs[1] = {1, 4};
  pairs[2] = {0, 5};
  s->Update(0.0f);
  EXPECT_EQ(sounds.sounds, (std::vector<u32>{107, 138}));
  EXPECT_EQ(pairs[0].id, 65535);
  EXPECT_EQ(pairs[1].id, 1);
  EXPECT_EQ(pairs[2].extra, 5);
  EXPECT_FLOAT_EQ(g_pBattleEventHudState->Data().countdownB, 2.0f);
}

TEST_F(EventActions, PendingMapReferencesEmptiedAfterEachActionOutsideGameModeZero) {
  ASSERT_NE(Make({}), nullptr);
  ASSERT_NE(g_pBattleTextManager, nullptr);
  SEventAction record{1, {0, 1, 0}};
  CBattleEvent event;
  const SEventActionContext context{&record, &event, 4, 0};
  g_pBattleTextManager->PendingMapRefs().count = 3;
  g_BattleGlobals.gameMode = 0;
  RunEventAction(1, context, false);
  EXPECT_EQ(g_pBattleTextManager->PendingMapRefs().count, 3u);
  g_BattleGlobals.gameMode = 1;
  // The count must still be 3 here, or the last call would have nothing left to empty and would
  // prove nothing.
  RunEventAction(1, context, true);  // preparatory: no after-step
  EXPECT_EQ(g_pBattleTextManager->PendingMapRefs().count, 3u);
  RunEventAction(1, context, false);
  EXPECT_EQ(g_pBattleTextManager->PendingMapRefs().count, 0u);
}

// Stage objects are numbered from 1 in the file: 5 is passed on as 4, and 0 means no object and
// sends no request. Actions 98 and 121 both end as field events of kind 5.
TEST_F(EventActions, ProgressStageObjectAndFieldEventRequests) {
  Run({{14, 40, 1}, {14, 41, 0}, {107}, {12, 0, 9}, {12, 5, 9}, {94, 70}, {98, 3, 4}, {121, 5, 6}});
  const std::vector<std::vector<u32>> expected = {
      {1000, 40, 1}, {1000, 41, 0}, {1001}, {1002, 4, 9}, {7, 70, 0, 0, 0}, {5, 3, 4, 0, 0},
      {5, 5, 6, 0, 0}};
  EXPECT_EQ(sounds.requests, expected);
}

// Point 2 does not exist, so its pair is dropped without using up a place and point 3 goes into
// place 1. Selector 2 is unknown, which leaves place 2 at the empty mark 65535.
TEST_F(EventActions, IdPairsTakeOfficersAndExistingLargePoints) {
  SBattleEventHudData& hud = Run({{79, 0, 6}, {79, 1, 0, 2}, {79, 1, 0, 3}, {79, 2, 6}});
  EXPECT_EQ(hud.idPairs[0].id, 0);
  EXPECT_EQ(hud.idPairs[0].extra, 6);
  EXPECT_EQ(hud.idPairs[1].id, 1);
  EXPECT_EQ(hud.idPairs[1].extra, 3);
  EXPECT_EQ(hud.idPairs[2].id, 65535);
  CBattleEventSystem::Destroy();
  // A full list takes nothing.
  CBattleEventSystem* s = Make({{.actions = {{79, 0, 6}}}});
  ASSERT_NE(s, nullptr);
  // The value 9 differs from the 6 the action brings, so an overwritten place would show.
  for (SHudIdPair& p : g_pBattleEventHudState->Data().idPairs) p = {1, 9};
  s->Update(0.0f);
  for (const SHudIdPair& p : g_pBattleEventHudState->Data().idPairs) EXPECT_EQ(p.extra, 9);
}

// Each word holds the searched number in its low byte and the page in its high byte, so 0x0207
// answers 7 with page 2. The later 0x0007 would give page 0 and must lose; 9 has no entry and
// shows nothing. The -3 arrives sign-extended as 0xFFFFFFFD.
TEST_F(EventActions, HudPageFromTheScenarioList) {
  ScenarioWord(12, 6, 0x0105);
  ScenarioWord(12, 10, 0x0207);
  ScenarioWord(12, 12, 0x0007);
  LoadData();
  g_BattleGlobals.scenarioId = 12;
  Run({{22, 7}, {22, 9}, {86, u16(-3)}});
  EXPECT_EQ(g_BattleGlobals.hudWordA, 2u);  // the first entry whose low byte is 7
  EXPECT_EQ(sounds.requests, (std::vector<std::vector<u32>>{{1003, 2}, {1004, 0xFFFFFFFDu}}));
  CBattleEventSystem::Destroy();
  sounds.requests.clear();
  // The page and the requests of the first run are wiped so that they can't satisfy the start-up
  // checks.
  g_BattleGlobals.hudWordA = 0;
  Run({{22, 7}}, eEF_START_UP);  // start-up: the page without the HUD
  GetBattleEventSystem()->RunStartPass();
  EXPECT_EQ(g_BattleGlobals.hudWordA, 2u);
  EXPECT_TRUE(sounds.requests.empty());
}

// Kind 255 marks a free place. Place 0 is taken, so the accepted entries go to places 1, 2 and 3
// in order, while kind 4 and list 4 are refused without using a place.
TEST_F(EventActions, RewardEntriesTakeTheFirstFreePlace) {
  SBattleRewardList& list = g_BattleGlobals.rewardLists[2];
  std::fill(std::begin(list.kinds), std::end(list.kinds), u8{255});
  list.kinds[0] = 1;
  Run({{99, 2, 0, 11}, {99, 2, 1, 0, 22}, {99, 2, 3, 0, 0, 0, 0x1234, 0x5678}, {99, 2, 4, 1}, {99, 4, 0, 9}});
  EXPECT_EQ(list.kinds[1], 0);
  // The kind-3 halves share the value area (u16 place 3 is the top of value 1).
  EXPECT_EQ(list.values[1], 0x12340000u | 11u);
  EXPECT_EQ(list.kinds[2], 1);
  EXPECT_EQ(list.values[2], 22u);
  EXPECT_EQ(list.kinds[3], 3);
  u16 halves[32];
  // Seen as 16-bit words, entry 3 keeps its halves at 3 and 3 + 16 = 19. Word 3 is the upper half
  // of value 1, so 11 becomes 0x1234000B; had the kind-0 entry been written later, it would have
  // wiped that half.
  std::memcpy(halves, list.values, sizeof halves);
  EXPECT_EQ(halves[3], 0x1234);
  EXPECT_EQ(halves[19], 0x5678);
  EXPECT_EQ(list.kinds[4], 255);
  // A full list takes nothing.
  CBattleEventSystem::Destroy();
  std::fill(std::begin(list.kinds), std::end(list.kinds), u8{2});
  Run({{99, 2, 0, 5}});
  for (u8 k : list.kinds) EXPECT_EQ(k, 2);
}

// Action 99 fills a list as the direct calls do, for each kind and for a full list.
TEST_F(EventActions, RewardEntryActionMatchesTheDirectCalls) {
  struct Case {
    u16 kind;
    bool full;
    u32 (*direct)(u32 list);
  };
  const Case cases[] = {
      {0, false, [](u32 l) { return AddRewardEntry0(l, 11); }},
      {1, false, [](u32 l) { return AddRewardEntry1(l, 22); }},
      {2, false, [](u32 l) { return AddRewardEntry2(l, 33); }},
      {3, false, [](u32 l) { return AddRewardEntry3(l, 0x1234, 0x5678); }},
      {3, true, [](u32 l) { return AddRewardEntry3(l, 0x1234, 0x5678); }},
      {5, false, [](u32) { return kRewardListFull; }},
  };
  SBattleRewardList& list = g_BattleGlobals.rewardLists[1];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Puts the list into the same state before the direct call and before the action, so the two
    // results can be compared byte by byte. "Full" means that no kind is 255.
    auto start = [&] {
      std::fill(std::begin(list.kinds), std::end(list.kinds), static_cast<u8>(c.full ? 0 : 255));
      std::fill(std::begin(list.values), std::end(list.values), 0u);
      list.kinds[0] = 1;
      list.values[0] = 0xAAAA0007u;
    };
    start();
    (void)c.direct(1);
    SBattleRewardList direct;
    std::memcpy(&direct, &list, sizeof list);
    start();
    // Every value slot is filled with a different number, so an action that reads the slot of
    // another kind gives a different list. Kind 5 has no direct call and must leave the list as it
    // started.
    Run({{99, 1, c.kind, 11, 22, 33, 0x1234, 0x5678}});
    CBattleEventSystem::Destroy();
    EXPECT_EQ(std::memcmp(&direct, &list, sizeof list), 0);
  }
}

// Records whose parameters leave their tables change nothing, run either way.
TEST_F(EventActions, RefusesRecordsOutsideTheirTables) {
  const SEventAction bad[] = {
      {0, {46, 0, 5}},  {0, {3, 4, 5}},   {1, {14, 5, 0}},  {1, {2, 5, 2}},  {20, {46, 1}},
      {21, {4}},        {7, {1, 5, 2}},   {8, {2, 0}},      {8, {0, 3}},     {9, {2, 0, 1}},
      {9, {0, 2, 1}},   {10, {1}},        {66, {5, 14}},    {69, {14, 1, 2}}, {70, {2, 0, 0}},
      {70, {0, 4, 0}},  {72, {14}},       {87, {4, 1}},     {5, {1, 2}},     {157, {1}},
      {3, {200, 1}},    {6, {144, 1}},    {27, {65535, 1}}, {106, {9}},      {13, {40, 1}},
      {88, {3, 0, 0}},  {79, {2, 6}},     {79, {1, 0, 2}},
  };
  // The only event is disabled; it just supplies the event and layout that the directly performed
  // records need. It also makes event number 1 in the list above one past the end.
  CBattleEventSystem* s = Make({{.flags = eEF_DISABLED}});
  ASSERT_NE(s, nullptr);
  SBattleEventHudData& hud = g_pBattleEventHudState->Data();
  // Values other than empty are planted so that a wrongful clearing or overwriting shows up too,
  // not only a wrongful addition.
  hud.idPairs[0] = {0, 3};
  hud.counters[2] = 6;
  std::vector<u8> before(sizeof hud);
  std::memcpy(before.data(), &hud, sizeof hud);
  const auto layout = s->GetEventSet(0)->layout->a;
  const u32 state0 = s->GetEventSet(0)->GetState(0);
  const SBattleGlobals g = g_BattleGlobals;
  const CBattleEvent& event = *s->GetEventSet(0)->GetEvent(0);
  for (const SEventAction& record : bad) {
    SCOPED_TRACE(record.id);
    PerformEventAction(record, event, 4, 0, false);
    // The second call runs the record as in the preparatory pass, where a layout action such as 87
    // would do its writing.
    PerformEventAction(record, event, 4, 0, true);
    EXPECT_EQ(std::memcmp(before.data(), &hud, sizeof hud), 0);
    EXPECT_EQ(g_BattleGlobals.timeLimit, g.timeLimit);
    EXPECT_EQ(g_BattleGlobals.flags, g.flags);
    EXPECT_EQ(g_BattleGlobals.requestId, g.requestId);
    EXPECT_EQ(std::memcmp(g_BattleGlobals.sideGains, g.sideGains, sizeof g.sideGains), 0);
    EXPECT_EQ(std::memcmp(g_BattleGlobals.sideEvents, g.sideEvents, sizeof g.sideEvents), 0);
    EXPECT_EQ(std::memcmp(g_BattleGlobals.sideGaugeBase, g.sideGaugeBase, sizeof g.sideGaugeBase), 0);
    EXPECT_EQ(std::memcmp(g_BattleGlobals.sideGaugeMax, g.sideGaugeMax, sizeof g.sideGaugeMax), 0);
    EXPECT_EQ(layout, s->GetEventSet(0)->layout->a);
    EXPECT_EQ(s->GetEventSet(0)->GetState(0), state0);
    EXPECT_TRUE(sounds.sounds.empty());
  }
  // What goes to other subsystems is passed on as given; their tables judge it.
  PerformEventAction({12, {0, 4}}, event, 4, 0, false);
  EXPECT_TRUE(sounds.requests.empty());
}

}  // namespace
