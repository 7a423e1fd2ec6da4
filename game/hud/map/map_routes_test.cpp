#include <gtest/gtest.h>

#include <cmath>

#include "game/hud/map/battle_sub_hud.h"
#include "game/hud/map/map_test_support.h"

namespace {

using talv::testing::BattleMapTest;

class MapRoutes : public BattleMapTest {
 protected:
  void SetUp() override {
    BattleMapTest::SetUp();
    if (HasFatalFailure()) return;
    // The route table heads straight for the goal's cell, one cell a step.
    data.routeEntry = [](i32 fx, i32 fy, i32 tx, i32 ty, u32, u32* mask, u32* distance) {
      static constexpr i32 kDx[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
      static constexpr i32 kDy[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};
      const i32 dx = (tx > fx) - (tx < fx), dy = (ty > fy) - (ty < fy);
      *mask = 0;
      *distance = 0;
      for (u32 d = 1; d <= 8; ++d)
        if (kDx[d] == dx && kDy[d] == dy) *mask = 1u << d;
      *distance = static_cast<u32>(std::max(std::abs(tx - fx), std::abs(ty - fy)));
    };
  }
  // Hands force 0's route over with its start delay run out: the arrow
  // (re)starts at the route's start.
  void Start(CBattleSubHud* map, const f32 start[2], const f32 goal[2]) { Step(map, start, goal, 0.3f); }
  // One update with the route handed over again.
  void Step(CBattleSubHud* map, const f32 start[2], const f32 goal[2], f32 seconds) {
    map->SetForceRoute(goal, start, 0);
    map->UpdateRouteArrows(seconds);
  }
  static bool Visible(u32 force) { return (g_BattleGlobals.routeFlags >> (force + 8) & 1) != 0; }
};

TEST_F(MapRoutes, AGoalInTheStartsCellOrAMaskOfOneNeverShowsAnArrow) {
  CBattleSubHud* map = Make();
  const f32 start[2] = {12500.0f, 12500.0f};
  const f32 sameCell[2] = {13000.0f, 14000.0f};
  for (u32 k = 0; k < 5; ++k) Step(map, start, sameCell, 0.2f);
  EXPECT_FALSE(Visible(0));
  EXPECT_EQ(map->arrowHead[0][0], -1.0f);
  data.routeEntry = [](i32, i32, i32, i32, u32, u32* mask, u32* distance) {
    *mask = 1;
    *distance = 3;
  };
  const f32 far[2] = {32500.0f, 12500.0f};
  for (u32 k = 0; k < 5; ++k) Step(map, start, far, 0.2f);
  EXPECT_FALSE(Visible(0));
  // An unreachable or too distant goal fails as well.
  for (u32 distance : {65535u, 256u}) {
    data.routeEntry = [distance](i32, i32, i32, i32, u32, u32* mask, u32* d) {
      *mask = 2;
      *d = distance;
    };
    map->arrowHead[0][0] = map->arrowHead[0][1] = 12500.0f;
    EXPECT_FALSE(map->PlanRouteStep(start, far, 0)) << distance;
  }
}

TEST_F(MapRoutes, ANeighbourCellGoalIsTheWaypointAndTheArrowResetsOnArrival) {
  CBattleSubHud* map = Make();
  const f32 start[2] = {12500.0f, 12500.0f};
  const f32 goal[2] = {16000.0f, 13000.0f};  // cell (3, 2)
  Start(map, start, goal);
  ASSERT_TRUE(Visible(0));
  EXPECT_EQ(map->arrowWaypoint[0][0], goal[0]);
  EXPECT_EQ(map->arrowWaypoint[0][1], goal[1]);
  u32 updates = 0;
  while (Visible(0) && updates < 50) {
    Step(map, start, goal, 1.0f / 30.0f);
    ++updates;
  }
  EXPECT_FALSE(Visible(0));
  EXPECT_EQ(map->arrowHead[0][0], -1.0f);
  EXPECT_EQ(map->arrowDelay[0], 0.0f);
  EXPECT_LT(updates, 50u);
  // A goal two cells away diagonally through a one-cell link is refused.
  map->arrowHead[0][0] = map->arrowHead[0][1] = 12500.0f;
  map->arrowWaypoint[0][0] = map->arrowWaypoint[0][1] = -1.0f;
  data.routeEntry = [](i32, i32, i32, i32, u32, u32* mask, u32* d) {
    *mask = 1u << 9;  // the cell's link
    *d = 1;
  };
  data.link9[0] = 5;
  data.link9[1] = 2;
  const f32 beyond[2] = {27500.0f, 12500.0f};  // cell (5, 2)
  EXPECT_FALSE(map->PlanRouteStep(start, beyond, 0));
  data.link9[0] = 4;  // a link to another cell is a waypoint like a neighbour
  EXPECT_TRUE(map->PlanRouteStep(start, beyond, 0));
  EXPECT_EQ(map->arrowWaypoint[0][0], 22500.0f);
  EXPECT_EQ(map->arrowStep[0][0], 10000.0f);
}

TEST_F(MapRoutes, OneCellTakesASixthOfASecondOrTwoThirdsZoomedAtAnyFrameRate) {
  const struct {
    f32 seconds;
    bool zoomed;
    f32 advance;  // world units an update
  } cases[] = {{1.0f / 30.0f, false, 1000.0f}, {1.0f / 60.0f, false, 500.0f}, {1.0f / 30.0f, true, 250.0f}};
  CBattleSubHud* map = Make();
  const f32 start[2] = {12500.0f, 12500.0f};
  const f32 goal[2] = {42500.0f, 12500.0f};
  data.SetForce(0, start[0], start[1]);
  map->Update(0.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    map->zoomPreference[0] = c.zoomed ? 1 : 0;
    g_BattleGlobals.routeFlags = 0;
    map->arrowDelay[0] = 0.0f;
    Start(map, start, goal);
    ASSERT_TRUE(Visible(0));
    const f32 before = map->arrowHead[0][0];
    Step(map, start, goal, c.seconds);
    EXPECT_NEAR(map->arrowHead[0][0] - before, c.advance, 0.05f);
    // Cells per second: the pace is the same at either frame rate.
    EXPECT_NEAR(c.advance / c.seconds / 5000.0f, c.zoomed ? 1.5f : 6.0f, 1e-3f);
  }
  // A step of no time moves nothing (and divides by nothing).
  const f32 before = map->arrowHead[0][0];
  Step(map, start, goal, 0.0f);
  EXPECT_EQ(map->arrowHead[0][0], before);
}

TEST_F(MapRoutes, AGoalMovedAlongTheOriginCircleDoesNotRestartTheArrow) {
  CBattleSubHud* map = Make();
  const f32 start[2] = {12500.0f, 12500.0f};
  const f32 goal[2] = {30000.0f, 40000.0f};
  map->SetForceRoute(goal, start, 2);
  g_BattleGlobals.routeFlags = 0;
  const f32 turned[2] = {40000.0f, 30000.0f};  // the same length, far away
  map->SetForceRoute(turned, start, 2);
  EXPECT_EQ(g_BattleGlobals.routeFlags, 1u << 2);  // handed over, not changed
  const f32 moved[2] = {30000.0f, 40700.0f};  // 50,000,000 or more longer squared
  map->SetForceRoute(moved, start, 2);
  EXPECT_EQ(g_BattleGlobals.routeFlags, (1u << 2) | (1u << 6));
  // While the grid rebuilds, the hand-over only notes it; the next one
  // counts as a change.
  g_BattleGlobals.routeFlags = 0;
  data.rebuilding = true;
  map->SetForceRoute(moved, start, 2);
  EXPECT_EQ(map->routeBusy, 1u);
  EXPECT_EQ(g_BattleGlobals.routeFlags, 1u << 2);
  data.rebuilding = false;
  map->SetForceRoute(moved, start, 2);
  EXPECT_EQ(map->routeBusy, 0u);
  EXPECT_EQ(g_BattleGlobals.routeFlags, (1u << 2) | (1u << 6));
  // Hidden: nothing is taken.
  g_BattleGlobals.routeFlags = 0;
  g_BattleGlobals.flags |= eBF_PAUSED;
  map->SetForceRoute(goal, start, 2);
  EXPECT_EQ(g_BattleGlobals.routeFlags, 0u);
}

TEST_F(MapRoutes, CollectedRoutesRunFromTheLeadersTroopToItsTargetOrDestination) {
  g_BattleGlobals.flags |= eBF_ONE_PLAYER;
  CBattleSubHud* map = Make();
  COfficer& leader = data.AddOfficer(0, 12000.0f, 13000.0f);
  COfficer& target = data.AddOfficer(1, 30000.0f, 31000.0f);
  data.forces[1].leader = &leader;
  leader.target = &target;
  map->CollectForceRoutes();
  EXPECT_EQ(g_BattleGlobals.routeFlags, (1u << 1) | (1u << 5));  // the first hand-over is a change
  EXPECT_EQ(map->routeStart[1][0], 12000.0f);
  EXPECT_EQ(map->routeGoal[1][1], 31000.0f);
  leader.target = nullptr;
  leader.destX = 20000.0f;
  leader.destZ = 21000.0f;
  map->CollectForceRoutes();
  EXPECT_EQ(map->routeGoal[1][0], 20000.0f);
  // No destination, a player's leader or a mission on show: nothing.
  for (u32 k = 0; k < 3; ++k) {
    g_BattleGlobals.routeFlags = 0;
    leader.destZ = k == 0 ? 0.0f : 21000.0f;
    leader.state = k == 1 ? (eOS_IN_USE | eOS_PLAYER1) : eOS_IN_USE;
    hud.missionPanel.current = k == 2 ? 0 : CHudMissionPanel::kNone;
    map->CollectForceRoutes();
    EXPECT_EQ(g_BattleGlobals.routeFlags, 0u) << k;
  }
  hud.missionPanel.current = CHudMissionPanel::kNone;
}

TEST_F(MapRoutes, ATwoPlayerBattleShowsOnlyTheViewsForceArrowOutsideTheLargeMap) {
  CBattleSubHud* map = Make();
  g_BattleGlobals.playerCount = 2;
  CTroop troops[2];
  for (u32 i = 0; i < 2; ++i) {
    data.forces[i].leaderTroop = &troops[i];
    map->arrowHead[i][0] = map->arrowHead[i][1] = 20000.0f;
    map->arrowStep[i][0] = 1000.0f;
  }
  g_BattleGlobals.routeFlags = (1u << 8) | (1u << 9);
  auto drawn = [&] {
    NewFrame();
    return Capture([&] { map->DrawForceArrows(); });
  };
  const auto quads = drawn();
  ASSERT_EQ(quads.size(), 1u);
  map->EnterLargeMode();
  EXPECT_EQ(drawn().size(), 2u);
  // A step of zero length keeps the arrow's last angle.
  const f32 angle = map->arrowAngle[0];
  EXPECT_FLOAT_EQ(angle, -std::atan2(1000.0f, 0.0f));
  map->arrowStep[0][0] = 0.0f;
  (void)drawn();
  EXPECT_EQ(map->arrowAngle[0], angle);
  // A withdrawn leader troop has no arrow.
  troops[1].flags |= eTF_WITHDRAWN;
  EXPECT_EQ(drawn().size(), 1u);
}

}  // namespace
