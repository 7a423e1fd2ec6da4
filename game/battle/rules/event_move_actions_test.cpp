// The officer actions on cells and areas: dismissal, fine-cell orders,
// relocation of a cell, the area search with approach.
#include <gtest/gtest.h>

#include <vector>

#include "game/battle/rules/event_actions_stage_test_support.h"
#include "game/battle/rules/troop_cells.h"

namespace {

using talv::fixtures::BattleStage;

// Collects what the fake unit services were asked to do, so a test can check calls whose effect
// would not show in the officer and troop records.
struct MoveRecord {
  struct Warp {
    u32 group;
    f32 x, z, heading;
  };
  std::vector<Warp> warps;
  const CAiCommand* rider = nullptr;
  // No test passes this value as a percentage, so finding it unchanged proves that the gauge
  // service was not called.
  u32 gauge = 0xFFFFFFFF;
};
// The fakes capture nothing, so they reach the running test's record through this pointer; it has
// to be set before an action calls one of them.
MoveRecord* g_move = nullptr;

class EventMoveActions : public ::test::EventStageTest {
 protected:
  void SetUp() override {
    EventStageTest::SetUp();
    LoadData();
    g_move = &rec;
    SBattleRulesServices& s = g_BattleRulesServices;
    test::EventUnitsFake(s).warpSpawnGroup = [](SSpawnGroup* g, f32 x, f32 z, f32 heading) {
      // The group's index comes from its distance to the start of the table, which holds only for
      // a pointer into g_pSpawnGroups.
      g_move->warps.push_back({static_cast<u32>(g - g_pSpawnGroups), x, z, heading});
    };
    // The null test is needed because rider is null by default; without it a missing command would
    // count as one that carries a rider.
    test::EventUnitsFake(s).commandCarriesRider = [](const CAiCommand* c) { return c && c == g_move->rider; };
    test::EventUnitsFake(s).setCommandGaugePercent = [](CAiCommand*, u32 percent) { g_move->gauge = percent; };
  }
  void TearDown() override {
    g_move = nullptr;
    EventStageTest::TearDown();
  }
  MoveRecord rec;
};

TEST_F(EventMoveActions, DismissalOnlyInStartUpEventsForThePlayersOfficer) {
  MakeStage(BattleStage{});
  COfficer* o = Officer(5, 0, 7500.0f, 7500.0f, eOS_PLAYER1, 2);
  CTroop* own = o->firstTroop;
  ASSERT_TRUE(own && own->next);
  Act(17, {5});
  EXPECT_TRUE(own->next) << "not a start-up event";
  EXPECT_EQ(o->troopCapacity, 15u);

  COfficer* enemy = Officer(6, 1, 12500.0f, 7500.0f, 0, 1);
  Act(17, {6}, eEF_START_UP);
  EXPECT_TRUE(enemy->firstTroop->next) << "only an officer of player 1";

  // Giving the leader a known life makes the sum below exact: once the members are gone, 40 is all
  // that may remain in lifeSum.
  own->leaderLife = 40;
  Act(17, {5}, eEF_START_UP);
  EXPECT_EQ(own->next, nullptr);
  EXPECT_EQ(own->memberCount, 0u);
  EXPECT_TRUE(own->Has(eTF_NO_MEMBERS));
  EXPECT_EQ(own->lifeSum, 40u);
  EXPECT_EQ(o->troopCapacity, 0u);
}

TEST_F(EventMoveActions, FineCellOrderNeedsAnOpenCellOrARouteCellWithOne) {
  BattleStage stage;
  // Route cell (2, 0) is closed in all 25 fine cells; (0, 1) only in (3, 7).
  for (i32 x = 10; x < 15; ++x)
    for (i32 z = 0; z < 5; ++z) stage.closedFineCells.emplace_back(x, z);
  // A route cell spans five fine cells on each axis, so 3 / 5 = 0 and 7 / 5 = 1 place this one in
  // route cell (0, 1), where 24 others stay open.
  stage.closedFineCells.emplace_back(3, 7);
  MakeStage(stage);
  COfficer* o = Officer(4, 1, 7500.0f, 7500.0f);
  o->destX = o->destZ = 0.0f;
  struct Case {
    u16 officer, x, z;
    bool moves;
    i32 cellX, cellZ;  // the fine cell taken, -1 any of its route cell
  };
  const Case cases[] = {
      {4, 12, 2, false, 0, 0},  // no open cell, no open route cell
      {256, 6, 6, false, 0, 0},  // every leader: not for this order
      {4, 6, 6, true, 6, 6},
      {4, 3, 7, true, -1, -1},   // closed: another fine cell of route cell (0, 1)
      {4, 400, 2, false, 0, 0},  // off the grid
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z);
    // Both fields are reset for each case, or the result of an earlier move could pass for this
    // one. The 2 differs from the 0 that a taken order leaves, so a refused order is visible too.
    o->destX = o->destZ = 0.0f;
    o->approachState = 2;
    Act(33, {c.officer, c.x, c.z});
    if (!c.moves) {
      EXPECT_EQ(o->destX, 0.0f);
      EXPECT_EQ(o->approachState, 2u);
      continue;
    }
    EXPECT_EQ(o->approachState, 0u);
    if (c.cellX >= 0) {
      EXPECT_EQ(FineCellOf(o->destX), c.cellX);
      EXPECT_EQ(FineCellOf(o->destZ), c.cellZ);
    } else {
      EXPECT_EQ(RouteCellOf(o->destX), 0);
      EXPECT_EQ(RouteCellOf(o->destZ), 1);
      EXPECT_FALSE(FineCellOf(o->destX) == 3 && FineCellOf(o->destZ) == 7);
    }
  }
}

