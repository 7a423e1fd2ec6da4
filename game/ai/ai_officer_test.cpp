/*
 * Drives the officer logic through its public calls on a small battle: one officer of side 1, one
 * enemy of side 0 and a first troop for each. Tests set state bits, orders and positions directly,
 * run a think or step pass, and read back the move mode, target, destination or posted events.
 * Many use move mode 5, which has no case in the move-mode switch, so that only the later parts of
 * the pass act. Where routes or areas matter, a fixture stage supplies a real grid.
 */
#include "game/ai/ai_officer.h"

#include "game/ai/ai_system.h"
#include "game/ai/ai_test_support.h"
#include "game/battle/rules/battle_event_system.h"
#include "game/stage/route_test_support.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_stage.h"

namespace {

class AiOfficer : public ::test::AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    self = Officer(0, 1);
    selfTroop = Troop(0, self, 3, 0);
    // With the spawned bit off, positions are read from storedX and storedZ, which is why later
    // tests place these troops through those fields.
    selfTroop->flags &= ~eTF_SPAWNED;
    enemy = Officer(1, 0);
    enemyTroop = Troop(1, enemy, 3, 0);
    enemyTroop->flags &= ~eTF_SPAWNED;
    scheduler.current = self;
  }
  // Static because the lambda in CloseCells captures nothing; it outlives each test, so TearDown
  // must reset it.
  static inline bool g_closed = false;
  void TearDown() override {
    g_closed = false;
    AiTest::TearDown();
  }
  void CloseCells() {
    g_closed = true;
    g_AiServices.isCellClosedForSide = [](u32, u32, u32) { return g_closed; };
  }

  CAiOfficerScheduler scheduler;
  COfficer* self = nullptr;
  COfficer* enemy = nullptr;
  CTroop* selfTroop = nullptr;
  CTroop* enemyTroop = nullptr;
};

TEST_F(AiOfficer, TargetInAClosedCellIsDropped) {
  SetOfficerTarget(self, enemy, false);
  EXPECT_TRUE(UpdateOfficerCourse(&scheduler));
  CloseCells();
  // The target's cell is now closed to the officer's side, so the target fails its validity check
  // and no course remains.
  EXPECT_FALSE(UpdateOfficerCourse(&scheduler));
  EXPECT_EQ(self->target, nullptr);
}

TEST_F(AiOfficer, GoModeKeepsItsDestinationOnArrival) {
  self->moveMode = 1;
  self->destX = 1500.0f;
  self->destZ = 2500.0f;
  // 1500 and 2500 fall in fine cells 1 and 2, so setting these makes the troop count as arrived.
  selfTroop->fineCell[0] = 1;
  selfTroop->fineCell[1] = 2;
  ExecuteOfficerMoveMode(&scheduler);
  EXPECT_EQ(self->moveMode, 1u);
  EXPECT_EQ(self->destX, 1500.0f);
  self->moveMode = 0;
  enemy->state = 0;  // nobody to attack
  ExecuteOfficerMoveMode(&scheduler);
  EXPECT_EQ(self->destX, 0.0f) << "a holding officer forgets a reached destination";
}

TEST_F(AiOfficer, TargetChoiceOfOrdinaryOfficers) {
  COfficer* commander = Officer(2, 0);
  commander->state |= eOS_COMMANDER;
  // The commander sits at index 2, behind the ordinary enemy at index 1, so this shows that table
  // order does not decide while a commander is available.
  EXPECT_EQ(FindOfficerTarget(self, false), commander) << "a commander is taken at once";
  commander->state |= eOS_WITHDRAWN;
  EXPECT_EQ(FindOfficerTarget(self, false), enemy);
  enemy->state |= eOS_DEFEATED;
  EXPECT_EQ(FindOfficerTarget(self, false), nullptr) << "no officer and no active force";
  g_pForceTable->forces[0].flags = kForceFlagActive;
  g_pForceTable->forces[0].leader = enemy;
  // The leader returned is the defeated officer just passed over: the fallback to force leaders
  // asks only for an active force and another side.
  EXPECT_EQ(FindOfficerTarget(self, false), enemy) << "the first active force's leader of the other side";
  self->moveMode = 0;
  g_pForceTable->forces[0].flags = 0;
  // With the force inactive again there is no candidate left at all, so the pass must leave both
  // target and mode untouched.
  ExecuteOfficerMoveMode(&scheduler);
  EXPECT_EQ(self->target, nullptr);
  EXPECT_EQ(self->moveMode, 0u) << "keeps holding";
}

