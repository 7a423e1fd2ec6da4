/*
 * Checks the objective table and the briefing record through their free functions, against
 * officers, forces and troops placed in the global tables. The fixture installs the managers,
 * creates a table and resets it before each test, then takes them down in reverse order. Tests
 * fill an objective's lists or counter directly, change officer states between calls and compare
 * the answers. Guidance tests also replace the stage map's route distance, which decides whether a
 * target can be reached and which one is nearer.
 */
#include "game/battle/rules/objective_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/rules_test_support.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/battle/rules/battle_managers_test_support.h"

namespace {

class ObjectiveTableTest : public ::test::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    ASSERT_TRUE(::test::InstallBattleManagers(&env.mainHeap));
    table = CreateObjectiveTable(&env.mainHeap);
    ASSERT_NE(table, nullptr);
    table->Reset();
  }
  void TearDown() override {
    DestroyObjectiveTable(table);
    ::test::RemoveBattleManagers();
    RulesTest::TearDown();
  }
  // Overwrites the whole state word, so a second call for the same officer also clears bits set
  // earlier, such as eOS_DEFEATED. Person and troop are left as they were.
  COfficer* Officer(u32 i, u32 side, u64 bits = 0) {
    COfficer* o = g_pOfficerTable->Get(i);
    o->state = eOS_IN_USE | bits;
    o->side = side;
    return o;
  }
  // Widens the u8 ids to u32, so that a mismatch prints as numbers and not as characters.
  std::vector<u32> Officers(u32 k) const {
    std::vector<u32> v;
    for (u8 id : table->Get(k)->officers) v.push_back(id);
    return v;
  }

  CObjectiveTable* table = nullptr;
};

TEST_F(ObjectiveTableTest, ResetValuesAndStoredLayout) {
  const SObjective& o = *table->Get(0);
  EXPECT_EQ(o.state, eOBS_RESET);
  EXPECT_EQ(o.messageEntry, 255);
  EXPECT_EQ(o.words[0], 3u);
  EXPECT_EQ(o.counter.kind, kCounterKindNone);
  EXPECT_EQ(o.counter.objective, kObjectiveCount);
  EXPECT_EQ(o.ownerMode, 4);
  EXPECT_EQ(o.owners[0], -1);
  EXPECT_EQ(o.officerEnabled, 0xFFFF);
  EXPECT_EQ(o.largeEnabled, 0x00FF);
  EXPECT_EQ(o.valueB, 65535);
  EXPECT_EQ(o.linkedTimer, kObjectiveTimerNone);
  EXPECT_TRUE(o.cells[3].IsFree());
  // cellValues has no initialiser in the struct, so its free value 65535 has to be filled in
  // separately.
  EXPECT_EQ(o.cellValues[7], 65535);
  // The stored image holds the records as they are.
  u8 image[kObjectiveImageSize];
  WriteObjectiveImage(table, image);
  // Byte 0 is the first record's state, eOBS_RESET. The next check reads byte 216 + 213 = 429, the
  // linked timer of record 1.
  EXPECT_EQ(image[0], 6);
  EXPECT_EQ(image[kObjectiveRecordSize + 213], 46);
  EXPECT_EQ(table->Get(99), nullptr);
  EXPECT_EQ(table->Get(kObjectiveCount), nullptr);
}

TEST_F(ObjectiveTableTest, OfficerListKeepsOrderAndFreesTheTail) {
  // Officer 4 goes in twice: adding does not refuse a duplicate. The single removal below takes
  // out both, so 4, 7, 4, 9 becomes 7, 9 and then free entries of 255.
  for (u32 id : {4u, 7u, 4u, 9u}) ASSERT_TRUE(AddObjectiveOfficer(table, 2, id));
  EXPECT_TRUE(HasObjectiveOfficer(table, 2, 4));
  EXPECT_TRUE(RemoveObjectiveOfficer(table, 2, 4));
  std::vector<u32> expected(kObjectiveOfficerMax, 255);
  expected[0] = 7;
  expected[1] = 9;
  EXPECT_EQ(Officers(2), expected);
  EXPECT_FALSE(HasObjectiveOfficer(table, 2, 4));
  EXPECT_FALSE(RemoveObjectiveOfficer(table, 2, 4));
  // A full list takes nothing more.
  for (u32 i = 0; i < kObjectiveOfficerMax; ++i) (void)AddObjectiveOfficer(table, 3, i);
  EXPECT_FALSE(AddObjectiveOfficer(table, 3, 40));
  // Entries 16 and 17 have no enable bit.
  EXPECT_FALSE(SetObjectiveOfficerEnabled(table, 3, 17, false));
  // Officers 0-17 were added in order, so id and entry index coincide here. Entry 17 counts as
  // disabled even though officerEnabled is 0xFFFF, and entry 15 is the last one with a bit.
  EXPECT_FALSE(IsObjectiveOfficerEntryEnabled(*table->Get(3), 17));
  EXPECT_TRUE(SetObjectiveOfficerEnabled(table, 3, 15, false));
  EXPECT_FALSE(IsObjectiveOfficerEntryEnabled(*table->Get(3), 15));
  // Objective ids past the table change nothing.
  EXPECT_FALSE(AddObjectiveOfficer(table, kObjectiveCount, 1));
  EXPECT_FALSE(HasObjectiveOfficer(table, 300, 1));
}