TEST_F(EventMoveActions, RelocationMovesWhatStandsInTheCell) {
  MakeStage(Stage(6, 6));
  // Cell A (1, 1), cell B (4, 3).
  COfficer* player = Officer(0, 0, 7500.0f, 7500.0f, eOS_PLAYABLE);
  COfficer* enemy = Officer(1, 1, 7400.0f, 7600.0f);
  // Route cells are 5000 wide, so 17500 lies in column 3, outside cell A; this troop shows that
  // the action leaves others alone.
  COfficer* away = Officer(2, 1, 17500.0f, 7500.0f);
  COfficer* mount = Officer(3, 1, 7000.0f, 7000.0f);
  COfficer* ridden = Officer(7, 1, 6000.0f, 6000.0f);
  // The two command pointers serve as distinct identities. The rider fake compares addresses and
  // never reads through them, so any two different addresses would do.
  CAiCommand* const kMountCommand = reinterpret_cast<CAiCommand*>(&rec);
  CAiCommand* const kRiddenCommand = reinterpret_cast<CAiCommand*>(&rec.gauge);
  mount->firstTroop->flags |= eTF_SPAWN_GROUP;
  mount->firstTroop->firstCommand = kMountCommand;
  ridden->firstTroop->flags |= eTF_SPAWN_GROUP;
  ridden->firstTroop->firstCommand = kRiddenCommand;
  g_pSpawnGroups[2] = {mount, mount->firstTroop, nullptr};
  g_pSpawnGroups[5] = {ridden, ridden->firstTroop, nullptr};
  rec.rider = kRiddenCommand;
  const f32 awayX = away->firstTroop->storedX;

  Act(64, {1, 1, 4, 3});
  EXPECT_EQ(RouteCellOf(player->firstTroop->storedX), 4);
  EXPECT_EQ(RouteCellOf(player->firstTroop->storedZ), 3);
  EXPECT_FLOAT_EQ(player->firstTroop->heading, 3.1415927f);
  EXPECT_EQ(RouteCellOf(enemy->firstTroop->storedX), 4) << "warped to a fine cell of B";
  EXPECT_EQ(RouteCellOf(enemy->firstTroop->storedZ), 3);
  ASSERT_EQ(rec.warps.size(), 1u) << "the group carrying a rider stays";
  EXPECT_EQ(rec.warps[0].group, 2u);
  // The expected point is the middle of cell B: 4 * 5000 + 2500 = 22500 and 3 * 5000 + 2500 =
  // 17500.
  EXPECT_FLOAT_EQ(rec.warps[0].x, 22500.0f);
  EXPECT_FLOAT_EQ(rec.warps[0].z, 17500.0f);
  EXPECT_EQ(away->firstTroop->storedX, awayX);
  EXPECT_EQ(RouteCellOf(ridden->firstTroop->storedX), 1);

  // Either cell off the grid: nothing at all.
  rec.warps.clear();
  // The first call starts from (4, 3) because the troops now stand there, so a wrongly accepted
  // target would move them. The second call has its source off the 6 by 6 grid instead.
  Act(64, {4, 3, 40, 1});
  Act(64, {40, 1, 1, 1});
  EXPECT_EQ(RouteCellOf(player->firstTroop->storedX), 4);
  EXPECT_TRUE(rec.warps.empty());
}