TEST_F(AiOfficer, PlayerKindOfficerKeepsOrderCellForOrdersZeroAndTwo) {
  self->state |= eOS_PLAYER1;
  self->forceIndex = 0;
  CForce& f = g_pForceTable->forces[0];
  // Neither value has a case in AnswerForceOrder, so losing the target ends the course but leaves
  // the mode and the order cell as they were.
  for (u32 order : {0u, 2u}) {
    SCOPED_TRACE(order);
    f.order = order;
    f.orderValue = 3;
    f.orderValue2 = 4;
    self->moveMode = 2;
    SetOfficerTarget(self, enemy, false);
    enemy->state |= eOS_WITHDRAWN;
    EXPECT_FALSE(UpdateOfficerCourse(&scheduler));
    EXPECT_EQ(self->moveMode, 2u);
    EXPECT_EQ(f.orderValue, 3);
    // Makes the enemy a valid target again for the next order in the loop.
    enemy->state &= ~eOS_WITHDRAWN;
  }
  f.order = eFO_STOP;
  SetOfficerTarget(self, enemy, false);
  enemy->state |= eOS_WITHDRAWN;
  // Stopping settles the officer's next action, so the course reports true although the target is
  // gone.
  EXPECT_TRUE(UpdateOfficerCourse(&scheduler));
  EXPECT_EQ(self->moveMode, 0u);
  EXPECT_EQ(f.order, u32{eFO_NONE});
  EXPECT_EQ(f.orderValue, -1);
}

TEST_F(AiOfficer, OffStageKosOnlyForDormantTroopsBelowDifficultyFour) {
  self->state |= u64{1} << 39;
  self->moveMode = 5;
  // Exactly the threshold: the check asks for at least 120 frames.
  scheduler.frameCounter = 120;
  struct Case {
    const char* name;
    bool spawned;
    u32 difficulty;
    bool gains;
  };
  for (const Case c : {Case{"dormant", false, 1, true}, Case{"spawned", true, 1, false},
                       Case{"difficulty 4", false, 4, false}}) {
    SCOPED_TRACE(c.name);
    self->koCount = 0;
    selfTroop->flags = c.spawned ? selfTroop->flags | eTF_SPAWNED : selfTroop->flags & ~eTF_SPAWNED;
    g_BattleGlobals.difficulty = c.difficulty;
    ThinkOfficer(&scheduler, self);
    if (c.gains) {
      // The gain is drawn at random, so only its range can be checked; the row for difficulty 1
      // holds values from 1 to 3.
      EXPECT_GE(self->koCount, 1u);
      EXPECT_LE(self->koCount, 3u);
    } else {
      EXPECT_EQ(self->koCount, 0u);
    }
  }
}

TEST_F(AiOfficer, DecidedBattleMarksTheWinners) {
  g_BattleGlobals.flags |= eBF_DECIDED;
  g_BattleGlobals.result = 0;  // side 1 lost
  enemy->moveMode = 5;
  scheduler.current = enemy;
  ThinkOfficer(&scheduler, enemy);
  const u64 bits = (u64{1} << 21) | (u64{1} << 22) | (u64{1} << 23);
  // Masks first, then compares with the full set, so the test fails if even one of the three bits
  // is missing.
  EXPECT_EQ(enemy->state & bits, bits);
}