TEST_F(ObjectiveTableTest, CellRemovalShiftsTheRestAndLeavesValueCells) {
  for (i32 i = 0; i < 4; ++i) ASSERT_TRUE(AddObjectiveCell(table, 1, 10 + i, 20 + i));
  EXPECT_FALSE(AddObjectiveCell(table, 1, 50, 50));
  // Value cells have a list of their own, so this one is accepted while the four plain cells are
  // full.
  ASSERT_TRUE(AddObjectiveValueCell(table, 1, 3, 4, 77));
  // The x values 10, 11, 12, 13 become 10, 12, 13 and a free entry, which puts (13, 23) at index
  // 2.
  EXPECT_TRUE(RemoveObjectiveCell(table, 1, 11, 21));
  const SObjective& o = *table->Get(1);
  EXPECT_EQ(o.cells[0].x, 10);
  EXPECT_EQ(o.cells[1].x, 12);
  EXPECT_EQ(o.cells[2].y, 23);
  EXPECT_TRUE(o.cells[3].IsFree());
  EXPECT_EQ(o.valueCells[0].x, 3);
  EXPECT_EQ(o.cellValues[0], 77);
  EXPECT_TRUE(RemoveObjectiveValueCell(table, 1, 3, 4));
  EXPECT_TRUE(o.valueCells[0].IsFree());
  EXPECT_EQ(o.cellValues[0], 65535);
}

TEST_F(ObjectiveTableTest, OwnerModesChooseTheForces) {
  COfficer* leader = Officer(20, 0, eOS_PLAYER1);
  leader->person = 500;
  CForce* force = g_pForceTable->Get(0);
  force->leader = leader;
  force->flags = kForceFlagActive;
  struct Case {
    u32 mode;
    i32 a, b;
    bool applies;
  };
  // Officer 30 shares person 500 with the leader, officer 20, while 31 is someone else. Owners are
  // matched by person, so mode 0 with owner 30 applies although the ids differ; mode 1 accepts a
  // match in either owner, and mode 2 turns the test round.
  Officer(30, 1)->person = 500;
  Officer(31, 1)->person = 501;
  const Case cases[] = {
      {4, -1, -1, false}, {9, -1, -1, false}, {3, 31, 31, true},  {0, 257, -1, true}, {0, 31, -1, false},
      {0, 30, -1, true},  {1, 31, 30, true},  {1, 31, 31, false}, {2, 30, -1, false}, {2, 31, -1, true},
  };
  for (const Case& c : cases) {
    // Owners reach an objective only by way of the template here. Mode and both owners are written
    // for each case before the copy, so nothing carries over from the previous one.
    SetTemplateOwnerMode(table, c.mode);
    SetTemplateOwner(table, 0, c.a);
    SetTemplateOwner(table, 1, c.b);
    SetObjectiveOwners(table, 5);
    EXPECT_EQ(ObjectiveAppliesToForce(table, 5, force), c.applies) << c.mode << " " << c.a << " " << c.b;
  }
  // The owners are still those of the last case, which applied, so only the leader's state can
  // turn the answer to false.
  leader->state = 0;  // a leader out of battle: nothing applies
  EXPECT_FALSE(ObjectiveAppliesToForce(table, 5, force));
}