TEST_F(EventMoveActions, AreaOrderWithApproachOnTheNearestAreaCell) {
  MakeStage(Stage(6, 6));
  stageMapFake.stageAreaCount = [](u32* defaultArea) {
    *defaultArea = 1;
    return 2u;
  };
  // Area 0 holds (5, 5) and (2, 1); area 1 holds (0, 4).
  stageMapFake.areaHoldsCell = [](u32 area, u32 x, u32 z) {
    return area == 0 ? (x == 5 && z == 5) || (x == 2 && z == 1) : x == 0 && z == 4;
  };
  // The officer starts in route cell (0, 0). Of area 0, (2, 1) is 2 and 1 cells away and (5, 5) is
  // 5 and 5, so the first one must win although the fake lists it last.
  COfficer* ally = Officer(3, 0, 2500.0f, 2500.0f);
  Act(81, {3, 0, 1});
  EXPECT_EQ(RouteCellOf(ally->destX), 2);
  EXPECT_EQ(RouteCellOf(ally->destZ), 1);
  EXPECT_EQ(ally->approachState, 3u) << "side 0 always fixed";
  EXPECT_TRUE(ally->Has(eOS_ADVANCING));

  COfficer* enemy = Officer(4, 1, 2500.0f, 2500.0f);
  // Area 9 is beyond the 2 areas reported by the fake, so the search falls back to area 1, whose
  // single cell is (0, 4).
  Act(81, {4, 9, 1});  // past the areas: the default area
  EXPECT_EQ(RouteCellOf(enemy->destX), 0);
  EXPECT_EQ(RouteCellOf(enemy->destZ), 4);
  EXPECT_EQ(enemy->approachState, 1u) << "far: its troop has no character";

  enemy->destX = enemy->destZ = 0.0f;
  enemy->moveMode = 2;
  Act(80, {4, 0});
  EXPECT_EQ(enemy->destX, 0.0f) << "move mode 2 takes no order";
}

TEST_F(EventMoveActions, GaugeGoesToTheOwnTroopsFirstCommand) {
  MakeStage(BattleStage{});
  COfficer* o = Officer(2, 1, 2500.0f, 2500.0f);
  Act(90, {2, 40});
  EXPECT_EQ(rec.gauge, 0xFFFFFFFFu) << "no command while dormant";
  // The record's address stands in as a command that is merely non-null; the gauge fake ignores
  // the pointer and stores the percentage.
  o->firstTroop->firstCommand = reinterpret_cast<CAiCommand*>(&rec);
  Act(90, {2, 40});
  EXPECT_EQ(rec.gauge, 40u);
}

TEST_F(EventMoveActions, CoarseCellOrderToTheLeadersThemselves) {
  MakeStage(Stage(6, 6));
  COfficer* player = Officer(0, 0, 2500.0f, 2500.0f, eOS_PLAYER1);
  COfficer* computer = Officer(1, 1, 27500.0f, 27500.0f);
  COfficer* held = Officer(2, 1, 27500.0f, 2500.0f);
  // Links forces 0 to 2 with the officers of the same index in both directions, so that orders
  // addressed to leaders can find them.
  for (u32 f = 0; f < 3; ++f) {
    CForce* force = g_pForceTable->Get(f);
    force->flags = kForceFlagActive;
    force->leader = g_pOfficerTable->Get(f);
    force->leader->forceIndex = f;
  }
  held->moveMode = 2;
  // The destinations are saved before the first order, since a refused order has to leave exactly
  // these values.
  const f32 computerX = computer->destX, heldX = held->destX;
  Act(31, {257, 3, 4});
  EXPECT_EQ(RouteCellOf(player->destX), 3);
  EXPECT_EQ(RouteCellOf(player->destZ), 4);
  EXPECT_EQ(g_pForceTable->Get(0)->order, static_cast<u32>(eFO_HELD)) << "under the event order";
  EXPECT_EQ(computer->destX, computerX) << "not a player's leader";
  // Unlike 257 above, 256 also reaches the leader that no player controls, while the one in move
  // mode 2 still keeps its destination.
  Act(31, {256, 1, 2});
  EXPECT_EQ(RouteCellOf(computer->destX), 1);
  EXPECT_EQ(RouteCellOf(computer->destZ), 2);
  EXPECT_EQ(held->destX, heldX) << "move mode 2 takes no order";
  // Read as a signed 16-bit number, 0xFFFF is -1. The officer keeps column 1 from the order
  // before.
  Act(31, {1, 0xFFFF, 2});  // a negative cell lies off the grid
  EXPECT_EQ(RouteCellOf(computer->destX), 1);
}

}  // namespace
