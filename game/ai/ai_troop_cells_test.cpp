/*
 * Checks the cell counters, the entry limits, the entry zone bands and the position helpers of the
 * troop AI. The cases build small open route grids and bare troop records, then set counters and
 * flags directly on a cell to reach each limit. Expected numbers sit on both sides of a boundary,
 * so a change from "below" to "at most" shows up. Snapping also needs a running battle's stage
 * map, which a fixture supplies halfway through that test.
 */
#include "game/ai/ai_troop_cells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "game/battle/state/troop_record.h"
#include "game/stage/route_test_support.h"
#include "game/stage/stage_map_test_support.h"

namespace {

// The in-use flag is set for every troop built here; the flags argument only adds to it. Positions
// and destinations keep the record's defaults unless a test sets them.
CTroop CellsTroop(u32 side, u32 rank, u32 members, u64 flags = 0) {
  CTroop t;
  t.flags = eTF_IN_USE | flags;
  t.side = side;
  t.rank = rank;
  t.memberCount = members;
  return t;
}

TEST(AiTroopCells, CountersAddAndNeverGoBelowZero) {
  ::test::LoadedRouteGrid grid(talv::fixtures::OpenRouteGrid(3, 3));
  ASSERT_TRUE(grid.loaded);
  AddTroopToCell(grid.grid.get(), 1, 1, 1, 2, 9);
  // More is removed than was added for troops (2 - 5 stops at 0) but not for units (9 - 4 leaves
  // 5), which shows that the two counters are clamped separately.
  RemoveTroopFromCell(grid.grid.get(), 1, 1, 1, 5, 4);
  const RouteCell* cell = grid->GetCell(1, 1);
  EXPECT_EQ(cell->troopCounts[1], 0);
  EXPECT_EQ(cell->unitCounts[1], 5);
  RemoveUnitsFromCell(grid.grid.get(), 1, 1, 1, 50);
  EXPECT_EQ(cell->unitCounts[1], 0);
  // Outside the grid and past side 1 nothing happens.
  AddTroopToCell(grid.grid.get(), 7, 7, 0, 1, 1);
  AddTroopToCell(grid.grid.get(), 1, 1, 2, 1, 1);
  EXPECT_EQ(cell->troopCounts[0] + cell->troopCounts[1], 0);
}

TEST(AiTroopCells, ExcludedTroopsAreNotCountedAndMovesFollowTheLivePosition) {
  ::test::LoadedRouteGrid grid(talv::fixtures::OpenRouteGrid(3, 3));
  CTroop t = CellsTroop(0, 3, 4);
  AddTroopToItsCell(grid.grid.get(), &t);
  EXPECT_EQ(grid->GetCell(0, 0)->troopCounts[0], 1);
  EXPECT_EQ(grid->GetCell(0, 0)->unitCounts[0], 4);
  CTroop lost = CellsTroop(0, 3, 4, eTF_LOST);
  AddTroopToItsCell(grid.grid.get(), &lost);
  EXPECT_EQ(grid->GetCell(0, 0)->troopCounts[0], 1);

  // Route cells are 5000 units wide, so (12000, 6000) lies in cell (2, 1). The update has to take
  // the troop out of its old cell as well as add it to the new one.
  t.liveX = 12000.0f;
  t.liveZ = 6000.0f;
  UpdateTroopCell(grid.grid.get(), &t);
  EXPECT_EQ(grid->GetCell(0, 0)->troopCounts[0], 0);
  EXPECT_EQ(grid->GetCell(2, 1)->troopCounts[0], 1);
  EXPECT_EQ(grid->GetCell(2, 1)->unitCounts[0], 4);
}

TEST(AiTroopCells, CellLimitsBySideAndWidth) {
  ::test::LoadedRouteGrid grid(talv::fixtures::OpenRouteGrid(2, 1));
  RouteCell* cell = grid->GetCell(0, 0);
  struct Case {
    bool narrow;
    u32 side;
    u16 troops, units, otherUnits;
    bool enters;
  };
  // Each limit is tried one below and exactly at its value. In the rows with units of the other
  // side the own limits still have room and only the sum refuses: 29 + 32 reaches 61 in a wide
  // cell, 29 + 7 reaches 36 in a narrow one.
  const Case cases[] = {
      {false, 0, 5, 29, 0, true},   {false, 0, 6, 0, 0, false},  {false, 0, 0, 30, 0, false},
      {false, 1, 7, 39, 0, true},   {false, 1, 8, 0, 0, false},  {false, 1, 0, 40, 0, false},
      {false, 0, 0, 29, 32, false}, {true, 0, 2, 14, 0, true},   {true, 0, 3, 0, 0, false},
      {true, 1, 5, 29, 7, false},   {true, 1, 5, 29, 0, true},   {true, 0, 0, 15, 0, false},
  };
  for (const Case& c : cases) {
    cell->flags = c.narrow ? kCellFlagNarrow : 0;
    cell->troopCounts[c.side] = c.troops;
    cell->unitCounts[c.side] = c.units;
    // One cell serves all the cases, so the other side's counters are rewritten too; otherwise
    // values of an earlier row would count in the sum.
    cell->troopCounts[1 - c.side] = 0;
    cell->unitCounts[1 - c.side] = c.otherUnits;
    EXPECT_EQ(CanEnterCell(cell, c.side), c.enters)
        << "narrow " << c.narrow << " side " << c.side << " troops " << c.troops << " units " << c.units;
  }
  cell->walkable = 0;
  // With the counters at zero, the walkable mark is the only thing left that can refuse entry.
  cell->troopCounts[0] = cell->unitCounts[0] = cell->unitCounts[1] = 0;
  EXPECT_FALSE(CanEnterCell(cell, 0));
}

TEST(AiTroopCells, TroopEntryByRankPlayerAndRoom) {
  ::test::LoadedRouteGrid grid(talv::fixtures::OpenRouteGrid(2, 1));
  RouteCell* cell = grid->GetCell(0, 0);
  cell->troopCounts[0] = 9;
  cell->unitCounts[0] = 60;
  // Ranks 0-2 enter any walkable cell whatever its counts.
  CTroop officerTroop = CellsTroop(0, 2, 10);
  EXPECT_TRUE(CanTroopEnterCell(cell, &officerTroop));
  CTroop soldiers = CellsTroop(0, 4, 10);
  EXPECT_FALSE(CanTroopEnterCell(cell, &soldiers));
  // Five troops are below side 0's limit of six, so from here the unit count alone decides.
  cell->troopCounts[0] = 5;
  cell->unitCounts[0] = 19;
  EXPECT_TRUE(CanTroopEnterCell(cell, &soldiers));  // 19 + 11 units: at the side's limit of 30
  cell->unitCounts[0] = 20;
  EXPECT_FALSE(CanTroopEnterCell(cell, &soldiers));
  // A player troop never enters a cell closed to players.
  cell->unitCounts[0] = 0;
  cell->flags = kCellFlagArea;
  // Rank 0 would pass by rank alone; the refusal shows that the area test for player troops comes
  // before the rank test. The rank 2 troop without a player flag still enters the same cell.
  CTroop player = CellsTroop(0, 0, 3, eTF_PLAYABLE);
  EXPECT_FALSE(CanTroopEnterCell(cell, &player));
  EXPECT_TRUE(CanTroopEnterCell(cell, &officerTroop));
  EXPECT_FALSE(CanTroopEnterCell(nullptr, &officerTroop));
}

TEST(AiTroopCells, NarrowCellAndPendingWork) {
  ::test::LoadedRouteGrid grid(talv::fixtures::OpenRouteGrid(2, 1));
  grid->GetCell(1, 0)->flags |= kCellFlagNarrow;
  // Cell 1 starts exactly at x = 5000, and 4999 still belongs to cell 0, which is wide. A point at
  // negative x and a missing grid both answer false.
  EXPECT_TRUE(IsNarrowCell(grid.grid.get(), 5000.0f, 100.0f));
  EXPECT_FALSE(IsNarrowCell(grid.grid.get(), 4999.0f, 100.0f));
  EXPECT_FALSE(IsNarrowCell(grid.grid.get(), -10.0f, 100.0f));
  EXPECT_FALSE(IsNarrowCell(nullptr, 5000.0f, 100.0f));
  EXPECT_FALSE(HasPendingRouteWork(nullptr));
}

TEST(AiTroopCells, EntryZoneBandsOnEachSide) {
  struct Case {
    SEntryRect entry;
    u32 zone;
    u32 code;
    f32 a[2], b[2];
  };
  // A tall entry left of its fine cell's centre (x2 below 10,500) faces +x;
  // a wide one below the centre faces +z; past the centre they face -x / -z.
  const Case cases[] = {
      {{10100.0f, 10100.0f, 10200.0f, 10800.0f}, 0, 0, {10200.0f, 10100.0f}, {10500.0f, 10800.0f}},
      {{10100.0f, 10100.0f, 10200.0f, 10800.0f}, 2, 0, {10650.0f, 10100.0f}, {10900.0f, 10800.0f}},
      {{10600.0f, 10100.0f, 10700.0f, 10800.0f}, 1, 2, {10150.0f, 10100.0f}, {10300.0f, 10800.0f}},
      {{10100.0f, 10100.0f, 10800.0f, 10200.0f}, 0, 3, {10100.0f, 10200.0f}, {10800.0f, 10500.0f}},
      {{10100.0f, 10600.0f, 10800.0f, 10700.0f}, 2, 1, {10100.0f, 9900.0f}, {10800.0f, 10150.0f}},
  };
  // The second case, zone 2 at x2 = 10200, gives 10200 + 450 = 10650 to 10200 + 700 = 10900. The
  // third lies right of the centre at 10500, so zone 1 is measured back from x1: 10600 - 450 =
  // 10150 to 10600 - 300 = 10300.
  for (const Case& c : cases) {
    f32 a[2] = {}, b[2] = {};
    EXPECT_EQ(GetEntryZoneRect(&c.entry, a, b, c.zone), c.code);
    EXPECT_FLOAT_EQ(a[0], c.a[0]);
    EXPECT_FLOAT_EQ(a[1], c.a[1]);
    EXPECT_FLOAT_EQ(b[0], c.b[0]);
    EXPECT_FLOAT_EQ(b[1], c.b[1]);
  }
  f32 a[2] = {}, b[2] = {};
  EXPECT_EQ(GetEntryZoneRect(nullptr, a, b, 0), kEntryZoneNone);
  EXPECT_EQ(GetEntryZoneRect(&cases[0].entry, a, b, 3), kEntryZoneNone);
}

TEST(AiTroopCells, PointInEntryZoneAndClamping) {
  const SEntryRect tall{10100.0f, 10100.0f, 10200.0f, 10800.0f};
  EXPECT_TRUE(IsPointInEntryZone(&tall, 10200.0f, 10100.0f));  // the band's corner, ends included
  EXPECT_TRUE(IsPointInEntryZone(&tall, 10900.0f, 10800.0f));
  // The outermost band ends 700 in front of x2 = 10200, so 10900 is the last x inside.
  EXPECT_FALSE(IsPointInEntryZone(&tall, 10901.0f, 10500.0f));
  EXPECT_FALSE(IsPointInEntryZone(&tall, 10150.0f, 10500.0f));  // inside the entry itself
  EXPECT_FALSE(IsPointInEntryZone(nullptr, 10300.0f, 10500.0f));
  // A rectangle reaching past its centre's fine cell is clamped to it.
  const SEntryRect big{10100.0f, 10100.0f, 10200.0f, 12500.0f};
  f32 a[2], b[2];
  // The middle of z is 11300, which puts the centre in the fine cell from 11000 to 12000. The z
  // ends are cut to that range, while x already lies within its own cell and stays.
  EXPECT_EQ(GetEntryZoneRect(&big, a, b, 0), 0u);
  EXPECT_FLOAT_EQ(a[1], 11000.0f);
  EXPECT_NEAR(b[1], 12000.0f, 0.01f);
  EXPECT_FLOAT_EQ(a[0], 10200.0f);
}

TEST(AiTroopCells, PositionsAndDestinations) {
  CTroop t = CellsTroop(0, 4, 0);
  t.storedX = 1.0f;
  t.storedZ = 2.0f;
  t.liveX = 3.0f;
  t.liveZ = 4.0f;
  f32 x, z;
  // A troop that is not spawned answers with its stored position; once the spawned flag is set the
  // same call reads the live one.
  GetTroopPosition(&t, &x, &z);
  EXPECT_EQ(x, 1.0f);
  t.flags |= eTF_SPAWNED;
  GetTroopPosition(&t, &x, &z);
  EXPECT_EQ(z, 4.0f);
  EXPECT_FALSE(HasDestinationPoint(&t));
  t.destX = 5.0f;
  EXPECT_FALSE(HasDestinationPoint(&t));  // both coordinates must be set
  t.destZ = -5.0f;
  EXPECT_TRUE(HasDestinationPoint(&t));
  EXPECT_FLOAT_EQ(GroundDistanceSq(0.0f, 0.0f, 3.0f, 4.0f), 25.0f);
  // A coordinate just below zero is cut toward zero and still gives cell 0, so a small negative
  // value does not show up as a negative cell.
  EXPECT_EQ(RouteCellOf(-1.0f), 0);
  EXPECT_EQ(FineCellOf(2999.0f), 2);
}

// A point snaps to the ground point of an open fine cell's centre of its
// route cell; without one, off the grid or not a number it stays.
TEST(AiTroopCells, SnappingAPointToTheRoute) {
  // All five rows of cell (2, 2) are blocked in their five bits each, so the cell has no open fine
  // cell to offer.
  talv::fixtures::RouteData route = talv::fixtures::OpenRouteGrid(3, 3);
  ::test::FixtureCell(&route, 2, 2)->blocked[0] = ::test::FixtureCell(&route, 2, 2)->blocked[1] =
      ::test::FixtureCell(&route, 2, 2)->blocked[2] = ::test::FixtureCell(&route, 2, 2)->blocked[3] =
          ::test::FixtureCell(&route, 2, 2)->blocked[4] = 0x1F;
  orgl::S_FLOAT_VECTOR4 point{6200.0f, 40.0f, 7100.0f, 1.0f};
  // No stage map is up yet, so there is no battle grid and the point has to stay as it is.
  SnapPointToRoute(&point);
  EXPECT_EQ(point.x, 6200.0f) << "no stage map";
  ::test::StageMapFixture map(route);
  SnapPointToRoute(&point);
  EXPECT_EQ(RouteCellOf(point.x), 1);
  EXPECT_EQ(RouteCellOf(point.z), 1);
  EXPECT_EQ(std::fmod(point.x, 1000.0f), 500.0f) << "a fine cell's centre";
  EXPECT_EQ(point.y, 0.0f) << "the ground without terrain";
  const f32 nan = std::numeric_limits<f32>::quiet_NaN();
  // The three points stand for the fully blocked cell, a cell beyond the 3 by 3 grid, and a
  // coordinate that is not a number.
  for (orgl::S_FLOAT_VECTOR4 p : {orgl::S_FLOAT_VECTOR4{12200.0f, 40.0f, 12100.0f, 1.0f},
                                  orgl::S_FLOAT_VECTOR4{42000.0f, 40.0f, 100.0f, 1.0f},
                                  orgl::S_FLOAT_VECTOR4{nan, 40.0f, 100.0f, 1.0f}}) {
    const orgl::S_FLOAT_VECTOR4 before = p;
    SnapPointToRoute(&p);
    // The bytes are compared because NaN is not equal to itself, so comparing the fields would
    // fail for an unchanged point.
    EXPECT_TRUE(std::memcmp(&p, &before, sizeof p) == 0) << before.x;
  }
  // The heights differ by 18 and do not count; 9 + 16 = 25 equals the limit, which is still
  // within.
  EXPECT_TRUE(IsWithinGroundDistance({0.0f, 9.0f, 0.0f, 1.0f}, {3.0f, -9.0f, 4.0f, 1.0f}, 25.0f));
  EXPECT_FALSE(IsWithinGroundDistance({0.0f, 0.0f, 0.0f, 1.0f}, {3.0f, 0.0f, 4.0f, 1.0f}, 24.9f));
}

}  // namespace