TEST_F(AiOfficer, DefeatedAreaHolderChangesSides) {
  self->state |= eOS_AREA_HOLDER | eOS_DEFEATED;
  self->defeatedBy = enemy;
  // Two troops plus one makes 3 to move: side 1 goes from 10 to 7, its starting count of 2 stops
  // at 0, and side 0 gains 3.
  self->troopCount = 2;
  self->homeX = 4000.0f;
  self->homeZ = 6000.0f;
  self->koCount = 30;
  // With the troop still in use or spawned, the hand-over would be put off to a later step.
  selfTroop->flags = 0;  // out of play
  g_BattleGlobals.sideTroopCount[1] = 10;
  g_BattleGlobals.sideTroopCountStart[1] = 2;
  StepOfficer(&scheduler, self, 0.5f);
  EXPECT_EQ(self->side, 0u);
  EXPECT_EQ(selfTroop->side, 0u);
  EXPECT_TRUE(self->Has(eOS_WITHDRAWN));
  EXPECT_EQ(g_BattleGlobals.sideTroopCount[1], 7u);
  EXPECT_EQ(g_BattleGlobals.sideTroopCountStart[1], 0u) << "never below 0";
  EXPECT_EQ(g_BattleGlobals.sideTroopCount[0], 3u);
  EXPECT_EQ(self->koCount, 0u);
  EXPECT_EQ(self->moveMode, 2u);
  // This is the home position itself; the centre of an area's sub-cell would end in 500.
  EXPECT_EQ(selfTroop->storedX, 4000.0f);
  EXPECT_EQ(self->defeatedBy, nullptr);

  // The hand-over set the clock back to 0, so the first 0.5 seconds do not count: 2.0 is short of
  // the 3 second wait, and the next step reaches it exactly.
  StepOfficer(&scheduler, self, 2.0f);
  EXPECT_TRUE(self->Has(eOS_DEFEATED)) << "returns after 3 seconds";
  StepOfficer(&scheduler, self, 1.0f);
  // The hand-over code does not clear eOS_WITHDRAWN itself, so its absence shows that the
  // officer's refresh ran as well.
  EXPECT_FALSE(self->Has(eOS_DEFEATED | eOS_WITHDRAWN));
  EXPECT_EQ(self->side, 0u);
}

TEST_F(AiOfficer, HiddenOfficerIsRevealedNearAForceLeader) {
  self->state |= eOS_HIDDEN;
  selfTroop->storedX = 900.0f;
  CForce& f = g_pForceTable->forces[0];
  f.flags = kForceFlagActive;
  f.leader = enemy;
  // 1901 - 900 = 1001, whose square 1002001 is just over the limit of 1000000; at 1900 the square
  // equals the limit, which still counts as near.
  enemyTroop->storedX = 1901.0f;
  RevealHiddenOfficer(self);
  EXPECT_TRUE(self->Has(eOS_HIDDEN)) << "1001 units away";
  enemyTroop->storedX = 1900.0f;
  RevealHiddenOfficer(self);
  EXPECT_FALSE(self->Has(eOS_HIDDEN));
}

TEST_F(AiOfficer, StepRunsTheApproachUpdateEachFrame) {
  // No player force is measured: the troop is far, so an officer close to
  // its approach goes back to advancing.
  self->approachState = 2;
  // The officer is no area holder, so apart from its timers only the approach update acts in this
  // step.
  StepOfficer(&scheduler, self, 1.0f / 60);
  EXPECT_EQ(self->approachState, 1u);
  EXPECT_TRUE(self->Has(eOS_ADVANCING));
  self->approachState = 0;  // no approach: left alone
  self->ClearState(eOS_ADVANCING);
  StepOfficer(&scheduler, self, 1.0f / 60);
  EXPECT_EQ(self->approachState, 0u);
  EXPECT_FALSE(self->Has(eOS_ADVANCING));
}

