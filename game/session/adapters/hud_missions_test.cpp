// The mission panel's view of the objective table: the record's fields and
// lists, the counter, the time limit, the absent table and the force goal.
#include "game/session/adapters/hud_missions.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/data/fake_file_source.h"
#include "game/battle/rules/battle_managers_test_support.h"
#include "game/battle/rules/battle_event_slots_test_support.h"

namespace hud_missions_test {
namespace {

// Checks CHudMissions against real objective tables, filled by hand in each test. The adapter
// reads whatever g_table points to through Table(), so a test can take the table away in mid-run
// by nulling the pointer while the fixture still owns the object. HudMissions needs little more
// than that table; HudMissionGoals adds the battle managers, an active force and a running
// objective, which ResolveForceGoal depends on. Both fixtures clear g_table on the way out.
CObjectiveTable* g_table = nullptr;
// A plain function, because TableSource is a bare function pointer and could not carry a fixture's
// state.
CObjectiveTable* Table() { return g_table; }

class HudMissions : public ::testing::Test {
 protected:
  void SetUp() override { g_table = table.get(); }
  void TearDown() override { g_table = nullptr; }
  std::unique_ptr<CObjectiveTable> table = std::make_unique<CObjectiveTable>(nullptr);
  adapters::CHudMissions missions{&Table};
};

TEST_F(HudMissions, TheRecordCarriesTheObjectivesFieldsAndEndsItsListsWhereTheObjectiveDoes) {
  // The checks for kNone and kCellEnd below rest on the empty lists that Reset leaves.
  table->Reset();
  SObjective& o = *table->Get(3);
  o.state = eOBS_ACTIVE;
  o.flags = eOBF_NEW | eOBF_SETTLED;
  o.counter.side = 1;
  o.counter.kind = 9;
  o.counter.goal = 12;
  o.displayOfficers[0] = 40;
  // Entry 0 is left empty on purpose: the record must keep the 6 at position 1 and not move it
  // forward.
  o.displayPoints[1] = 6;
  ASSERT_TRUE(AddObjectiveOfficer(table.get(), 3, 17));
  ASSERT_TRUE(AddObjectiveLargePoint(table.get(), 3, 2));
  ASSERT_TRUE(AddObjectiveSmallPoint(table.get(), 3, 5));
  ASSERT_TRUE(AddObjectiveCell(table.get(), 3, 4, 7));
  // The 30 has no place in the record; only the cell's 1 and 2 are carried over.
  ASSERT_TRUE(AddObjectiveValueCell(table.get(), 3, 1, 2, 30));

  const SHudMissionRecord* r = missions.GetMission(3);
  ASSERT_NE(r, nullptr);
  // The literal pins the number behind eOBS_ACTIVE, which the record passes on unchanged.
  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(r->flags, eOBF_NEW | eOBF_SETTLED);
  EXPECT_EQ(r->objectiveSubKind, 1u);
  EXPECT_EQ(r->objectiveKind, 9);
  EXPECT_EQ(r->targetCount, 12);
  EXPECT_EQ(r->targetOfficers[0], 40);
  EXPECT_EQ(r->targetOfficers[1], SHudMissionRecord::kNone);
  EXPECT_EQ(r->stagePoints[0], SHudMissionRecord::kNone);
  EXPECT_EQ(r->stagePoints[1], 6);
  EXPECT_EQ(r->mapOfficers[0], 17);
  EXPECT_EQ(r->mapOfficers[1], SHudMissionRecord::kNone);
  EXPECT_EQ(r->mapTroops[0], 2);
  EXPECT_EQ(r->mapTroops[1], SHudMissionRecord::kNone);
  EXPECT_EQ(r->furtherTroops[0], 5);
  EXPECT_EQ(r->furtherTroops[1], SHudMissionRecord::kNone);
  EXPECT_EQ(r->cells[0][0], 4);
  EXPECT_EQ(r->cells[0][1], 7);
  EXPECT_EQ(r->cells[1][0], SHudMissionRecord::kCellEnd);
  EXPECT_EQ(r->secondCells[0][0], 1);
  EXPECT_EQ(r->secondCells[0][1], 2);
  EXPECT_EQ(r->secondCells[1][0], SHudMissionRecord::kCellEnd);
  // valueB was not touched and neither flag set above is a decision bit, so the last two fields
  // keep their defaults.
  EXPECT_EQ(r->warningSlot, SHudMissionRecord::kNoWarning);
  EXPECT_EQ(r->result, SHudMissionRecord::kNoResult);
  // The counter's icon class is the panel's variant.
  EXPECT_EQ(missions.GetCounterVariant(3), GetCounterIconClass(o.counter));
  // The literal keeps the check above from merely comparing the function with itself: side 1 with
  // kind 9 gives class 3.
  EXPECT_EQ(missions.GetCounterVariant(3), 3u);
  // Reading another mission leaves this one's record as it was.
  ASSERT_NE(missions.GetMission(4), nullptr);
  // r is read again through the old pointer; a single record shared by all missions would fail
  // here.
  EXPECT_EQ(r->targetCount, 12);
  EXPECT_EQ(r->mapOfficers[0], 17);
}

TEST_F(HudMissions, AMissionPastTheTableOrWithoutOneIsNone) {
  table->Reset();
  // kObjectiveCount is the first index past the end.
  EXPECT_EQ(missions.GetMission(kObjectiveCount), nullptr);
  EXPECT_EQ(missions.GetProgress(kObjectiveCount, false), 0);
  EXPECT_FALSE(missions.HasTimeLimit(kObjectiveCount));
  EXPECT_EQ(missions.GetTimeLimit(kObjectiveCount, false), -1.0f);
  // An objective without a linked timer has no time limit.
  EXPECT_FALSE(missions.HasTimeLimit(0));
  // Objective 0 exists, so this -1 comes from GetLinkedTimerValue and not from the adapter's own
  // fallback.
  EXPECT_EQ(missions.GetTimeLimit(0, false), -1.0f);

  // The adapter was made while the table was there, so this also shows that it asks its source
  // again on each call.
  g_table = nullptr;
  EXPECT_EQ(missions.GetMission(0), nullptr);
  EXPECT_EQ(missions.GetCounterVariant(0), 0u);
  EXPECT_FALSE(missions.HasMissionList());
  f32 x = 0.0f, z = 0.0f;
  EXPECT_FALSE(missions.ResolveForceGoal(0, 0, &x, &z));
}

TEST_F(HudMissions, AResumedBattleHasTheMissionList) {
  // Relies on resumeFromSuspend being 0 when the test starts; the table alone is not enough for a
  // list.
  EXPECT_FALSE(missions.HasMissionList());
  g_BattleGlobals.resumeFromSuspend = 1;
  EXPECT_TRUE(missions.HasMissionList());
  g_table = nullptr;
  EXPECT_FALSE(missions.HasMissionList()) << "no objectives";
  // The flag is global and the fixture does not restore it. The checks before it are EXPECTs,
  // which carry on after a failure, so this line is still reached.
  g_BattleGlobals.resumeFromSuspend = 0;
  // Without the event system's texts a mission has an empty name.
  EXPECT_STREQ(missions.GetMissionName(0), "");
  EXPECT_STREQ(missions.GetMissionName(kObjectiveCount), "");
}

TEST_F(HudMissions, ADecidedObjectiveShowsItsResultAndAnOwnerTimerItsWarning) {
  table->Reset();
  SObjective& o = *table->Get(5);
  o.state = eOBS_ACTIVE;
  // Set before any decision bit, to show that a reward kind alone gives no result.
  o.rewardKind = 2;
  EXPECT_EQ(missions.GetMission(5)->result, SHudMissionRecord::kNoResult) << "not decided yet";
  EXPECT_EQ(missions.GetMission(5)->warningSlot, SHudMissionRecord::kNoWarning);
  // Each bit is tried alone, since either one is enough.
  for (const u8 decision : {u8{eOBF_SUCCESS}, u8{eOBF_FAILURE}}) {
    o.flags = decision;
    EXPECT_EQ(missions.GetMission(5)->result, 2) << int{decision};
  }

  // An owner timer of 40 s runs on the objective's own event timer.
  o.valueB = 40;
  // The slot depends on the objective's index; the 40 only has to differ from 65535 for the
  // warning to appear.
  const u32 slot = GetObjectiveTimerIndex(5);
  EXPECT_EQ(missions.GetMission(5)->warningSlot, slot);
  EXPECT_EQ(missions.GetWarningTime(slot), -1.0f) << "no event HUD state";
  CTestHeap heap;
  ASSERT_TRUE(::test::InstallBattleEventHudState(&heap));
  SEventTimer& t = g_pBattleEventHudState->Data().timers[slot];
  // Given a value but not started: the answer must stay -1 until active is set, then become 7.5.
  t.value = 7.5f;
  EXPECT_EQ(missions.GetWarningTime(slot), -1.0f) << "not running";
  t.active = 1;
  EXPECT_EQ(missions.GetWarningTime(slot), 7.5f);
  // One past the last slot is refused even though the state is now installed.
  EXPECT_EQ(missions.GetWarningTime(kEventTimerCount), -1.0f);
  ::test::RemoveBattleEventHudState();
}

TEST_F(HudMissions, TheProgressIsTheCountersShownValue) {
  table->Reset();
  SObjective& o = *table->Get(0);
  o.counter.kind = 0;
  o.counter.goal = 8;
  o.counter.cached = 5;
  EXPECT_EQ(missions.GetProgress(0, false), GetCounterDisplayValue(table.get(), o.counter));
  // The literal 5 is the cached count, and passing true here shows that the flag changes nothing.
  EXPECT_EQ(missions.GetProgress(0, true), 5);
}

// Meets every condition of ResolveForceGoal except a goal: force 1 is active with officer 20 as
// leader, and objective 4 is running for every force. Each test then adds a goal or takes one
// condition away.
class HudMissionGoals : public ::test::RulesTest {
 protected:
  void SetUp() override {
    // The base comes first because env's heap is used on the next line; TearDown goes in reverse,
    // removing the managers before the base.
    RulesTest::SetUp();
    ASSERT_TRUE(::test::InstallBattleManagers(&env.mainHeap));
    table->Reset();
    g_table = table.get();
    COfficer* leader = g_pOfficerTable->Get(20);
    leader->state = eOS_IN_USE | eOS_PLAYER1;
    CForce* force = g_pForceTable->Get(1);
    force->leader = leader;
    force->flags = kForceFlagActive;
    SObjective& o = *table->Get(4);
    o.state = eOBS_ACTIVE;
    o.ownerMode = 3;  // every force
  }
  void TearDown() override {
    g_table = nullptr;
    ::test::RemoveBattleManagers();
    RulesTest::TearDown();
  }
  std::unique_ptr<CObjectiveTable> table = std::make_unique<CObjectiveTable>(nullptr);
  adapters::CHudMissions missions{&Table};
};

TEST_F(HudMissionGoals, TheFirstDisplayOfficerInBattleLeadsElseTheFirstCell) {
  SObjective& o = *table->Get(4);
  f32 x = -1.0f, z = -1.0f;
  EXPECT_FALSE(missions.ResolveForceGoal(4, 1, &x, &z)) << "no officer and no cell";

  ASSERT_TRUE(AddObjectiveCell(table.get(), 4, 6, 9));
  ASSERT_TRUE(missions.ResolveForceGoal(4, 1, &x, &z));
  // A cell is 1000 units wide and its centre lies half a cell in: 6 gives 6500 and 9 gives 9500.
  EXPECT_EQ(x, 6500.0f);
  EXPECT_EQ(z, 9500.0f);

  // The first display officer is out of battle; the second leads with its
  // own troop, where it stands once spawned.
  CTroop troop;
  troop.storedX = 100.0f;
  troop.storedZ = 200.0f;
  troop.liveX = 300.0f;
  troop.liveZ = 400.0f;
  COfficer* target = g_pOfficerTable->Get(33);
  target->state = eOS_IN_USE;
  target->firstTroop = &troop;
  // Officer 32 was never put in use, so the search must step over it to 33. The cell from above is
  // still listed, which shows that an officer goes before it.
  o.displayOfficers[0] = 32;
  o.displayOfficers[1] = 33;
  ASSERT_TRUE(missions.ResolveForceGoal(4, 1, &x, &z));
  EXPECT_EQ(x, 100.0f);
  EXPECT_EQ(z, 200.0f);
  // From here the live position counts: the goal moves from (100, 200) to (300, 400) with no other
  // change.
  troop.flags |= eTF_SPAWNED;
  ASSERT_TRUE(missions.ResolveForceGoal(4, 1, &x, &z));
  EXPECT_EQ(x, 300.0f);
  EXPECT_EQ(z, 400.0f);
  // The troop lives in this test's frame, while the officer table lasts until TearDown, so the
  // pointer is dropped first.
  target->firstTroop = nullptr;
}

TEST_F(HudMissionGoals, NoGoalForAnIdleObjectiveOrAForceItDoesNotApplyTo) {
  // With a goal cell in place, each false below can only come from the condition being tested.
  ASSERT_TRUE(AddObjectiveCell(table.get(), 4, 6, 9));
  f32 x = 0.0f, z = 0.0f;
  EXPECT_FALSE(missions.ResolveForceGoal(4, 0, &x, &z)) << "an inactive force";
  EXPECT_FALSE(missions.ResolveForceGoal(4, kForceCount, &x, &z)) << "past the forces";
  table->Get(4)->ownerMode = 4;
  EXPECT_FALSE(missions.ResolveForceGoal(4, 1, &x, &z)) << "applies to no force";
  // Put back to 3 so that the next refusal is due to the state alone.
  table->Get(4)->ownerMode = 3;
  table->Get(4)->state = eOBS_SUCCEEDED;
  EXPECT_FALSE(missions.ResolveForceGoal(4, 1, &x, &z)) << "finished";
  g_table = nullptr;
  EXPECT_FALSE(missions.ResolveForceGoal(4, 1, &x, &z)) << "no table";
}

}  // namespace
}  // namespace hud_missions_test
