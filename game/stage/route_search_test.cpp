/*
 * Builds small route grids in memory and checks how the search over their cells, nodes and links
 * picks targets. Each test edits the fixture data first, loads it into a grid, and may then attach
 * a fake stage whose walls, height map or cell map the grid queries. StartRoute fills a RouteState
 * with the first target, and AdvanceRoute replaces that target until step reaches 0, which means
 * the last target is the goal itself. In the routes here step starts at 0 for a straight walk, 1
 * for a goal several cells away, and 2 for a blocked way within one cell or to its neighbour. A
 * route cell is 5000 units wide, and fixture nodes are given in hundreds, so {10, 40} in cell (0,
 * 0) lies at (1000, 4000).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/collision/height_map.h"
#include "engine/core/stream.h"
#include "game/stage/route_grid.h"
#include "game/stage/route_test_support.h"
#include "game/stage/stage_cell_map.h"
#include "tools/fixtures/mhv_file.h"

namespace {

using talv::fixtures::RouteData;
using talv::fixtures::RouteDataLink;
using talv::fixtures::RouteDataNode;

RouteRequest RouteRequestOf(f32 sx, f32 sz, f32 gx, f32 gz, u8 layer = 0) {
  return RouteRequest{{sx, sz}, {gx, gz}, layer};
}

// Follows a started route to its end; the targets handed out in order.
std::vector<std::pair<f32, f32>> FollowRoute(const CRouteGrid& grid, RouteState* state) {
  // StartRoute has already set the first target, so it is recorded before any advance. The advance
  // that brings step to 0 still adds its target, the goal. The limit of 32 keeps a route that
  // never finishes from hanging the test, and a refused advance also ends the loop. The returned
  // list alone therefore does not prove arrival; step has to be checked for that.
  std::vector<std::pair<f32, f32>> targets{{state->target[0], state->target[1]}};
  for (u32 i = 0; i < 32 && state->step != 0; ++i) {
    if (!grid.AdvanceRoute(state)) break;
    targets.emplace_back(state->target[0], state->target[1]);
  }
  return targets;
}

TEST(RouteSearch, ShortRoutesGoStraightWhenThePathIsClear) {
  ::test::LoadedRouteGrid grid(talv::fixtures::OpenRouteGrid(2, 1));
  ASSERT_TRUE(grid.loaded);
  struct Case {
    const char* name;
    RouteRequest request;
    bool started;
  };
  const Case cases[] = {
      {"same cell", RouteRequestOf(1000, 1000, 4000, 4000), true},
      {"neighbour cell", RouteRequestOf(2500, 2500, 7500, 2500), true},
      {"layer 2", RouteRequestOf(1000, 1000, 4000, 4000, 2), false},
      {"outside", RouteRequestOf(-1000, 1000, 4000, 4000), false},
  };
  for (const Case& c : cases) {
    RouteState state{};
    // A stale value shows that StartRoute clears step itself, also when it refuses the request.
    state.step = 9;
    EXPECT_EQ(grid->StartRoute(&state, c.request), c.started) << c.name;
    EXPECT_EQ(state.step, 0) << c.name;
    if (c.started) {
      EXPECT_EQ(state.target[0], c.request.goal[0]) << c.name;
      EXPECT_EQ(state.target[1], c.request.goal[1]) << c.name;
    }
  }
}

TEST(RouteSearch, NodeSearchesCostLinksByLength) {
  RouteData data = talv::fixtures::OpenRouteGrid(3, 1);
  talv::fixtures::AddCentreNodes(&data);
  // The centre nodes must exist before this point, since the extra link goes into node 0 of layer
  // 0. It lands behind the slot 1 link and so gets index 1, which is the firstLink expected for
  // slot 9 below.
  auto* warp = ::test::FixtureCell(&data, 0, 0);
  warp->flags = kCellFlagWarp9 | 2u << 10;
  warp->layers[0][0].links.push_back(RouteDataLink{9, 0});
  ::test::FixtureCell(&data, 2, 0)->layers[1] = {RouteDataNode{10, 10, {}}};
  ::test::LoadedRouteGrid grid(data);
  ASSERT_TRUE(grid.loaded);
  // Three centre nodes plus the single layer-1 node in cell (2, 0).
  EXPECT_EQ(grid->NodeSearchCount(), 4u);
  const RouteNodeSearch* middle = grid->GetCell(1, 0)->GetNodeSearch(0, 0);
  ASSERT_NE(middle, nullptr);
  // Costs are indexed by slot, then by node in that slot's cell; slot 0 is the cell itself. A node
  // reaches itself at cost 0 with no link to take, marked 0xFFFF.
  EXPECT_EQ(middle->costs[0][0].cost, 0.0f);
  EXPECT_EQ(middle->costs[0][0].firstLink, 0xFFFF);
  // Centre to centre of adjacent cells: 7500 - 2500 = 5000.
  EXPECT_EQ(middle->costs[1][0].cost, 5000.0f);
  EXPECT_EQ(middle->costs[1][0].firstLink, 0);  // links: slot 1, then slot 5
  EXPECT_EQ(middle->costs[5][0].firstLink, 1);
  // In a grid one row high the middle cell has neighbours only in slots 1 and 5. Other slots have
  // a null table, so a reader must test the pointer before indexing by node.
  EXPECT_EQ(middle->costs[3], nullptr);
  const RouteNodeSearch* west = grid->GetCell(0, 0)->GetNodeSearch(0, 0);
  EXPECT_EQ(west->costs[9][0].cost, 2000.0f);  // the warp link is not 100 hundreds short
  EXPECT_EQ(west->costs[9][0].firstLink, 1);
  // Layer-1 records follow the cell's layer-0 records.
  const RouteCell* east = grid->GetCell(2, 0);
  EXPECT_EQ(east->GetNodeSearch(1, 0), east->GetNodeSearch(0, 0) + 1);
  EXPECT_EQ(east->GetNodeSearch(1, 1), nullptr);
}

// One cell with two link segments at the same distance from (2500, 2500):
// n0 -> n1 along z = 1000 and n2 -> n3 along z = 4000; n4 lies near n3.
RouteData TwinSegmentCell() {
  RouteData data = talv::fixtures::OpenRouteGrid(2, 1);
  auto* cell = ::test::FixtureCell(&data, 0, 0);
  // Links run one way: n0 leads to n1 and n1 to n4, n2 leads to n3, and only n3 and n4 link to
  // each other. From n2 there is thus no way to n1, which decides the route in the blocked-cell
  // test.
  cell->layers[0] = {RouteDataNode{10, 10, {{0, 1}}}, RouteDataNode{40, 10, {{0, 4}}}, RouteDataNode{10, 40, {{0, 3}}},
                     RouteDataNode{40, 40, {{0, 4}}}, RouteDataNode{45, 35, {{0, 3}}}};
  return data;
}

TEST(RouteSearch, EqualSegmentsBothStayAndTheCheaperPairWins) {
  ::test::LoadedRouteGrid grid(TwinSegmentCell());
  ASSERT_TRUE(grid.loaded);
  u32 codes[16];
  // Room for 16 codes, none stored yet. After collecting, best holds the shared distance: |2500 -
  // 1000| = |4000 - 2500| = 1500.
  RouteCandidates a{codes, 16, 0, 0.0f};
  const f32 start[2] = {2500.0f, 2500.0f};
  grid->CollectNearestNodes(&a, RouteCellCode(0, 0), 0x0001, start, 0);
  ASSERT_EQ(a.count, 2u);
  EXPECT_EQ(a.best, 1500.0f);
  EXPECT_EQ(a.codes[0], RouteNodeCode(0, 0, 0, 0));
  EXPECT_EQ(a.codes[1], RouteNodeCode(0, 0, 2, 0));

  u32 goalCodes[1] = {RouteNodeCode(0, 0, 4, 0)};
  RouteCandidates b{goalCodes, 1, 1, 0.0f};
  u32 first = 0, second = 0;
  // n0 to n4 costs 3000 + about 2550 by way of n1, while n2 to n4 costs 3000 + about 707 by way of
  // n3. The second candidate therefore wins although both are equally near the start.
  ASSERT_TRUE(grid->PickBestNodePair(a, b, 0, &first, &second));
  EXPECT_EQ(first, RouteNodeCode(0, 0, 2, 0));  // n3 reaches n4 cheaper than n1
  EXPECT_EQ(second, goalCodes[0]);

  // With room for one code, the equally near second segment is dropped instead of being written
  // past the array.
  u32 small[1];
  RouteCandidates one{small, 1, 0, 0.0f};
  grid->CollectNearestNodes(&one, RouteCellCode(0, 0), 0x0001, start, 0);
  EXPECT_EQ(one.count, 1u);
}

TEST(RouteSearch, ABlockedRouteInsideOneCellFollowsItsNodes) {
  ::test::LoadedRouteGrid grid(TwinSegmentCell());
  ASSERT_TRUE(grid.loaded);
  ::test::FakeRouteStage stage;
  // The wall crosses the straight line z = 2500 at x = 3000 but leaves the ways from start and
  // goal to their nearest segments open.
  stage.walls.push_back({3000, 2000, 3000, 3000});
  grid->SetStageQuery(&stage);
  RouteState state{};
  ASSERT_TRUE(grid->StartRoute(&state, RouteRequestOf(1000, 2500, 4500, 2500)));
  EXPECT_EQ(state.step, 2);
  // The start is 1500 from both n0 -> n1 and n2 -> n3, and the goal is nearest to n1 -> n4, whose
  // code names n1. Only n0 can reach n1, so it is chosen.
  EXPECT_EQ(state.currentNode, RouteNodeCode(0, 0, 0, 0));
  EXPECT_EQ(state.goalNode, RouteNodeCode(0, 0, 1, 0));
  // Along n0 -> n1, then onto n1 -> n4 at the goal's projection, then the goal.
  const auto targets = FollowRoute(*grid.grid, &state);
  // The goal lies (500, 1500) from n1 and the link runs (500, 2500), so the projection falls at
  // (250000 + 3750000) / 6500000 = 8/13 of the link, about (4307.7, 2538.5). That fraction is why
  // the comparison below allows a tolerance.
  const std::vector<std::pair<f32, f32>> expected = {
      {1000, 1000}, {4000, 1000}, {4000 + 500 * 8.0f / 13, 1000 + 2500 * 8.0f / 13}, {4500, 2500}};
  ASSERT_EQ(targets.size(), expected.size());
  for (size_t i = 0; i < targets.size(); ++i) {
    EXPECT_NEAR(targets[i].first, expected[i].first, 0.05f) << i;
    EXPECT_NEAR(targets[i].second, expected[i].second, 0.05f) << i;
  }

  // A cell without nodes: straight to the goal all the same.
  ::test::LoadedRouteGrid bare(talv::fixtures::OpenRouteGrid(1, 1));
  bare->SetStageQuery(&stage);
  ASSERT_TRUE(bare->StartRoute(&state, RouteRequestOf(1000, 2500, 4500, 2500)));
  EXPECT_EQ(state.step, 0);
  EXPECT_EQ(state.target[0], 4500.0f);
}

TEST(RouteSearch, SegmentDistancesAndProjections) {
  ::test::LoadedRouteGrid grid(TwinSegmentCell());
  ASSERT_TRUE(grid.loaded);
  const u32 code = RouteNodeCode(0, 0, 0, 0);  // (1000, 1000) -> (4000, 1000)
  struct Case {
    f32 x, z, distance, px, pz;
  };
  // The first two points lie beyond the ends, so the projection is clamped to n0 or n1. The third
  // projects inside the segment and keeps its x.
  for (const Case c :
       {Case{0, 1000, 1000, 1000, 1000}, Case{5000, 1000, 1000, 4000, 1000}, Case{2000, 3000, 2000, 2000, 1000}}) {
    const f32 p[2] = {c.x, c.z};
    EXPECT_FLOAT_EQ(grid->DistanceToLinkSegment(code, p, 0), c.distance) << c.x << ", " << c.z;
    f32 out[2];
    grid->ProjectOnLinkSegment(code, p, 0, out);
    EXPECT_FLOAT_EQ(out[0], c.px);
    EXPECT_FLOAT_EQ(out[1], c.pz);
  }
  ::test::FakeRouteStage stage;
  stage.walls.push_back({0, 2000, 5000, 2000});
  grid->SetStageQuery(&stage);
  const f32 behind[2] = {2000, 3000};
  // 4294967296 is 2^32, the distance reported when a wall separates the point from the segment. A
  // link index the node does not have gives the same value, so neither can win a nearest search.
  EXPECT_EQ(grid->DistanceToLinkSegment(code, behind, 0), 4294967296.0f);
  EXPECT_EQ(grid->DistanceToLinkSegment(RouteNodeCode(0, 0, 0, 7), behind, 0), 4294967296.0f);
  // Starting from ones shows that a missing node makes the call write zeros rather than leave the
  // output alone.
  f32 out[2] = {1, 1};
  grid->ProjectOnLinkSegment(RouteNodeCode(1, 0, 0, 0), behind, 0, out);  // no node there
  EXPECT_EQ(out[0] + out[1], 0.0f);
}

TEST(RouteSearch, AFarRouteWalksNodeByNodeToTheGoal) {
  RouteData data = talv::fixtures::OpenRouteGrid(4, 1);
  talv::fixtures::AddCentreNodes(&data);
  ::test::LoadedRouteGrid grid(data);
  ASSERT_TRUE(grid.loaded);
  RouteState state{};
  ASSERT_TRUE(grid->StartRoute(&state, RouteRequestOf(1000, 2500, 19000, 2500)));
  EXPECT_EQ(state.step, 1);
  EXPECT_EQ(state.goalCell, RouteCellCode(3, 0));
  const auto targets = FollowRoute(*grid.grid, &state);
  // The start at x = 1000 first heads for its own cell's centre node, then one node per cell
  // follows, and the goal comes last.
  const std::vector<std::pair<f32, f32>> expected = {
      {2500, 2500}, {7500, 2500}, {12500, 2500}, {17500, 2500}, {19000, 2500}};
  EXPECT_EQ(targets, expected);
  EXPECT_EQ(state.step, 0);
  // A finished route cannot be advanced again.
  EXPECT_FALSE(grid->AdvanceRoute(&state));
}

TEST(RouteSearch, ABlockedNeighbourRouteGoesThroughTheNodes) {
  RouteData data = talv::fixtures::OpenRouteGrid(2, 1);
  talv::fixtures::AddCentreNodes(&data);
  ::test::LoadedRouteGrid grid(data);
  ASSERT_TRUE(grid.loaded);
  ::test::FakeRouteStage stage;
  // The wall cuts the direct line at z = 4000 but ends at z = 2600, 100 short of the line between
  // the centre nodes at z = 2500. Start and goal sit straight beside their nodes, so they project
  // onto the nodes themselves.
  stage.walls.push_back({4000, 2600, 4000, 5000});
  grid->SetStageQuery(&stage);
  RouteState state{};
  ASSERT_TRUE(grid->StartRoute(&state, RouteRequestOf(2500, 4000, 7500, 4000)));
  EXPECT_EQ(state.step, 2);
  const std::vector<std::pair<f32, f32>> expected = {{2500, 2500}, {7500, 2500}, {7500, 4000}};
  EXPECT_EQ(FollowRoute(*grid.grid, &state), expected);
}

TEST(RouteSearch, RouteStopsAndRebuildsStopRoutes) {
  RouteData data = talv::fixtures::OpenRouteGrid(4, 1);
  talv::fixtures::AddCentreNodes(&data);
  ::test::LoadedRouteGrid grid(data);
  ASSERT_TRUE(grid.loaded);
  // The stop is on the start cell (0, 0) and has no flags set, yet the far route is refused.
  const RouteStop stops[1] = {{0, 0, 0, 0}};
  grid->SetRouteStops(stops, 1);
  RouteState state{};
  EXPECT_FALSE(grid->StartRoute(&state, RouteRequestOf(1000, 2500, 19000, 2500)));
  EXPECT_EQ(state.step, 0);
  grid->SetRouteStops(nullptr, 0);

  ASSERT_TRUE(grid->StartRoute(&state, RouteRequestOf(1000, 2500, 19000, 2500)));
  grid->MarkTablesDirty();  // a gate changed: the route cannot go on until rebuilt
  EXPECT_FALSE(grid->AdvanceRoute(&state));
  EXPECT_FALSE(grid->StartRoute(&state, RouteRequestOf(1000, 2500, 19000, 2500)));
  grid->FinishTableBuild();
  EXPECT_TRUE(grid->StartRoute(&state, RouteRequestOf(1000, 2500, 19000, 2500)));
}

TEST(RouteSearch, StraightPathsSweepOverTheGround) {
  ::test::LoadedRouteGrid grid(talv::fixtures::OpenRouteGrid(2, 1));
  ASSERT_TRUE(grid.loaded);
  talv::fixtures::MhvGrid flat;
  flat.cellSize = 20000.0f;
  flat.minHeight = 0.0f;
  flat.maxHeight = 40.0f;
  // All four samples are 30 and the one 20000-unit cell covers the whole 10000 by 5000 route grid,
  // so every point on it reads 30.
  flat.heights = {30.0f, 30.0f, 30.0f, 30.0f};
  const std::vector<u8> file = talv::fixtures::WriteMhvFile(flat);
  orgl::CByteArrayInputStream stream;
  stream.Open(file.data(), 0, file.size());
  CTestHeap heap;
  orgl::CHeightMapCollision* map = orgl::CreateHeightMapCollision(&stream, &heap);
  ASSERT_NE(map, nullptr);
  ::test::FakeRouteStage stage;
  grid->SetStageQuery(&stage);
  orgl::S_FLOAT_VECTOR4 point;
  grid->GetGroundPoint(100.0f, 200.0f, &point);
  EXPECT_EQ(point.y, 0.0f);  // no height map
  stage.heightMap = map;
  grid->GetGroundPoint(100.0f, 200.0f, &point);
  EXPECT_NEAR(point.y, 30.0f, 0.01f);
  EXPECT_EQ(point.w, 1.0f);
  stage.walls.push_back({5000, 0, 5000, 1000});
  // The wall spans z = 0 to 1000, so a path at z = 2000 passes it and one at z = 500 hits it. The
  // sweep runs at the ground height of 30, not at 0.
  EXPECT_TRUE(grid->IsStraightPathClear(0, 1000, 2000, 9000, 2000));
  EXPECT_NEAR(stage.lastSweepHeight, 30.0f, 0.01f);
  EXPECT_FALSE(grid->IsStraightPathClear(0, 1000, 500, 9000, 500));
  const u32 sweeps = stage.sweeps;
  EXPECT_FALSE(grid->IsStraightPathClear(1, 1000, 2000, 9000, 2000));  // only layer 0 is swept
  EXPECT_EQ(stage.sweeps, sweeps);
  // The test owns the height map and releases it only after the last query through the stage.
  orgl::ReleaseOwnedResource(map);
}

TEST(RouteSearch, SlotCellStopsByKind) {
  ::test::LoadedRouteGrid grid(talv::fixtures::OpenRouteGrid(3, 1));
  ASSERT_TRUE(grid.loaded);
  // The first two values are the cell, the last two its flags. 255 is what 0 - 1 becomes in eight
  // bits, so the second stop would match the slot 5 neighbour of column 0 if a wrapped column were
  // compared. The last check expects that missing cell to count as free all the same.
  const RouteStop stops[3] = {{1, 0, 1, 0}, {255, 0, 1, 1}, {2, 0, 0, 0}};
  grid->SetRouteStops(stops, 3);
  const RouteCell* west = grid->GetCell(0, 0);
  const RouteCell* middle = grid->GetCell(1, 0);
  // The last argument is the kind of check: 0 heeds stops with the first flag, 1 those with the
  // second, and 2 any stop, even one without flags.
  EXPECT_FALSE(grid->IsSlotCellFree(west, 0, 1, 0));  // first flag
  EXPECT_TRUE(grid->IsSlotCellFree(west, 0, 1, 1));   // needs the second flag
  EXPECT_FALSE(grid->IsSlotCellFree(west, 0, 1, 2));
  EXPECT_TRUE(grid->IsSlotCellFree(middle, 0, 1, 0));  // a stop without flags
  EXPECT_FALSE(grid->IsSlotCellFree(middle, 0, 1, 2));
  EXPECT_TRUE(grid->IsSlotCellFree(west, 0, 5, 2));  // no cell there
}

TEST(RouteSearch, TargetsInAreaCellsMoveOutThroughTheFirstExit) {
  RouteData data = talv::fixtures::OpenRouteGrid(3, 3);
  ::test::FixtureCell(&data, 1, 1)->flags = kCellFlagArea;
  auto* north = ::test::FixtureCell(&data, 1, 0);
  north->flags = kCellFlagAvoid;
  north->passages[0] = 0;  // first open straight exit: west (slot 5)
  ::test::LoadedRouteGrid grid(data);
  ASSERT_TRUE(grid.loaded);
  const f32 unit[2] = {500, 500};
  struct Case {
    f32 x, z, outX, outZ;
  };
  // The exit is chosen by its order, not by nearness. Cell (1, 1) spans x 5000 to 10000, and a
  // target at x = 6000 still leaves east, to 10000 + 100. From cell (1, 0) a target at x = 9000
  // leaves west, to 5000 - 100. A target on the cell's centre line keeps its z, and one in an
  // unflagged cell does not move.
  for (const Case c : {Case{6000, 5100, 10100, 7040}, Case{6000, 7500, 10100, 7500}, Case{9000, 2500, 4900, 2500},
                       Case{6000, 4000, 4900, 3600}, Case{12000, 12000, 12000, 12000}}) {
    f32 target[2] = {c.x, c.z};
    grid->ClampTargetToStage(target, unit);
    EXPECT_FLOAT_EQ(target[0], c.outX) << c.x << ", " << c.z;
    EXPECT_FLOAT_EQ(target[1], c.outZ) << c.x << ", " << c.z;
  }
}

TEST(RouteSearch, BlockedTargetsMoveToAFreeStageCell) {
  ::test::LoadedRouteGrid grid(talv::fixtures::OpenRouteGrid(2, 2));
  ASSERT_TRUE(grid.loaded);
  std::vector<talv::fixtures::StageCellFixture> cells(20 * 20);
  // Stage cells are 500 units wide and stored row by row, so 20 by 20 of them cover the 2 by 2
  // route cells.
  const auto block = [&](u32 x, u32 z) { cells[z * 20 + x].code0 = 1; };
  for (u32 x = 0; x < 5; ++x)
    for (u32 z = 0; z < 5; ++z) block(x, z);
  cells[1 * 20 + 2].code0 = 0;  // (2, 1) free
  const std::vector<u8> bytes = talv::fixtures::WriteStageCellMap(20, 20, cells);
  CTestHeap heap;
  StageCellMap* map = CreateGroundAttributeGrid(&heap, bytes.data(), bytes.size(), 20, 20);
  ASSERT_NE(map, nullptr);
  ::test::FakeRouteStage stage;
  stage.cellMap = map;
  grid->SetStageQuery(&stage);

  f32 target[2] = {1250, 1250};
  const f32 unit[2] = {8200, 8200};
  grid->ClampTargetToStage(target, unit);
  // Stage cell (2, 1) has its centre at (2 * 500 + 250, 1 * 500 + 250).
  EXPECT_EQ(target[0], 1250.0f);  // (2, 2) blocked, (2, 1) is the first free
  EXPECT_EQ(target[1], 750.0f);

  cells[1 * 20 + 2].code0 = 1;
  for (u32 x = 0; x < 20; ++x)
    for (u32 z = 0; z < 20; ++z) block(x, z);
  cells[15 * 20 + 16].code0 = 0;  // (16, 15): beside the unit, same route cell
  // The map is built from serialized bytes, so later edits to cells do not reach one that already
  // exists. Each layout needs its own map.
  const std::vector<u8> walled = talv::fixtures::WriteStageCellMap(20, 20, cells);
  StageCellMap* full = CreateGroundAttributeGrid(&heap, walled.data(), walled.size(), 20, 20);
  stage.cellMap = full;
  // The clamp writes in place, so the blocked target has to be set again before each call.
  target[0] = target[1] = 1250;
  grid->ClampTargetToStage(target, unit);
  // With nothing free around the target, the search moves to the unit at (8200, 8200), stage cell
  // (16, 16), and finds (16, 15) next to it.
  EXPECT_EQ(target[0], 8250.0f);
  EXPECT_EQ(target[1], 7750.0f);
  cells[15 * 20 + 16].code0 = 1;
  const std::vector<u8> sealed = talv::fixtures::WriteStageCellMap(20, 20, cells);
  StageCellMap* none = CreateGroundAttributeGrid(&heap, sealed.data(), sealed.size(), 20, 20);
  stage.cellMap = none;
  target[0] = target[1] = 1250;
  grid->ClampTargetToStage(target, unit);
  // This last resort applies even though the unit's cell is blocked too, so a clamped target is
  // not guaranteed to be on a free cell.
  EXPECT_EQ(target[0], 8250.0f);  // the centre of the unit's own cell
  EXPECT_EQ(target[1], 8250.0f);
  DestroyGroundAttributeGrid(map);
  DestroyGroundAttributeGrid(full);
  DestroyGroundAttributeGrid(none);
}

}  // namespace