// The checks read what earlier ones marked (help needs the danger just
// found), so the announcements come in the order the officer runs them.
TEST_F(AiOfficer, SituationChecksRunInTheirOrder) {
  // These troops keep their spawned bit, unlike those from SetUp, so their live position is the
  // one that counts.
  const auto place = [this](u32 index, u32 side, f32 x) {
    COfficer* o = Officer(index, side);
    o->rank = 2;
    o->moveMode = 5;  // no move-mode step
    CTroop* t = Troop(index, o, 2);
    t->liveX = x;
    t->liveZ = 1000.0f;
    t->lifeSum = t->maxLifeSum = 100;
    return o;
  };
  COfficer* ally = place(4, 0, 1000.0f);
  COfficer* foe = place(5, 1, 1500.0f);
  // Aiming the foe at the ally's troop, with both only 500 units apart, sets up the danger that
  // the ally's pass announces.
  foe->firstTroop->target = ally->firstTroop;
  COfficer* hero = place(6, 0, 1200.0f);
  hero->state |= eOS_PLAYER1;
  CForce& force = g_pForceTable->forces[0];
  force.flags = kForceFlagActive;
  force.leader = hero;
  g_BattleGlobals.playerCount = 1;
  g_BattleGlobals.forceOfPlayer[0] = 0;
  // Both life sources are faked at 10 of 100, low enough for the low-life announcement expected
  // from the foe's pass.
  troopsFake.leaderCommandLife = [](const CTroop*, f32* life, f32* maxLife) {
    *life = 10.0f;
    *maxLife = 100.0f;
    return true;
  };
  forcesFake.forceLife = [](const CForce*, u32* life, u32* maxLife) {
    *life = 10;
    *maxLife = 100;
    return true;
  };
  stageMapFake.stageCellValue = [](u32 kind, u32, u32) { return kind == 0 ? 0u : 1u; };
  stageMapFake.routeCellDistance = [](u32, u32, u32, u32) { return 0u; };
  frameEventsFake.objectiveSlot = [](u32 slot, SBattleObjectiveSlot* out) {
    *out = {9, 6};  // the hero is objective 1's officer
    return slot == 1;
  };
  ThinkOfficer(&scheduler, ally);
  EXPECT_EQ(record.events, (std::vector<::test::PostedEvent>{
                               {0, 2, 4, ~0u, ~0u, ~0u},  // in danger
                               {5, 1, 4, 0, ~0u, ~0u},    // needs force 0's help
                               {6, 1, 4, 0, ~0u, ~0u},    // meets force 0
                           }));
  // Clears the ally's events so that the second comparison sees the foe's pass alone.
  record.events.clear();
  ThinkOfficer(&scheduler, foe);
  EXPECT_EQ(record.events, (std::vector<::test::PostedEvent>{
                               {7, 3, 5, 0, ~0u, ~0u},   // meets force 0
                               {13, 3, 5, 0, ~0u, ~0u},  // force 0 is low on life
                               {14, 9, 1, 5, ~0u, ~0u},  // near objective 1's officer
                           }));
}

TEST_F(AiOfficer, AForceWithoutAnOrderOfItsOwnTakesTheEventSystemsDirective) {
  // An empty line file is put in place before the event system is created, as this test needs no
  // event text.
  env.source.Set(kEventLineFileId, ::test::BuildLineFile({}));
  ASSERT_TRUE(CBattleEventSystem::Create(&env.mainHeap, &env.mainHeap, &env.mainHeap, {64, 10, 64}));
  SEventGoalSlot* slot = GetBattleEventSystem()->GetGoalSlot(1);
  *slot = {};
  slot->mode = 0;  // attack
  slot->officer = 1;
  slot->value = 1;
  g_BattleGlobals.playerForceCount = 2;
  CForce* force = g_pForceTable->Get(1);  // no player's
  force->flags = kForceFlagActive;
  force->leader = self;
  self->forceIndex = 1;
  self->state |= eOS_PLAYABLE;
  // Mode 2 is the one mode in which a player-kind officer's pass does not ask for a directive, so
  // the waiting goal slot must have no effect yet.
  self->moveMode = 2;  // a course of its own
  ThinkOfficer(&scheduler, self);
  EXPECT_EQ(force->order, u32{eFO_NONE});
  EXPECT_EQ(self->target, nullptr);
  self->moveMode = 5;
  ThinkOfficer(&scheduler, self);
  // With mode 5 the same pass picks up the goal slot: the force becomes directed and its leader
  // gets officer 1 as target.
  EXPECT_EQ(force->order, u32{eFO_DIRECTED});
  EXPECT_EQ(self->target, enemy);
  // The event system was built on the fixture's heap and is reached through a global, so it has to
  // go before that heap does.
  CBattleEventSystem::Destroy();
}