TEST_F(ObjectiveTableTest, CounterOfLivingOfficersCountsDown) {
  SObjective& o = *table->Get(0);
  for (u32 id : {1u, 2u, 3u, 4u}) ASSERT_TRUE(AddObjectiveOfficer(table, 0, id));
  Officer(1, 0);
  Officer(2, 0);
  Officer(3, 0);
  Officer(4, 0, eOS_DEFEATED);
  o.counter.kind = 0;
  o.counter.side = 0;
  o.counter.objective = 0;
  o.counter.base = 5;
  o.counter.goal = 5;
  // Three of the four listed officers still stand: base 5 less 3 gives progress 2, and goal 5 less
  // 2 shows 3.
  EXPECT_EQ(GetCounterProgress(table, o.counter), 2);
  EXPECT_EQ(GetCounterDisplayValue(table, o.counter), 3);
  EXPECT_EQ(GetCounterGoal(o.counter), 5);
  EXPECT_EQ(GetCounterIconClass(o.counter), 0u);
  RefreshObjectiveCounter(table, 0);
  EXPECT_EQ(o.counter.cached, 3);
  // Two officers are left standing, so a fresh count would give progress 3 and show 2.
  Officer(1, 0, eOS_DEFEATED);
  EXPECT_EQ(GetCounterDisplayValue(table, o.counter), 3);  // the cached value stays
  // Kind 3 counts the defeated; side 1 counts up.
  o.counter.cached = -1;
  o.counter.kind = 3;
  // Officers 1 and 4 are the defeated ones.
  EXPECT_EQ(GetCounterProgress(table, o.counter), 2);
  o.counter.side = 1;
  // Computed anew only because cached was put back to -1; otherwise the 3 stored by the refresh
  // would be returned.
  EXPECT_EQ(GetCounterDisplayValue(table, o.counter), 0);
  EXPECT_EQ(GetCounterGoal(o.counter), 0);
  // Past the known kinds 0-22: the progress is 0 and the icon class falls back to 9.
  o.counter.kind = 99;
  EXPECT_EQ(GetCounterProgress(table, o.counter), 0);
  EXPECT_EQ(GetCounterIconClass(o.counter), 9u);
}

TEST_F(ObjectiveTableTest, GuidanceFindsNoTargetBeyondTheRoutes) {
  g_BattleGlobals.playerForceCount = 1;
  g_BattleGlobals.forceOfPlayer[0] = 0;
  COfficer* leader = Officer(20, 0, eOS_PLAYER1);
  CForce* force = g_pForceTable->Get(0);
  force->leader = leader;
  force->flags = kForceFlagActive;
  force->storedPosition = {2500.0f, 0.0f, 2500.0f, 1.0f};
  SObjective& o = *table->Get(0);
  o.state = eOBS_ACTIVE;
  // Reset leaves mode 4, which applies to no force, so without this the search would never
  // consider the objective.
  o.ownerMode = 3;
  ASSERT_TRUE(AddObjectiveValueCell(table, 0, 40, 40, 1));
  // Every block is 300 route steps away.
  stageMapFake.routeCellDistance = [](u32, u32, u32, u32) { return 300u; };
  u8 skip[4] = {255, 255, 255, 255};
  // A distance of 300 is at or above the limit of 256, so the only candidate is dropped.
  EXPECT_FALSE(ComputeGuidance(table, 0, skip).found);
  // Within reach the value cell's block is the target.
  stageMapFake.routeCellDistance = [](u32 ax, u32 ay, u32 bx, u32 by) {
    return u32(std::abs(i32(ax) - i32(bx)) + std::abs(i32(ay) - i32(by)));
  };
  SGuidanceTarget t = ComputeGuidance(table, 0, skip);
  ASSERT_TRUE(t.found);
  EXPECT_EQ(t.kind, 2u);
  // Five cells make a block, so cell 40 is in block 8. From the force's block (0, 0) the route is
  // 8 + 8 = 16 steps, well under 256.
  EXPECT_EQ(t.blockX, 8);
  EXPECT_EQ(t.blockY, 8);
  // An inactive objective guides nowhere.
  o.state = eOBS_PREPARED;
  EXPECT_FALSE(ComputeGuidance(table, 0, skip).found);
}

TEST_F(ObjectiveTableTest, GuidancePrefersTheEnemyOfficerAndSkipsChosenOnes) {
  g_BattleGlobals.playerForceCount = 1;
  COfficer* leader = Officer(20, 0, eOS_PLAYER1);
  CForce* force = g_pForceTable->Get(0);
  force->leader = leader;
  force->flags = kForceFlagActive;
  CTroop* troops = g_pTroopTable->Get(0);
  auto place = [&](u32 officer, u32 side, u32 troop, u32 cx, u32 cz) {
    COfficer* o = Officer(officer, side);
    o->firstTroop = &troops[troop];
    troops[troop].routeCell[0] = cx;
    troops[troop].routeCell[1] = cz;
    // The middle of the block, in agreement with routeCell: block 3 gives 17,500.
    troops[troop].storedX = f32(cx) * 5000.0f + 2500.0f;
    troops[troop].storedZ = f32(cz) * 5000.0f + 2500.0f;
  };
  // Seen from block (0, 0), officer 5 is 3 steps away and officers 6 and 7 are 1 step each.
  // Officer 7 is on the leader's own side.
  place(5, 1, 1, 3, 0);
  place(6, 1, 2, 1, 0);
  place(7, 0, 3, 0, 1);
  SObjective& o = *table->Get(4);
  o.state = eOBS_ACTIVE;
  o.ownerMode = 3;
  for (u32 id : {5u, 6u, 7u}) ASSERT_TRUE(AddObjectiveOfficer(table, 4, id));
  stageMapFake.routeCellDistance = [](u32 ax, u32 ay, u32 bx, u32 by) {
    return u32(std::abs(i32(ax) - i32(bx)) + std::abs(i32(ay) - i32(by)));
  };
  u8 skip[4] = {255, 255, 255, 255};
  SGuidanceTarget t = ComputeGuidance(table, 0, skip);
  ASSERT_TRUE(t.found);
  EXPECT_EQ(t.kind, 0u);
  EXPECT_EQ(t.officer, 6u);  // the nearer side-1 officer
  EXPECT_EQ(skip[0], 6);
  // skip is not cleared between the calls, so 6 stays taken. Officer 5 is chosen at 3 steps
  // although 7 is only 1 step away: side goes before distance.
  t = ComputeGuidance(table, 0, skip);
  EXPECT_EQ(t.officer, 5u);  // 6 is taken
  // A disabled entry is left out.
  ASSERT_TRUE(SetObjectiveOfficerEnabled(table, 4, 5, false));
  t = ComputeGuidance(table, 0, skip);
  EXPECT_EQ(t.officer, 7u);  // only the side-0 officer is left
}

