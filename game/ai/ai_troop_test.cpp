/*
 * Checks how dormant troops fight each other without characters: clash damage and its losses,
 * reach, walking, the order modes, the target search and routability. The fixtures set up an
 * attacker on side 0 and a defender on side 1 with round figures, so that results can be worked
 * out by hand. ThinkTroopOrder moves orderMode between 0 (seek), 1 (approach), 2 (engage) and 3
 * (leave). What is due depends on elapsedFrames minus the stamps kept in the troop, so the tests
 * set the clock and the stamps together.
 */
#include "game/ai/ai_troop.h"

#include <cmath>

#include "game/ai/ai_test_support.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/unit_effect_set.h"
#include "game/stage/route_test_support.h"
#include "game/stage/stage_map_test_support.h"
#include "tools/fixtures/battle_stage.h"

namespace {

class AiTroopTest : public ::test::AiTest {
 protected:
  // A dormant troop of its officer with neutral effects and a known strength.
  CTroop* Dormant(u32 index, COfficer* officer, u32 rank) {
    CTroop* t = Troop(index, officer, rank);
    // Two troops clash only when their spawn states match, so both start out dormant.
    t->flags &= ~eTF_SPAWNED;
    CUnitEffectSet fresh;
    ResetUnitEffectSet(&fresh);
    StoreUnitEffectSet(&fresh, t->effectSet);
    t->attackValue = 500;
    t->defenceValue = 100;
    // 1000 life is the leader's 200 and 8 members of 100 each; 13 and twice byte 33 (20) are the
    // two limits on how far members can grow back.
    t->leaderLife = 200;
    t->memberMaxLife = 100;
    t->memberCount = 8;
    t->memberCapacity = 13;
    t->maxLifeSum = t->lifeSum = 1000;
    PersonByte(const_cast<S_PERSON_RECORD*>(t->personRecord), 33, 10);
    return t;
  }
  void SetUp() override {
    AiTest::SetUp();
    a = Dormant(0, Officer(0, 0), 2);
    d = Dormant(1, Officer(1, 1), 3);
    // High enough that a stamp set back by up to 240 frames stays above zero, and that a stamp of
    // 0 is long overdue.
    g_BattleGlobals.elapsedFrames = 1000;
  }
  CTroop* a = nullptr;
  CTroop* d = nullptr;
};

TEST_F(AiTroopTest, KillTableAndClasses) {
  EXPECT_EQ(GetKillTableValue(0, 5), 64);
  EXPECT_EQ(GetKillTableValue(3, 3), 9);
  EXPECT_EQ(GetKillTableValue(5, 0), 0);
  EXPECT_EQ(GetKillTableValue(6, 0), 0);
  EXPECT_EQ(GetTroopClass(a), 3u);
  // A player bit goes before the rank: the same troop drops from class 3 to class 0.
  a->flags |= eTF_PLAYER2;
  EXPECT_EQ(GetTroopClass(a), 0u);
}

TEST_F(AiTroopTest, DecisionIntervalByBehaviourAndPlayer) {
  struct Case {
    u32 behaviour;
    bool player;
    u32 frames;
    bool due;
  };
  // Behaviours 0, 1 and 2 wait 120, 180 and 240 frames; 3 is already due at 120. For a player's
  // troop with behaviour 1 the wait falls from 180 to 90.
  const Case cases[] = {{0, false, 119, false}, {0, false, 120, true}, {1, false, 179, false}, {1, false, 180, true},
                        {2, false, 239, false}, {2, false, 240, true}, {3, false, 120, true},  {1, true, 90, true},
                        {1, true, 89, false}};
  for (const Case& c : cases) {
    a->behaviour = c.behaviour;
    a->flags = (a->flags & ~kTroopPlayerBits & ~eTF_DECISION_DEFERRED) | (c.player ? u64{eTF_PLAYABLE} : u64{0});
    a->moveStamp = g_BattleGlobals.elapsedFrames - c.frames;
    EXPECT_EQ(IsTroopDecisionDue(a), c.due) << c.behaviour << " " << c.player << " " << c.frames;
    EXPECT_EQ(a->Has(eTF_DECISION_DEFERRED), !c.due);
  }
}

TEST_F(AiTroopTest, ClashDamageLeaderShareAndMemberLosses) {
  // (500 - 100 + 300) x 25 x 12 / 10,000 = 21, x 0.7 = 14.7 -> 14.
  EXPECT_NEAR(ComputeClashDamage(a, d, false), 14.7f, 1e-4f);
  // The flag trades the 0.7 share for 0.3: 21 x 0.3 = 6.3.
  EXPECT_NEAR(ComputeClashDamage(a, d, true), 6.3f, 1e-4f);
  d->lifeSum = 500;
  // Takes the 0.3 share, cut to 6: 500 becomes 494, and 494 less the leader's 200 leaves 294 for
  // the members.
  ASSERT_TRUE(ResolveTroopClash(STroopContext::Of(a), a, d, true));
  // 486 left, below 90 %: the leader loses 6 / 9 = 0; members follow the rest.
  EXPECT_EQ(d->lifeSum, 494u);
  EXPECT_EQ(d->leaderLife, 200u);
  EXPECT_EQ(d->memberCount, 3u);  // ceil(294 / 100)
  // 8 members shrink to 3, and the 5 fallen are credited to the attacking officer and to the tally
  // of the defender's side.
  EXPECT_EQ(a->officer->koCount, 5u);
  EXPECT_EQ(g_BattleGlobals.sideTally[1], 5u);

  // More life than the members hold: they grow back, up to twice byte 33.
  d->lifeSum = 1000;
  // Keeps the troop far below 90 % after the hit: 994 of 2000, where 994 of 1000 would be above
  // it.
  d->maxLifeSum = 2000;
  d->memberCount = 1;
  ASSERT_TRUE(ResolveTroopClash(STroopContext::Of(a), a, d, true));
  EXPECT_EQ(d->memberCount, 8u);  // ceil(794 / 100), within min(20, 13)
  EXPECT_EQ(a->officer->koCount, 5u);
}

TEST_F(AiTroopTest, ClashesThatDoNotHappen) {
  struct Case {
    const char* name;
    u64 officerBits;
    u32 side;
    u32 attackerRank;
    bool clash;
  };
  // Rank decides on the attacker's own side, and a lower number ranks higher: rank 2 may strike a
  // commander and rank 3 a player's officer, while rank 4 may strike neither.
  const Case cases[] = {
      {"bit 24", u64{1} << 24, 1, 2, false},
      {"bit 25", u64{1} << 25, 1, 2, false},
      {"enemy commander", eOS_COMMANDER, 1, 2, false},
      {"own commander, low rank attacker", eOS_COMMANDER, 0, 4, false},
      {"own commander", eOS_COMMANDER, 0, 2, true},
      {"player officer, low rank attacker", eOS_PLAYABLE, 0, 4, false},
      {"player officer", eOS_PLAYABLE, 0, 3, true},
  };
  for (const Case& c : cases) {
    d->officer->state = eOS_IN_USE | c.officerBits;
    d->side = c.side;
    a->rank = c.attackerRank;
    d->lifeSum = 1000;
    // True means the matter is settled, with or without a hit; false, further down, means not now.
    EXPECT_TRUE(ResolveTroopClash(STroopContext::Of(a), a, d, true)) << c.name;
    EXPECT_EQ(d->lifeSum < 1000, c.clash) << c.name;
  }
  d->officer->state = eOS_IN_USE;
  d->lifeSum = 1000;
  // Not now: the battle is decided, or the attacker's interval has not passed.
  g_BattleGlobals.flags |= eBF_DECIDED;
  EXPECT_FALSE(ResolveTroopClash(STroopContext::Of(a), a, d, true));
  g_BattleGlobals.flags = 0;
  // No frame has passed since this stamp, so the clash is put off and the troop marked as
  // deferred.
  a->moveStamp = g_BattleGlobals.elapsedFrames;
  EXPECT_FALSE(ResolveTroopClash(STroopContext::Of(a), a, d, false));
  EXPECT_TRUE(a->Has(eTF_DECISION_DEFERRED));
  // Different spawn states never clash; nor does anyone on the exploration map.
  d->flags |= eTF_SPAWNED;
  EXPECT_TRUE(ResolveTroopClash(STroopContext::Of(a), a, d, true));
  d->flags &= ~eTF_SPAWNED;
  g_BattleGlobals.gameMode = 3;
  EXPECT_TRUE(ResolveTroopClash(STroopContext::Of(a), a, d, true));
  EXPECT_EQ(d->lifeSum, 1000u);
}

TEST_F(AiTroopTest, StoryBattlesNeverWipeOutOthersDo) {
  // (90000 - 100 + 300) x 25 x 12 / 10,000 x 0.7 is about 1894, more than the whole troop's 1000.
  a->attackValue = 90000;
  g_BattleGlobals.gameMode = 0;
  ASSERT_TRUE(ResolveTroopClash(STroopContext::Of(a), a, d, false));
  EXPECT_EQ(d->lifeSum, 0u);
  // Game mode 0 empties the members but leaves the leader at 1 and the troop not lost, even though
  // the life sum is 0.
  EXPECT_EQ(d->leaderLife, 1u);
  EXPECT_EQ(d->memberCount, 0u);
  EXPECT_FALSE(d->Has(eTF_LOST));

  d->lifeSum = 1000;
  d->leaderLife = 200;
  d->memberCount = 8;
  d->rank = 2;
  g_BattleGlobals.gameMode = 1;
  // The first clash already gave kills, so only the difference counts: 8 members and the leader
  // make 9.
  const u32 before = a->officer->koCount;
  ASSERT_TRUE(ResolveTroopClash(STroopContext::Of(a), a, d, false));
  EXPECT_EQ(d->leaderLife, 0u);
  EXPECT_EQ(d->memberCount, 0u);
  EXPECT_TRUE(d->Has(eTF_LOST));
  EXPECT_EQ(a->officer->koCount - before, 9u);
  EXPECT_EQ(g_BattleGlobals.sideCountA[1], 1u);
}

TEST_F(AiTroopTest, PlayerTroopSmallDamageDependsOnItsForcesRoll) {
  static bool s_roll = false;
  ::test::FakeAiTroops().rollForceChance = [](u32, f32 chance) {
    EXPECT_LT(chance, 1.0f);
    return s_roll;
  };
  d->flags |= eTF_PLAYABLE;
  a->attackValue = 0;
  d->defenceValue = 295;  // (5 x 25 x 4 / 10,000) halved and x 0.3: far below 1
  // 0.05 is halved to 0.025, and x 0.3 gives 0.0075. Damage this far under 1 becomes a chance for
  // a player's troop: a failed roll costs nothing, a won one a whole point.
  ASSERT_TRUE(ResolveTroopClash(STroopContext::Of(a), a, d, true));
  EXPECT_EQ(d->lifeSum, 1000u);
  s_roll = true;
  ASSERT_TRUE(ResolveTroopClash(STroopContext::Of(a), a, d, true));
  EXPECT_EQ(d->lifeSum, 999u);
}

TEST_F(AiTroopTest, WipeOutByEvent) {
  // The fallen troop comes before the one credited. The attack values play no part; all 8 members
  // and the leader count as kills.
  WipeOutTroopBy(STroopContext::Of(a), d, a);
  EXPECT_TRUE(d->Has(eTF_LOST));
  EXPECT_EQ(d->leaderLife, 0u);
  EXPECT_EQ(a->officer->koCount, 9u);
  EXPECT_EQ(g_BattleGlobals.sideTally[1], 9u);
}

TEST_F(AiTroopTest, ReachBySpawnStateAndBehaviour) {
  a->storedX = 10500.0f;
  a->storedZ = 10500.0f;
  struct Case {
    u32 behaviour;
    bool player;
    f32 dx;
    bool reach;
  };
  // Reach to an ordinary troop ends between 1000 and 2000 for behaviour 0 and between 5000 and
  // 6000 for behaviour 1, while a player's troop is still reached at 4000 with behaviour 0 or 3.
  // Behaviour 9 does not reach 2000.
  const Case cases[] = {{0, false, 1000.0f, true},  {0, false, 2000.0f, false}, {0, true, 4000.0f, true},
                        {1, false, 5000.0f, true},  {1, false, 6000.0f, false}, {2, false, 6000.0f, true},
                        {3, false, 2000.0f, true},  {3, true, 4000.0f, true},   {9, false, 2000.0f, false}};
  for (const Case& c : cases) {
    a->behaviour = c.behaviour;
    d->flags = (d->flags & ~kTroopPlayerBits) | (c.player ? u64{eTF_PLAYABLE} : u64{0});
    d->storedX = a->storedX + c.dx;
    d->storedZ = a->storedZ;
    EXPECT_EQ(IsTroopInReach(STroopContext::Of(a), d), c.reach) << c.behaviour << " " << c.dx;
  }
  d->storedX = a->storedX;
  EXPECT_TRUE(IsTroopInReach(STroopContext::Of(a), d));
  // Even at distance 0 a dormant troop cannot reach a spawned one.
  d->flags |= eTF_SPAWNED;
  EXPECT_FALSE(IsTroopInReach(STroopContext::Of(a), d));
}

TEST_F(AiTroopTest, WalkTowardAPoint) {
  a->liveX = a->liveZ = 0.0f;
  a->speed = 10.0f;
  a->heading = 0.0f;
  a->decisionStamp = g_BattleGlobals.elapsedFrames - 20;  // a step of 200
  // 10 x 20 frames = 200 of the 1000 to go, straight along x; a heading of pi / 2 for +x means
  // angles count from the z axis.
  MoveTroopToward(STroopContext::Of(a), 1000.0f, 0.0f);
  EXPECT_FLOAT_EQ(a->liveX, 200.0f);
  EXPECT_FLOAT_EQ(a->liveZ, 0.0f);
  EXPECT_NEAR(a->heading, orgl::trig::kPi / 2.0f, 1e-5f);
  EXPECT_TRUE(a->Has(eTF_MOVED_THIS_STEP));
  // Within a step: on the point.
  MoveTroopToward(STroopContext::Of(a), 260.0f, 40.0f);
  // From (200, 0) the point is about 72 away, less than the step of 200, so the troop lands on it
  // and does not overshoot.
  EXPECT_FLOAT_EQ(a->liveX, 260.0f);
  EXPECT_FLOAT_EQ(a->liveZ, 40.0f);
  // Held, or an officer who stands still: nothing.
  a->officer->state |= u64{1} << 14;
  MoveTroopToward(STroopContext::Of(a), 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(a->liveX, 260.0f);
  a->officer->state &= ~(u64{1} << 14);
  g_BattleGlobals.flags |= eBF_AI_HOLD;
  MoveTroopToward(STroopContext::Of(a), 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(a->liveX, 260.0f);
}

}  // namespace

namespace {

class AiTroopOrderTest : public AiTroopTest {
 protected:
  void SetUp() override {
    AiTroopTest::SetUp();
    a->storedX = a->storedZ = 10500.0f;
    d->storedX = 11500.0f;
    d->storedZ = 10500.0f;
    a->officer->moveMode = 0;
    d->officer->moveMode = 0;
    a->behaviour = 0;
    SetTroopTarget(a, d);
  }
};

TEST_F(AiTroopOrderTest, OrderModesFollowTheTarget) {
  struct Case {
    const char* name;
    u32 mode;
    bool targetSpawned;
    f32 targetX;
    u64 targetOfficerBits;
    u32 nextMode;
    bool keepsTarget;
  };
  // 4000 away only sends an engaged troop back to approach, while 50000 away drops the target and
  // returns it to mode 0, as does a target officer with bit 14 or 20 set.
  const Case cases[] = {
      {"approach, in reach", 1, false, 11500.0f, 0, 2, true},
      {"approach, out of reach", 1, false, 14500.0f, 0, 1, true},
      {"approach, target unavailable", 1, false, 11500.0f, u64{1} << 14, 0, false},
      {"engage, target spawned", 2, true, 11500.0f, 0, 1, true},
      {"engage, out of reach", 2, false, 14500.0f, 0, 1, true},
      {"engage, in reach", 2, false, 11500.0f, 0, 2, true},
      {"engage, target unavailable", 2, false, 11500.0f, u64{1} << 20, 0, false},
      {"engage, far out of range", 2, false, 60500.0f, 0, 0, false},
  };
  for (const Case& c : cases) {
    SetTroopTarget(a, d);
    a->orderMode = c.mode;
    d->flags = (d->flags & ~u64{eTF_SPAWNED}) | (c.targetSpawned ? u64{eTF_SPAWNED} : u64{0});
    d->storedX = d->liveX = c.targetX;
    d->liveZ = d->storedZ;
    d->officer->state = eOS_IN_USE | c.targetOfficerBits;
    ThinkTroopOrder(STroopContext::Of(a));
    EXPECT_EQ(a->orderMode, c.nextMode) << c.name;
    EXPECT_EQ(a->target == d, c.keepsTarget) << c.name;
  }
}

TEST_F(AiTroopOrderTest, SteppedTroopsKeepTheirTargetWithoutClashing) {
  a->orderMode = 2;
  a->moveStamp = 0;
  d->flags |= eTF_SPAWNED;
  d->liveX = d->storedX;
  d->liveZ = d->storedZ;
  // DecideTroopOrder judges the spawn state the other way round from ThinkTroopOrder: a spawned
  // target in reach keeps mode 2, a dormant one sends the troop back to approach.
  DecideTroopOrder(STroopContext::Of(a));
  EXPECT_EQ(a->orderMode, 2u);
  EXPECT_EQ(a->moveStamp, g_BattleGlobals.elapsedFrames);
  d->flags &= ~u64{eTF_SPAWNED};
  DecideTroopOrder(STroopContext::Of(a));
  EXPECT_EQ(a->orderMode, 1u);
  EXPECT_EQ(d->lifeSum, 1000u);
}

TEST_F(AiTroopOrderTest, EngagingClashesBothWaysAndLeavingLeaves) {
  a->orderMode = 2;
  a->moveStamp = 0;
  ThinkTroopOrder(STroopContext::Of(a));
  EXPECT_LT(d->lifeSum, 1000u);  // hit
  EXPECT_LT(a->lifeSum, 1000u);  // and hit back
  a->orderMode = 3;
  ThinkTroopOrder(STroopContext::Of(a));
  EXPECT_TRUE(a->flags & (u64{1} << 33));
  EXPECT_EQ(a->target, nullptr);
}

// Order mode 0: a dormant troop looks for the nearest valid troop of the
// other side and keeps it while it stays valid.
TEST_F(AiTroopTest, ASeekingTroopTakesTheNearestValidEnemyAndKeepsIt) {
  a->storedX = a->storedZ = 10500.0f;
  a->officer->moveMode = 0;
  a->behaviour = 0;
  d->storedX = 12500.0f;  // two cells away
  d->storedZ = 10500.0f;
  CTroop* nearer = Dormant(2, d->officer, 3);  // one cell away, same officer
  nearer->storedX = 11500.0f;
  nearer->storedZ = 10500.0f;
  d->next = nearer;
  nearer->previous = d;
  CTroop* friendly = Dormant(3, a->officer, 3);  // nearest, but of the own side
  friendly->storedX = friendly->storedZ = 10500.0f;
  COfficer* away = Officer(2, 1);
  away->state |= u64{1} << 14;  // unavailable
  CTroop* unavailable = Dormant(4, away, 3);
  unavailable->storedX = unavailable->storedZ = 10500.0f;
  CTroop* leaving = Dormant(5, d->officer, 3);
  // Distance 0, like the friendly and the unavailable troop: each of them would win if only
  // distance counted.
  leaving->storedX = leaving->storedZ = 10500.0f;
  leaving->orderMode = 3;
  nearer->next = leaving;
  leaving->previous = nearer;

  a->orderMode = 0;
  ThinkTroopOrder(STroopContext::Of(a));
  EXPECT_EQ(a->target, nearer);
  EXPECT_EQ(a->orderMode, 1u) << "a found target: approach";
  EXPECT_EQ(a->decisionStamp, g_BattleGlobals.elapsedFrames);

  // Still valid: kept (and in reach, engaged), even with d now as near.
  d->storedX = 11500.0f;
  ThinkTroopOrder(STroopContext::Of(a));
  EXPECT_EQ(a->target, nearer);
  EXPECT_EQ(a->orderMode, 2u);

  // Out of range: dropped, and the next search takes the other one.
  nearer->storedX = 60500.0f;
  // Dropping and searching take two calls: this one only clears the target and returns to mode 0.
  ThinkTroopOrder(STroopContext::Of(a));
  EXPECT_EQ(a->target, nullptr);
  EXPECT_EQ(a->orderMode, 0u);
  ThinkTroopOrder(STroopContext::Of(a));
  EXPECT_EQ(a->target, d);
}

TEST_F(AiTroopTest, AGuardedLeadersTroopComesBeforeNearerTroops) {
  a->storedX = a->storedZ = 10500.0f;
  a->officer->moveMode = 0;
  d->rank = 4;
  d->storedX = 12500.0f;  // two cells away
  d->storedZ = 10500.0f;
  CTroop* nearer = Dormant(2, Officer(2, 1), 3);  // one cell away
  nearer->storedX = 11500.0f;
  nearer->storedZ = 10500.0f;
  EXPECT_EQ(FindTroopTarget(STroopContext::Of(a)), nearer);
  // The officer's state bit outweighs distance, so d wins from twice as far.
  d->officer->state |= eOS_FOLLOWS_LEADER;
  EXPECT_EQ(FindTroopTarget(STroopContext::Of(a)), d);
}

TEST_F(AiTroopTest, AnAdvancingOfficersTroopSeeksNothingAndAnAreaGivesItsCentre) {
  a->storedX = a->storedZ = 10500.0f;
  d->storedX = 11500.0f;
  d->storedZ = 10500.0f;
  a->officer->state |= eOS_ADVANCING;
  SetTroopTarget(a, d);
  a->orderMode = 0;
  SeekTroopTarget(STroopContext::Of(a));
  EXPECT_EQ(a->target, nullptr) << "an advancing officer's troop drops its target";
  EXPECT_EQ(a->orderMode, 0u);

  // A troop standing in an area without any destination heads for its centre.
  talv::fixtures::BattleStage stage;
  stage.areaCells = {{1, 1}};
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage));
  const RouteCell* cell = map->GetRouteGrid()->GetCell(1, 1);
  ASSERT_NE(cell, nullptr);
  const RouteArea* area = map->GetRouteGrid()->GetArea(cell->area);
  ASSERT_NE(area, nullptr);
  a->routeCell[0] = a->routeCell[1] = 1;
  a->destX = a->destZ = 0.0f;
  a->flags &= ~u64{eTF_DIRTY};
  SeekTroopTarget(STroopContext::Of(a));
  EXPECT_EQ(a->destX, area->subX * 1000.0f + 500.0f);
  EXPECT_EQ(a->destZ, area->subY * 1000.0f + 500.0f);
  // The goal changed, and the route update took the centre's cell as the goal.
  EXPECT_EQ(a->goalRouteCell[0], static_cast<u32>(RouteCellOf(a->destX)));
  EXPECT_EQ(a->goalRouteCell[1], static_cast<u32>(RouteCellOf(a->destZ)));
  EXPECT_EQ(FindTroopTarget(STroopContext::Of(a)), nullptr) << "no target from inside an area";
}

TEST_F(AiTroopTest, RoutabilityNeedsOpenCellsWithoutAreaAndARoute) {
  talv::fixtures::BattleStage stage;
  stage.areaCells = {{3, 3}};
  stage.closedCells = {{1, 0}, {1, 1}, {1, 2}, {1, 3}};  // a wall down column 1
  ::test::StageMapFixture map(talv::fixtures::BuildBattleStageRoute(stage));
  CRouteGrid* grid = map->GetRouteGrid();
  ASSERT_TRUE(grid->AllocateRouteTables());
  // The tables are built in steps, so the loop drives them to the end; the bound of 64 keeps a
  // stuck build from hanging the test.
  for (u32 n = 0; n < 64 && grid->IsTableBuildPending(); ++n) grid->UpdateTableBuild();
  ASSERT_FALSE(grid->IsTableBuildPending());
  const STroopContext context = STroopContext::Of(a);
  const auto place = [](CTroop* t, u32 x, u32 z) {
    t->routeCell[0] = x;
    t->routeCell[1] = z;
  };
  place(a, 0, 0);
  place(d, 0, 3);
  EXPECT_TRUE(IsTroopRoutable(context, d)) << "down the open column";
  // Column 1 is closed in rows 0 to 3, so no route leads from column 0 to column 2.
  place(d, 2, 0);
  EXPECT_FALSE(IsTroopRoutable(context, d)) << "behind the wall";
  place(d, 3, 3);
  EXPECT_FALSE(IsTroopRoutable(context, d)) << "in an area";
  place(d, 0, 2);
  // Static for the capture-free lambda; only side 0, the side of a, finds its cells closed.
  static bool closed = false;
  ::test::FakeAiStage().isCellClosedForSide = [](u32, u32, u32 side) { return closed && side == 0; };
  closed = true;
  EXPECT_FALSE(IsTroopRoutable(context, d)) << "a cell closed to the troop's side";
  closed = false;
  EXPECT_TRUE(IsTroopRoutable(context, d));
}

}  // namespace