TEST_F(AiOfficer, AnOfficerInAnAreaTakesItAsDestination) {
  talv::fixtures::BattleStage stage;
  stage.areaCells = {{1, 1}};
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage));
  self->moveMode = 5;  // no move-mode step
  // Cell (2, 2) lies outside the stage's only area cell, (1, 1).
  selfTroop->routeCell[0] = selfTroop->routeCell[1] = 2;
  ThinkOfficer(&scheduler, self);
  EXPECT_FALSE(HasOfficerDestination(self)) << "no area under the troop";
  selfTroop->routeCell[0] = selfTroop->routeCell[1] = 1;
  ThinkOfficer(&scheduler, self);
  ASSERT_TRUE(HasOfficerDestination(self));
  // The exact point is left open: each value from 5000 up to 10000 falls in route cell 1.
  EXPECT_EQ(static_cast<u32>(self->destX * 0.0002f), 1u) << "somewhere in the area's route cell";
  EXPECT_EQ(static_cast<u32>(self->destZ * 0.0002f), 1u);
  // A destination elsewhere is kept.
  self->destX = self->destZ = 17500.0f;
  ThinkOfficer(&scheduler, self);
  // 17500 lies beyond route cell 1, where the troop stands, so the area under the troop does not
  // replace it.
  EXPECT_EQ(self->destX, 17500.0f);
}

TEST_F(AiOfficer, PlayerKindOfficersRankByClassThenRouteThenRank) {
  talv::fixtures::BattleStage stage;
  stage.closedCells = {{2, 0}, {2, 1}, {2, 2}, {2, 3}};  // a wall down column 2
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage));
  CRouteGrid* grid = map->GetRouteGrid();
  ASSERT_TRUE(grid->AllocateRouteTables());
  // Distances come from tables built over several calls. The cap of 64 turns a build that does not
  // finish into a failure at the next line instead of an endless loop.
  for (u32 n = 0; n < 64 && grid->IsTableBuildPending(); ++n) grid->UpdateTableBuild();
  ASSERT_FALSE(grid->IsTableBuildPending());
  // Playable but not controlled by a player: this selects the ranking search rather than the
  // first-suitable one.
  self->state |= eOS_PLAYABLE;
  const auto place = [](CTroop* t, u32 x, u32 z) {
    t->routeCell[0] = x;
    t->routeCell[1] = z;
  };
  place(selfTroop, 0, 0);
  enemy->rank = 3;
  place(enemyTroop, 1, 3);  // three steps away
  COfficer* nearer = Officer(2, 0);
  nearer->rank = 4;
  place(Troop(2, nearer, 4), 1, 1);  // one step away, a higher rank value
  COfficer* walled = Officer(3, 0);
  walled->rank = 1;
  place(Troop(3, walled, 1), 3, 0);  // the best class, behind the wall
  // The walled officer has the best class but no open route, so it is ruled out before classes are
  // compared. Of the other two, both in the lower class, distance decides before rank.
  EXPECT_EQ(FindOfficerTarget(self, false), nearer) << "the shorter route first";
  place(nearer->firstTroop, 1, 3);
  // Both now stand in cell (1, 3), so the distances are equal and rank 3 beats rank 4.
  EXPECT_EQ(FindOfficerTarget(self, false), enemy) << "on the same route, the lower rank value";
  // Cell (0, 3) is on the searching officer's side of the wall, so the rank 1 officer now has a
  // route and its class alone wins.
  place(walled->firstTroop, 0, 3);
  EXPECT_EQ(FindOfficerTarget(self, false), walled) << "a reachable officer of rank 2 or less comes first";
}

}  // namespace
