#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/stage/stage.h"
#include "game/stage/stage_ground.h"
#include "game/stage/stage_map_test_support.h"
#include "game/stage/stage_movement.h"
#include "game/stage/stage_sweep.h"
#include "game/stage/stage_sweep_test_support.h"

namespace {

namespace fx = talv::fixtures;
using V4 = orgl::S_FLOAT_VECTOR4;

// Blocks of 5000 over a wall grid of 500-unit cells, published with the
// stage map for the test's life.
struct SolveWorld {
  test::StageMapFixture map;
  test::SweepWorld sweep;
  explicit SolveWorld(const fx::RouteData& route, const fx::BattleData& battle = {}, u8 cellsX = 40, u8 cellsZ = 20)
      : map(route, battle), sweep(cellsX, cellsZ) {
    map.SetUp();
    sweep.map = map.map;
  }
  bool Publish() { return sweep.Publish(); }
};

// Solves a mover from s to t; the sweep is left for inspection.
struct SolveMove {
  V4 start, target;
  SStageMover mover;
  CStageSweep sweep;
  SolveMove(V4 s, V4 t, f32 radius, u32 kindFlags = 0, u8 side = 255, u32 noRetry = 0) : start(s), target(t) {
    mover.kindFlags = kindFlags;
    mover.side = side;
    sweep.InitForCharacter(&start, &target, radius, 100.0f, &mover);
    sweep.m_side = side;
    sweep.Solve(noRetry, 0, 0);
  }
};

fx::BattleData ClosedGate(u32 x, u32 z, u32 kind, u32 flags = 1) {
  fx::BattleData battle;
  fx::BattleGateRecord gate;
  gate.cellX = static_cast<i32>(x);
  gate.cellY = static_cast<i32>(z);
  gate.kind = kind;
  gate.flags = flags;
  battle.gates.push_back(gate);
  return battle;
}

// ---- Areas ------------------------------------------------------------------------------------------

TEST(StageSolveAreas, AStandingCharacterIsPutInsideItsAreasBlock) {
  fx::RouteData route = fx::OpenRouteGrid(2, 1);
  test::FixtureCell(&route, 0, 0)->flags = kCellFlagArea;  // home sub-cell across the east exit: block 1
  SolveWorld w(route);
  ASSERT_TRUE(w.Publish());
  SolveMove kept(test::SweepPoint(2500, 0, 2600), test::SweepPoint(2500, 0, 2600), 100.0f, 1);
  EXPECT_FLOAT_EQ(kept.sweep.m_start.x, 5250.0f);
  EXPECT_FLOAT_EQ(kept.sweep.m_start.z, 2500.0f);  // the home cell's centre
  EXPECT_TRUE(kept.sweep.m_flags & kSweepStop);
  // Without kind flag 0 (or flag word A bit 32) nobody is moved.
  SolveMove free(test::SweepPoint(2500, 0, 2600), test::SweepPoint(2500, 0, 2600), 100.0f, 0);
  EXPECT_FLOAT_EQ(free.sweep.m_start.x, 2500.0f);
  EXPECT_FALSE(free.sweep.m_flags & kSweepStop);
  SStageMover areaBound;
  areaBound.flagsA = u64{1} << 32;
  V4 s = test::SweepPoint(2500, 0, 2600), t = s;
  CStageSweep sweep;
  sweep.InitForCharacter(&s, &t, 100.0f, 100.0f, &areaBound);
  sweep.Solve(0, 0, 0);
  EXPECT_FLOAT_EQ(sweep.m_start.x, 5250.0f);
}

TEST(StageSolveAreas, AHomeCellWithoutABlockCellCountsAsNoArea) {
  // Home sub-cell (5, 2): a missing block cell, or outside a one-block grid.
  fx::RouteData missing = fx::OpenRouteGrid(2, 1);
  missing.cells.pop_back();
  fx::RouteData outside = fx::OpenRouteGrid(1, 1);
  for (fx::RouteData* route : {&missing, &outside}) {
    fx::RouteDataCell* cell = test::FixtureCell(route, 0, 0);
    cell->flags = kCellFlagArea;
    cell->passages[0] = 0x03;
    SolveWorld w(*route);
    ASSERT_TRUE(w.Publish());
    SolveMove standing(test::SweepPoint(2500, 0, 2600), test::SweepPoint(2500, 0, 2600), 100.0f, 1);
    EXPECT_FLOAT_EQ(standing.sweep.m_start.x, 2500.0f);
    EXPECT_FALSE(standing.sweep.m_flags & kSweepStop);
    SolveMove walking(test::SweepPoint(2500, 0, 2600), test::SweepPoint(2900, 0, 2600), 100.0f, 1);
    EXPECT_FALSE(walking.sweep.m_flags & kSweepStop);
    EXPECT_FLOAT_EQ(walking.sweep.m_resolved.x, 2900.0f);
  }
}

TEST(StageSolveAreas, AWalkerBesideItsAreasHomeIsPutIntoTheHomeBlock) {
  // Block (0, 0) holds the area, its home sub-cell (5, 2) lies in block
  // (1, 0). A walker at x 4950: its -x probe is sub-column 4, next to the
  // home; its block has the area, so it goes 250 inside the home's block.
  fx::RouteData route = fx::OpenRouteGrid(3, 1);
  test::FixtureCell(&route, 0, 0)->flags = kCellFlagArea;
  SolveWorld w(route);
  ASSERT_TRUE(w.Publish());
  SolveMove m(test::SweepPoint(4950, 0, 2500), test::SweepPoint(4500, 0, 2500), 100.0f, 1);
  EXPECT_TRUE(m.sweep.m_flags & kSweepStop);
  // The start's block has an area: 250 inside the home block, the home's z.
  EXPECT_FLOAT_EQ(m.sweep.m_start.x, 5250.0f);
  EXPECT_FLOAT_EQ(m.sweep.m_start.z, 2500.0f);
}

// ---- Gates ------------------------------------------------------------------------------------------

TEST(StageSolveGates, WalkingAtAClosedGateKeepsXAndTakesTheTargetZ) {
  for (u32 flags : {1u, 0u}) {
    SolveWorld w(fx::OpenRouteGrid(2, 1), ClosedGate(0, 0, 0, flags));
    ASSERT_TRUE(w.Publish());
    ASSERT_EQ(w.map->GetGate(0)->flags & 1u, flags);
    SolveMove m(test::SweepPoint(4800, 0, 2000), test::SweepPoint(5200, 0, 2400), 100.0f);
    if (flags) {
      EXPECT_TRUE(m.sweep.m_flags & kSweepPushedOut);
      EXPECT_FALSE(m.sweep.m_flags & kSweepStop);
      EXPECT_FLOAT_EQ(m.sweep.m_resolved.x, 4800.0f);
      EXPECT_FLOAT_EQ(m.sweep.m_resolved.z, 2400.0f);
      EXPECT_NEAR(m.sweep.m_normal.z, 1.0f, 1e-6f);
    } else {
      EXPECT_EQ(m.sweep.m_flags & (kSweepBlocked | kSweepStop), 0u);
      EXPECT_FLOAT_EQ(m.sweep.m_resolved.x, 5200.0f);
    }
  }
}

TEST(StageSolveGates, DirectionOneGatesHoldTheZBorder) {
  SolveWorld w(fx::OpenRouteGrid(1, 2), ClosedGate(0, 0, 1));
  ASSERT_TRUE(w.Publish());
  SolveMove m(test::SweepPoint(2000, 0, 4800), test::SweepPoint(2400, 0, 5200), 100.0f);
  EXPECT_TRUE(m.sweep.m_flags & kSweepPushedOut);
  EXPECT_FLOAT_EQ(m.sweep.m_resolved.x, 2400.0f);
  EXPECT_FLOAT_EQ(m.sweep.m_resolved.z, 4800.0f);
  // From the far side the gate of the other block holds as well.
  SolveMove back(test::SweepPoint(2000, 0, 5200), test::SweepPoint(2400, 0, 4800), 100.0f);
  EXPECT_FLOAT_EQ(back.sweep.m_resolved.z, 5200.0f);
}

TEST(StageSolveGates, StraightAtAGateOrUnconfirmedPushOutsStop) {
  SolveWorld w(fx::OpenRouteGrid(2, 1), ClosedGate(0, 0, 0));
  ASSERT_TRUE(w.Publish());
  // Straight at it: no change at all.
  SolveMove straight(test::SweepPoint(4800, 0, 2000), test::SweepPoint(5200, 0, 2000), 100.0f);
  EXPECT_TRUE(straight.sweep.m_flags & kSweepStop);
  // Hugging the gate: the push-out keeps r + 1 from the gate line and the
  // retry confirms it.
  SolveMove hugging(test::SweepPoint(4950, 0, 2000), test::SweepPoint(5050, 0, 2100), 100.0f);
  EXPECT_TRUE(hugging.sweep.m_flags & kSweepPushedOut);
  EXPECT_FALSE(hugging.sweep.m_flags & kSweepStop);
  EXPECT_FLOAT_EQ(hugging.sweep.m_resolved.x, 4899.0f);
  EXPECT_FLOAT_EQ(hugging.sweep.m_resolved.z, 2100.0f);
  // With no retry asked a push-out is not confirmed.
  SolveMove noRetry(test::SweepPoint(4800, 0, 2000), test::SweepPoint(5200, 0, 2400), 100.0f, 0, 255, 1);
  EXPECT_TRUE(noRetry.sweep.m_flags & kSweepStop);
}

TEST(StageSolveRetry, TheRetryConfirmsAPushOutOrStops) {
  test::SweepWorld w(8, 8);
  w.walls.SetCell(2, 0, 0x10);  // face -x at x 1000
  ASSERT_TRUE(w.Publish());
  struct Case {
    const char* what;
    V4 resolved, normal;
    bool stop;
    f32 x;
  } cases[] = {
      // The wall blocks the first retry; its stop point is confirmed.
      {"behind the wall", test::SweepPoint(1200, 0, 250), {1, 0, 0, 1}, false, 946.8f},
      {"a NaN normal", test::SweepPoint(700, 0, 250), {std::nanf(""), 0, 0, 1}, true, 700.0f},
      {"in the open", test::SweepPoint(700, 0, 250), {1, 0, 0, 1}, false, 700.0f},
  };
  for (const Case& c : cases) {
    V4 s = test::SweepPoint(500, 0, 250), t = test::SweepPoint(600, 0, 250);
    SStageMover mover;
    CStageSweep sweep;
    sweep.InitForCharacter(&s, &t, 50.0f, 100.0f, &mover);
    sweep.m_flags = kSweepPushedOut;
    sweep.m_resolved = c.resolved;
    sweep.m_normal = c.normal;
    sweep.RetryAfterPushOut();
    EXPECT_EQ((sweep.m_flags & kSweepStop) != 0, c.stop) << c.what;
    EXPECT_NEAR(sweep.m_resolved.x, c.x, 0.05f) << c.what;
  }
}

TEST(StageSolveRetry, APushOutThatNoRetryConfirmsStops) {
  // Hard against a wall the retries can only stand still; a standing
  // character that keeps to its area (here block 0's own) is held with a
  // stop, so no retry confirms and the mover does not move.
  fx::RouteData route = fx::OpenRouteGrid(1, 1);
  test::FixtureCell(&route, 0, 0)->flags = kCellFlagArea;
  SolveWorld w(route);
  w.sweep.walls.SetCell(2, 0, 0x10);  // face -x at x 1000
  ASSERT_TRUE(w.Publish());
  for (u32 kind : {1u, 0u}) {
    V4 s = test::SweepPoint(960, 0, 250), t = test::SweepPoint(1100, 0, 250);
    SStageMover mover;
    mover.kindFlags = kind;
    CStageSweep sweep;
    sweep.InitForCharacter(&s, &t, 50.0f, 100.0f, &mover);
    sweep.m_flags = kSweepPushedOut;
    sweep.m_resolved = test::SweepPoint(1200, 0, 250);
    sweep.m_normal = {1, 0, 0, 1};
    sweep.RetryAfterPushOut();
    EXPECT_EQ((sweep.m_flags & kSweepStop) != 0, kind == 1u) << kind;
    EXPECT_FLOAT_EQ(sweep.m_resolved.x, kind ? 1200.0f : 960.0f) << kind;
  }
}

// ---- Forbidden blocks -------------------------------------------------------------------------------

TEST(StageSolvePermissions, AForbiddenSideStopsRPlusOneBeforeTheBorder) {
  SolveWorld w(fx::OpenRouteGrid(3, 1));
  const StageBlockPermission list[] = {{1, 0, {1, 0}}, {2, 0, {1, 0}}};
  w.map->SetBlockPermissions(list, 2);
  ASSERT_TRUE(w.Publish());
  struct Case {
    f32 sx, tx;
    u8 side;
    f32 expected;
    bool pushed;
  } cases[] = {
      {4500, 4950, 0, 4899, true},   // into block 1, forbidden for side 0
      {4500, 4950, 1, 4950, false},  // side 1 may enter
      {4500, 4950, 255, 4950, false},
      {5500, 4400, 0, 4400, false},    // out of a forbidden block into an allowed one
      {9800, 10200, 0, 10200, false},  // between two forbidden blocks
  };
  for (const Case& c : cases) {
    SolveMove m(test::SweepPoint(c.sx, 0, 2500), test::SweepPoint(c.tx, 0, 2500), 100.0f, 0, c.side);
    EXPECT_EQ((m.sweep.m_flags & kSweepPushedOut) != 0, c.pushed) << c.sx << " side " << int{c.side};
    EXPECT_FLOAT_EQ(m.sweep.m_resolved.x, c.expected) << c.sx << " side " << int{c.side};
    EXPECT_FALSE(m.sweep.m_flags & kSweepStop);
  }
}

TEST(StageSolvePermissions, KindSeventeenCharactersStopAtFlaggedCells) {
  fx::RouteData route = fx::OpenRouteGrid(1, 2);
  test::FixtureCell(&route, 0, 1)->flags = 0x08;
  SolveWorld w(route);
  ASSERT_TRUE(w.Publish());
  SolveMove m(test::SweepPoint(2500, 0, 4500), test::SweepPoint(2500, 0, 4950), 100.0f, 1u << 17);
  EXPECT_EQ(m.sweep.m_forbiddenBlock, 1u);
  EXPECT_FLOAT_EQ(m.sweep.m_resolved.z, 4899.0f);
  SolveMove other(test::SweepPoint(2500, 0, 4500), test::SweepPoint(2500, 0, 4950), 100.0f, 0);
  EXPECT_EQ(other.sweep.m_forbiddenBlock, 0u);
  EXPECT_FLOAT_EQ(other.sweep.m_resolved.z, 4950.0f);
}

// ---- Walls and the short move -------------------------------------------------------------------------

TEST(StageSolveWalls, TheSecondWallPassSetsItsFlag) {
  test::SweepWorld w(8, 8);
  w.walls.SetCell(2, 0, 0, 0x10);  // second-pass wall, face -x at x 1000
  ASSERT_TRUE(w.Publish());
  SolveMove m(test::SweepPoint(500, 0, 250), test::SweepPoint(990, 0, 250), 50.0f);
  EXPECT_TRUE(m.sweep.m_flags & kSweepSecondPass);
  EXPECT_LT(m.sweep.m_resolved.x, 1000.0f - 50.0f);
}

// ---- Shapes -----------------------------------------------------------------------------------------

TEST(StageSolveShapes, AShapeInADiagonalCellsBlockedHalfLandsOnTheDiagonal) {
  test::SweepWorld w(8, 8);
  w.walls.SetCell(2, 2, 0x02);  // blocked where v >= u, face (0.707, -0.707)
  ASSERT_TRUE(w.Publish());
  S_ATTACK_SHAPE shape{};
  shape.direction = {0.0f, 0.0f, 1.0f, 0.0f};
  V4 s = test::SweepPoint(1125, 0, 900), t = test::SweepPoint(1125, 0, 1375);
  CStageSweep sweep;
  sweep.InitForShape(&s, &t, 10.0f, 10.0f, &shape);
  sweep.SolveShape(1);
  EXPECT_EQ(sweep.m_flags & (kSweepHalfCell | kSweepHit), kSweepHalfCell | kSweepHit);
  EXPECT_NEAR(sweep.m_resolved.x, 1125.0f, 0.01f);
  EXPECT_NEAR(sweep.m_resolved.z, 1125.0f, 0.01f);
  EXPECT_NEAR(sweep.m_normal.x, 0.70710677f, 1e-6f);
  EXPECT_NEAR(sweep.m_normal.z, -0.70710677f, 1e-6f);
  // The open half, and a shape without an owner, are not pushed.
  V4 open = test::SweepPoint(1375, 0, 1125);
  sweep.InitForShape(&s, &open, 10.0f, 10.0f, &shape);
  sweep.SolveShape(1);
  EXPECT_FALSE(sweep.m_flags & kSweepHalfCell);
  sweep.InitForShape(&s, &t, 10.0f, 10.0f, &shape);
  sweep.SolveShape(0);
  EXPECT_FALSE(sweep.m_flags & kSweepHalfCell);
}

TEST(StageSolveShapes, CollideAttackShapeReportsTheHalfCell) {
  test::SweepWorld w(8, 8);
  w.walls.SetCell(2, 2, 0x02);
  ASSERT_TRUE(w.Publish());
  int owner = 0;
  S_ATTACK_SHAPE shape{};
  shape.kind = eATTACK_SHAPE_SEGMENT;
  shape.previous = test::SweepPoint(1125, 0, 900);
  shape.centre = test::SweepPoint(1125, 0, 1375);
  shape.radius = 20.0f;
  shape.enable = 1;
  shape.owner = reinterpret_cast<CCharacter*>(&owner);
  shape.direction = {0.0f, 0.0f, 1.0f, 0.0f};
  SAttackShapeQuery query;
  InitAttackShapeQuery(&query, &shape);
  CStage stage;
  CollideAttackShape(&stage, &query, &shape);
  constexpr u32 kBoth = kAttackShapeTouched | kAttackShapeHalfCell;
  EXPECT_EQ(shape.resultFlags & kBoth, kBoth);
  EXPECT_NEAR(shape.contact.x, 1125.0f - 0.70710677f * 20.0f, 0.01f);
  EXPECT_NEAR(shape.contact.z, 1125.0f + 0.70710677f * 20.0f, 0.01f);
  EXPECT_NEAR(shape.contactNormal.x, 0.70710677f, 1e-6f);
  // A sphere of radius 5000 is swept (and its contact drawn back) with 1200.
  S_ATTACK_SHAPE sphere = shape;
  sphere.kind = eATTACK_SHAPE_SPHERE;
  sphere.radius = 5000.0f;
  sphere.sizes[0] = 50.0f;
  sphere.resultFlags = 0;
  CollideAttackShape(&stage, &query, &sphere);
  EXPECT_TRUE(sphere.resultFlags & kAttackShapeHalfCell);
  EXPECT_NEAR(sphere.contact.x, 1125.0f - 0.70710677f * 1200.0f, 0.05f);
  EXPECT_NEAR(sphere.contact.z, 1125.0f + 0.70710677f * 1200.0f, 0.05f);
}

TEST(StageSolveShapes, ExitConvexPolygonTakesTheNearestPlaneBehind) {
  const V4 square[4] = {{-1, 0, 0, 0}, {0, 0, -1, 0}, {1, 0, 0, -1}, {0, 0, 1, -1}};
  f32 u = 0.3f, v = 0.6f;
  EXPECT_EQ(ExitConvexPolygon({1, 0, 0, 0}, square, 4, &u, &v), 0);  // back out through u = 0
  EXPECT_NEAR(u, 0.0f, 1e-6f);
  EXPECT_NEAR(v, 0.6f, 1e-6f);
  u = 0.3f, v = 0.6f;
  EXPECT_EQ(ExitConvexPolygon({1, 0, 1, 0}, square, 4, &u, &v), 0);  // u = 0 is nearer than v = 0
  EXPECT_NEAR(v, 0.3f, 1e-6f);
  EXPECT_EQ(ExitConvexPolygon({0, 0, 0, 0}, square, 4, &u, &v), -1);
}

// ---- Push-out and box collision ------------------------------------------------------------------------

TEST(StageSolvePushOut, NothingToPushOutOfAnswersZero) {
  test::SweepWorld w(8, 8);
  ASSERT_TRUE(w.Publish());
  V4 s = test::SweepPoint(1000, 0, 1000), t = s, out{7, 7, 7, 7};
  SStageMover mover;
  CStageSweep sweep;
  sweep.InitForCharacter(&s, &t, 100.0f, 100.0f, &mover);
  EXPECT_EQ(sweep.QueryPushOut(&out), 0u);
  EXPECT_FLOAT_EQ(out.x, 7.0f);
  EXPECT_FLOAT_EQ(sweep.m_fraction, 1.0f);
  // Without a stage box collision the box pass reports nothing.
  EXPECT_EQ(sweep.TestBoxCollision(), 0u);
}

// ---- Stage queries that sweep ----------------------------------------------------------------------------

TEST(StageSolveQueries, SegmentsAndLinesMeetTheWalls) {
  test::SweepWorld w(8, 8);
  w.walls.SetCell(2, 0, 0x10);  // face -x at x 1000
  ASSERT_TRUE(w.Publish());
  CStage stage;
  V4 hit{}, normal{};
  const V4 a = test::SweepPoint(200, 10, 250), b = test::SweepPoint(2000, 10, 250), c = test::SweepPoint(200, 10, 1800);
  EXPECT_EQ(QueryStageCollision(&stage, &hit, &normal, b, a, 10.0f), 1);
  EXPECT_LT(hit.x, 1000.0f);
  EXPECT_FLOAT_EQ(normal.x, -1.0f);
  EXPECT_EQ(QueryStageCollision(&stage, &hit, &normal, c, a, 10.0f), 0);
  EXPECT_EQ(QueryStageCollision(&stage, &hit, &normal, b, test::SweepPoint(-1, 10, 250), 10.0f), 0);
  EXPECT_EQ(CheckStageLine(&stage, a, b, 10.0f), 0u);
  EXPECT_EQ(CheckStageLine(&stage, a, c, 10.0f), 1u);
  // A line of three segments whose last one meets the wall.
  const V4 far0 = test::SweepPoint(3600, 10, 3000), far1 = test::SweepPoint(1100, 10, 3000);
  EXPECT_EQ(CheckStageLine(&stage, far0, far1, 10.0f), 1u);
  w.walls.SetCell(2, 6, 0x01);  // face +x at x 1500, row of z 3000
  ASSERT_TRUE(w.Publish());
  EXPECT_EQ(CheckStageLine(&stage, far0, far1, 10.0f), 0u);
}

// ---- Character movement ---------------------------------------------------------------------------------

SStageMover MovingMover(f32 radius, f32 fromX, f32 fromZ, f32 toX, f32 toZ, f32 y, f32 groundY) {
  SStageMover m;
  m.sweepRadius = radius;
  m.sweepHeight = 10.0f;
  m.previousPosition[0] = fromX;
  m.previousPosition[1] = fromZ;
  m.position = {toX, y, toZ, 1.0f};
  m.groundPosition = {toX, groundY, toZ, 1.0f};
  m.contactState = m.previousContactState = 9;
  return m;
}

TEST(StageMovement, TheSweepRadiusIsTheOwnPlusFiftyAtMostTwoHundred) {
  EXPECT_FLOAT_EQ(StageMoveRadius(180.0f), 200.0f);
  EXPECT_FLOAT_EQ(StageMoveRadius(100.0f), 150.0f);
  // A wall stops the two radii at their own distances and the move slides
  // back along its normal.
  test::SweepWorld w(8, 8);
  w.walls.SetCell(2, 0, 0x10, 0, 0, 0, 0x08);  // face -x at x 1000, flagged cell
  ASSERT_TRUE(w.Publish());
  SStageMoveWorld world;
  world.stageCollisionEnable = 1;
  world.stepTime = 0.5f;
  struct Case {
    f32 radius, low, high;
  } cases[] = {{100.0f, 835.0f, 845.0f}, {180.0f, 782.0f, 792.0f}};
  for (const Case& c : cases) {
    SStageMover m = MovingMover(c.radius, 500, 250, 990, 250, 0, 0);
    m.blockedTime = 1.0f;
    MoveCharacterAgainstStage(&world, &m);
    EXPECT_GT(m.position.x, c.low) << c.radius;
    EXPECT_LT(m.position.x, c.high) << c.radius;
    EXPECT_FLOAT_EQ(m.groundPosition.x, m.position.x);
    EXPECT_FLOAT_EQ(m.position.y, 0.0f);
    EXPECT_FLOAT_EQ(m.blockedTime, 1.5f);
    EXPECT_FLOAT_EQ(m.lastWallNormal.x, -1.0f);
    EXPECT_EQ(m.contactState, kStageContactWall);
    EXPECT_EQ(m.previousContactState, kStageContactNone);
    EXPECT_FLOAT_EQ(m.contactNormal.x, -1.0f);
  }
  // Collision off: the move stands, and the state is reset all the same.
  world.stageCollisionEnable = 0;
  SStageMover m = MovingMover(100.0f, 500, 250, 990, 250, 0, 0);
  MoveCharacterAgainstStage(&world, &m);
  EXPECT_FLOAT_EQ(m.position.x, 990.0f);
  EXPECT_EQ(m.contactState, kStageContactNone);
}

TEST(StageMovement, AStopRestoresTheSolvesStartAndKeepsTheHeights) {
  SolveWorld w(fx::OpenRouteGrid(2, 1), ClosedGate(0, 0, 0));
  ASSERT_TRUE(w.Publish());
  SStageMoveWorld world;
  world.stageCollisionEnable = 1;
  SStageMover m = MovingMover(100.0f, 4800, 2000, 5200, 2000, 130, 100);
  MoveCharacterAgainstStageThunk(&world, &m);
  EXPECT_FLOAT_EQ(m.position.x, 4800.0f);
  EXPECT_FLOAT_EQ(m.position.z, 2000.0f);
  EXPECT_FLOAT_EQ(m.position.y, 130.0f);
  EXPECT_FLOAT_EQ(m.groundPosition.x, 4800.0f);
  EXPECT_FLOAT_EQ(m.groundPosition.y, 100.0f);
  // A character that ignores the stage walks through.
  SStageMover ghost = MovingMover(100.0f, 4800, 2000, 5200, 2000, 130, 100);
  ghost.flagsC = u64{1} << 34;
  MoveCharacterAgainstStage(&world, &ghost);
  EXPECT_FLOAT_EQ(ghost.position.x, 5200.0f);
}

TEST(StageMovement, OnAPlatformTheGroundIsItsTopLessFifty) {
  test::SweepWorld w(8, 8);
  const StageCollisionBox top = test::SweepBox(1100, 360, 1100, 1200, 400, 1200);
  const u16 set = w.walls.AddShapeSet(0, {{kStageShapeTypeBox}, {top}});
  test::SweepObjectFixture& o = w.AddObject(0x4020);  // any pass, faces: stand on top
  test::SweepWorld::AddPart(&o, set, 0, {top});
  w.Register(0, 2, 2);
  ASSERT_TRUE(w.Publish());
  SStageMoveWorld world;
  world.stageCollisionEnable = 1;
  SStageMover m = MovingMover(0.0f, 1140, 1150, 1160, 1150, 340, 320);
  MoveCharacterAgainstStage(&world, &m);
  EXPECT_FLOAT_EQ(m.groundPosition.y, 300.0f);
  EXPECT_FLOAT_EQ(m.position.y, 320.0f);  // still 20 above the ground
  EXPECT_FLOAT_EQ(m.position.x, 1160.0f);
}

TEST(StageMovement, ContactStatesFollowTheSweep) {
  struct Case {
    u32 flags, blockedBlock, forbiddenBlock, state, previous;
  } cases[] = {
      {kSweepHit | kSweepWallsObject, 0, 0, kStageContactWall, 6},
      {kSweepHit | kSweepWallsObject | kSweepStep, 0, 0, 6, 6},  // a climbable step is no wall
      {kSweepHit | kSweepFlaggedCell, 0, 0, kStageContactWall, 6},
      {kSweepWallsObject, 0, 0, 6, 6},  // not blocked
      {kSweepHit, 1, 1, kStageContactBlockedBlock, 6},
      {kSweepHit | kSweepFlaggedCell, 0, 1, kStageContactForbiddenBlock, kStageContactWall},
  };
  for (const Case& c : cases) {
    SStageMover m;
    m.contactState = m.previousContactState = 6;
    CStageSweep sweep;
    sweep.m_flags = c.flags;
    sweep.m_blockedBlock = c.blockedBlock;
    sweep.m_forbiddenBlock = c.forbiddenBlock;
    sweep.m_normal = {0.0f, 0.0f, 1.0f, 0.0f};
    ApplySweepContact(&m, sweep);
    EXPECT_EQ(m.contactState, c.state) << std::hex << c.flags;
    EXPECT_EQ(m.previousContactState, c.previous) << std::hex << c.flags;
  }
}

// A terrain falling toward +x with `slope`; `bumpFrom`..`bumpTo` in x rises high.
struct SlideTerrain {
  f32 slope = 1.0f;
  f32 bumpFrom = 0.0f, bumpTo = 0.0f;
  static f32 Height(const void* context, f32 x, f32) {
    const auto* t = static_cast<const SlideTerrain*>(context);
    if (x > t->bumpFrom && x < t->bumpTo) return 5000.0f;
    return 2000.0f - t->slope * x;
  }
};

TEST(StageMovement, DefeatedUnitsOnSteepCellsSlideDown) {
  test::SweepWorld w(8, 8);
  for (u32 z = 1; z < 5; ++z)
    for (u32 x = 1; x < 6; ++x) w.walls.SetCell(x, z, 0x01, 0, 0, 2);  // kind 2, wholly blocked
  ASSERT_TRUE(w.Publish());
  struct Case {
    const char* what;
    SlideTerrain terrain;
    f32 aboveGround;
    u8 unitClass;
    u64 flagsA;
    f32 movedX;
  } cases[] = {
      {"steep: capped at 200", {1.0f, 0, 0}, 0.0f, 4, u64{1} << 50, 200.0f},
      {"gentle: the mean drop", {0.3f, 0, 0}, 0.0f, 3, u64{1} << 29, 75.0f},
      {"the new ground is not lower", {1.0f, 1300, 1500}, 0.0f, 4, u64{1} << 50, 0.0f},
      {"more than 10 above the terrain", {1.0f, 0, 0}, 11.0f, 4, u64{1} << 50, 0.0f},
      {"within 10 above it", {1.0f, 0, 0}, 10.0f, 4, u64{1} << 50, 200.0f},
      {"a unit class below 3", {1.0f, 0, 0}, 0.0f, 2, u64{1} << 50, 0.0f},
      {"not down", {1.0f, 0, 0}, 0.0f, 4, 0, 0.0f},
  };
  for (const Case& c : cases) {
    const f32 h0 = SlideTerrain::Height(&c.terrain, 1250, 1250);
    SStageMover m = MovingMover(50.0f, 1250, 1250, 1250, 1250, h0 + c.aboveGround + 5.0f, h0 + c.aboveGround);
    m.unitClass = c.unitClass;
    m.flagsA = c.flagsA;
    SlideDownSlopeOver(&m, &SlideTerrain::Height, &c.terrain);
    EXPECT_NEAR(m.position.x - 1250.0f, c.movedX, 0.01f) << c.what;
    EXPECT_NEAR(m.groundPosition.x, m.position.x, 0.01f) << c.what;
    EXPECT_FLOAT_EQ(m.position.z, 1250.0f) << c.what;
    if (c.movedX > 0.0f) {
      EXPECT_NEAR(m.groundPosition.y, SlideTerrain::Height(&c.terrain, m.position.x, 0), 0.01f) << c.what;
    }
  }
  // Outside the blocked cells nothing slides.
  SlideTerrain steep;
  SStageMover m = MovingMover(50.0f, 3750, 3750, 3750, 3750, 0, SlideTerrain::Height(&steep, 3750, 0));
  m.unitClass = 4;
  m.flagsA = u64{1} << 50;
  SlideDownSlopeOver(&m, &SlideTerrain::Height, &steep);
  EXPECT_FLOAT_EQ(m.position.x, 3750.0f);
}

}  // namespace