TEST_F(ObjectiveTableTest, NearestCellByOperator) {
  ASSERT_TRUE(AddObjectiveCell(table, 0, 5, 0));
  ASSERT_TRUE(AddObjectiveCell(table, 0, 20, 0));
  stageMapFake.routeCellDistance = [](u32 ax, u32 ay, u32 bx, u32 by) {
    return u32(std::abs(i32(ax) - i32(bx)) + std::abs(i32(ay) - i32(by)));
  };
  // A record starts at block (0, 0). Cells 5 and 20 are in blocks 1 and 4, so the ranks are 1 and
  // 4: operator 0 picks index 0 and operator 4 picks index 1.
  SForceGuidanceRecord records[1];
  records[0].active = true;
  SGuidanceResult r;
  ASSERT_TRUE(FindNearestCell(table, 0, records, 1, 0, 0, &r));
  EXPECT_EQ(r.index, 0);
  ASSERT_TRUE(FindNearestCell(table, 0, records, 1, 0, 4, &r));
  EXPECT_EQ(r.index, 1);
  EXPECT_FALSE(FindNearestCell(table, 1, records, 1, 0, 0, &r));  // no cells
}

TEST_F(ObjectiveTableTest, LastOfBriefingGroup) {
  SBriefingRecord* b = CreateBriefingRecord(&env.mainHeap);
  ASSERT_NE(b, nullptr);
  InitBriefingRecord(b);
  EXPECT_EQ(b->groups[1].entry, -1);
  EXPECT_EQ(b->groups[1].mode, 5u);
  EXPECT_FALSE(IsLastOfBriefingGroup(b, 0, 7));  // mode 5
  SBriefingGroupRecord& g = b->groups[0];
  // Mode 1 counts entries 0 and 1, officers 7 and 9.
  g.mode = 1;
  g.officers[0] = 7;
  g.officers[1] = 9;
  g.officers[2] = 11;
  Officer(7, 1);
  COfficer* nine = Officer(9, 1);
  Officer(11, 1);  // the third listed officer is not looked at
  EXPECT_FALSE(IsLastOfBriefingGroup(b, 0, 7));
  nine->state |= eOS_DEFEATED;
  EXPECT_TRUE(IsLastOfBriefingGroup(b, 0, 7));
  // The defeated bit is cleared again, so that the change of side alone takes officer 9 out of the
  // count.
  nine->state = eOS_IN_USE;
  nine->side = 0;
  EXPECT_TRUE(IsLastOfBriefingGroup(b, 0, 7));
  EXPECT_FALSE(IsLastOfBriefingGroup(b, 0, 30));  // not listed
  // Mode 4 looks at the whole table.
  g.mode = 4;
  // Officer 11 now counts as well: it stands on side 1, though mode 1 never reached its entry.
  EXPECT_FALSE(IsLastOfBriefingGroup(b, 0, 7));
  g_pOfficerTable->Get(11)->state = 0;
  EXPECT_TRUE(IsLastOfBriefingGroup(b, 0, 7));
  // In u32, mode + 1 would wrap to 0 here; the value is answered like mode 5, with false.
  g.mode = 0xFFFFFFFFu;
  EXPECT_FALSE(IsLastOfBriefingGroup(b, 0, 7));
  EXPECT_FALSE(IsLastOfBriefingGroup(b, 2, 7));
  u8 image[kBriefingImageSize];
  WriteBriefingImage(b, image);
  // Clears the record between writing and reading, so the 9 checked below can only come from the
  // image.
  InitBriefingRecord(b);
  ReadBriefingImage(b, image);
  EXPECT_EQ(b->groups[0].officers[1], 9u);
  DestroyBriefingRecord(b);
}

}  // namespace
