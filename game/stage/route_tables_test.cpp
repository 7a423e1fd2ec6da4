/*
 * Builds small grids from fixture data, loads them and checks the route tables through the grid's
 * public calls. Most cases start with all passages closed and open a few by hand, so that the
 * expected distance can be added up on paper: 2 for a straight step, 3 for a diagonal, 256 more
 * through a closed gate. The rebuild cases swap in a fake slice clock, mark the tables dirty and
 * step the build by hand, checking the cursor and the answers between slices. The last cases cover
 * the choice of the next cell and of a random sub-cell.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/maths.h"
#include "game/stage/route_grid.h"
#include "game/stage/route_test_support.h"

namespace {

using talv::fixtures::RouteData;

// Closes every passage of a fixture grid, then opens the pair between two
// neighbours with `value` on both sides.
void ConnectCells(RouteData* data, u8 x, u8 y, u8 slot, u8 value) {
  ::test::FixtureCell(data, x, y)->passages[slot - 1] = value;
  // Both sides are written because a step's cost is read from the cell being left; one side alone
  // would make a one-way passage. The slot must lead to a cell inside the grid.
  const u8 nx = static_cast<u8>(x + kRouteSlotDx[slot]), ny = static_cast<u8>(y + kRouteSlotDy[slot]);
  ::test::FixtureCell(data, nx, ny)->passages[kRouteOppositeSlot[slot] - 1] = value;
}

RouteData ClosedRouteGrid(u8 width, u8 height) {
  RouteData data = talv::fixtures::OpenRouteGrid(width, height);
  // Only the eight passages are cleared; flags stay, so warps and areas can still be set on a
  // closed grid.
  for (auto& cell : data.cells) std::memset(cell.passages, 0, 8);
  return data;
}

TEST(RouteTables, StepCostsByPassageAndLayer) {
  struct Case {
    const char* name;
    u8 slot;
    u8 passage;
    u16 layer0;
    u16 layer1;
  };
  // 258 is 2 + 256 and 259 is 3 + 256. Value 0x08 is open on layer 1 but carries the penalty on
  // layer 0, while 0x04 carries it on both.
  const Case cases[] = {
      {"straight", 1, 0x03, 2, 2},           {"diagonal", 8, 0x03, 3, 3},
      {"closed gate", 1, 0x04, 258, 258},    {"layer-1 passage", 1, 0x08, 258, 2},
      {"layer-1 diagonal", 8, 0x08, 259, 3}, {"wall", 1, 0x00, kRouteUnreachable, kRouteUnreachable},
  };
  for (const Case& c : cases) {
    // A new grid for each case holds a single open pair, so no detour can hide a wrong step cost.
    RouteData data = ClosedRouteGrid(2, 2);
    ConnectCells(&data, 0, 0, c.slot, c.passage);
    ::test::LoadedRouteGrid grid(data);
    ASSERT_TRUE(grid.loaded) << c.name;
    // The start is (0, 0), so the slot's offset is also the target's position. This needs slots
    // that point to positive x and y, as 1 and 8 do.
    const i32 tx = kRouteSlotDx[c.slot], ty = kRouteSlotDy[c.slot];
    EXPECT_EQ(grid->GetCellDistance(0, 0, tx, ty, 0), c.layer0) << c.name;
    EXPECT_EQ(grid->GetCellDistance(0, 0, tx, ty, 1), c.layer1) << c.name;
  }
}

TEST(RouteTables, WarpsCostTwo) {
  RouteData data = ClosedRouteGrid(4, 1);
  ::test::FixtureCell(&data, 0, 0)->flags = kCellFlagWarp10 | 3u << 20;
  ::test::LoadedRouteGrid grid(data);
  ASSERT_TRUE(grid.loaded);
  // With all passages closed, the warp is the only way to (3, 0).
  EXPECT_EQ(grid->GetCellDistance(0, 0, 3, 0, 0), 2);
  RouteLookup lookup;
  grid->LookupEntry(&lookup, grid->GetCell(0, 0), grid->GetCell(3, 0), 0, false);
  EXPECT_EQ(RouteEntryMask(lookup.entry), 1u << 10);
  EXPECT_EQ(grid->GetCellDistance(3, 0, 0, 0, 0), kRouteUnreachable);  // one way
}

TEST(RouteTables, EqualFirstStepsAllStayInTheMask) {
  ::test::LoadedRouteGrid grid(talv::fixtures::OpenRouteGrid(3, 3));
  ASSERT_TRUE(grid.loaded);
  RouteLookup lookup;
  grid->LookupEntry(&lookup, grid->GetCell(0, 0), grid->GetCell(2, 1), 0, false);
  EXPECT_EQ(RouteEntryDistance(lookup.entry), 5);
  EXPECT_EQ(RouteEntryMask(lookup.entry), 1u << 1 | 1u << 8);  // east then diagonal, or diagonal then east
  grid->LookupEntry(&lookup, grid->GetCell(1, 1), grid->GetCell(1, 1), 0, false);
  // Distance 0 with only the bit for slot 0, which still counts as a ready route.
  EXPECT_EQ(lookup.entry, 0x0001u);
  EXPECT_TRUE(grid->IsRouteReady(lookup));
}

TEST(RouteTables, ClosedGateRoutesAreNotNearAreas) {
  RouteData data = ClosedRouteGrid(3, 1);
  ConnectCells(&data, 0, 0, 1, 0x04);  // closed gate
  ConnectCells(&data, 1, 0, 1, 0x03);
  ::test::FixtureCell(&data, 1, 0)->flags = kCellFlagArea;
  ::test::FixtureCell(&data, 2, 0)->flags = kCellFlagArea;
  ::test::LoadedRouteGrid grid(data);
  ASSERT_TRUE(grid.loaded);
  EXPECT_EQ(grid->GetCellDistance(0, 0, 1, 0, 0), 258);
  // The gate costs 258 and the open step after it 2.
  EXPECT_EQ(grid->GetCellDistance(0, 0, 2, 0, 0), 260);
  // Both areas lie behind the gate, at 258 and 260, and 256 is the limit.
  EXPECT_EQ(grid->FindNearestArea(0, 0), nullptr);
  // The area in the cell itself is found at distance 0.
  EXPECT_EQ(grid->FindNearestArea(2, 0), grid->GetArea(1));
  EXPECT_EQ(grid->FindNearestArea(1, 0), grid->GetArea(0));
  grid->SetAreaSide(0, 1);
  // Area 0 now has side 1 and area 1 does not match side 0, so nothing is left.
  EXPECT_EQ(grid->FindNearestAreaOfSide(2, 0, 0, false), nullptr);
  // Measured from area 0 at (1, 0) to (2, 0), over the open passage.
  EXPECT_EQ(grid->FindNearestAreaOfSide(2, 0, 1, true), grid->GetArea(0));
}

TEST(RouteTables, DistancesSaturateInsteadOfWrapping) {
  // A snake of 256 cells through closed gates: rows east, then west, joined
  // at alternate ends.
  RouteData data = ClosedRouteGrid(16, 16);
  // Even rows join the next at x = 15 and odd rows at x = 0. Diagonals stay closed, so the only
  // route between two cells follows the snake.
  for (u8 y = 0; y < 16; ++y) {
    for (u8 x = 0; x < 15; ++x) ConnectCells(&data, x, y, 1, 0x04);
    if (y < 15) ConnectCells(&data, (y % 2) ? 0 : 15, y, 7, 0x04);
  }
  for (u8 y = 0; y < 16; ++y)
    for (u8 x = 0; x < 15; ++x)
      if (!((y % 2 == 0 && x < 15) || (y % 2 == 1))) ConnectCells(&data, x, y, 1, 0);
  ::test::LoadedRouteGrid grid(data);
  ASSERT_TRUE(grid.loaded);
  EXPECT_EQ(grid->GetCellDistance(0, 0, 1, 0, 0), 258);
  // 15 steps east, one down and 15 back west.
  EXPECT_EQ(grid->GetCellDistance(0, 0, 0, 1, 0), 31 * 258);  // along the row and back
  // 240 steps make 61920, which still fits under the cap.
  EXPECT_EQ(grid->GetCellDistance(0, 0, 15, 15, 0), 240 * 258);
  // The true sum is 65790, which would wrap to 254 in 16 bits.
  EXPECT_EQ(grid->GetCellDistance(0, 0, 0, 15, 0), kRouteMaxDistance);  // 255 x 258 would wrap
}

TEST(RouteTables, GateChangesAnswerUnreachableUntilRebuilt) {
  ::test::LoadedRouteGrid grid(talv::fixtures::OpenRouteGrid(4, 4));
  ASSERT_TRUE(grid.loaded);
  ::test::FakeSliceClock clock(2);
  grid->SetSliceClock(&clock);
  // Slot 1 of (1, 1) and slot 5 of (2, 1) are the two sides of the same passage.
  grid->SetPassage(1, 1, 1, 0x04);
  grid->SetPassage(2, 1, 5, 0x04);
  grid->MarkTablesDirty();
  EXPECT_TRUE(grid->IsTableBuildPending());
  // This step does not touch the gate, yet it is refused too: a pending build blocks the whole
  // table.
  EXPECT_EQ(grid->GetCellDistance(1, 1, 1, 2, 0), kRouteUnreachable);
  // The same cell is answered without the table.
  EXPECT_EQ(grid->GetCellDistance(1, 1, 1, 1, 0), 0);
  EXPECT_EQ(grid->FindNearestArea(1, 1), nullptr);
  RouteLookup forced;
  grid->LookupEntry(&forced, grid->GetCell(1, 1), grid->GetCell(1, 2), 0, true);
  EXPECT_EQ(RouteEntryDistance(forced.entry), 2);  // the old table, on request

  grid->UpdateTableBuild();  // one slice: restarts from cell 0
  // The clock runs out before all 16 cells are done.
  EXPECT_NE(grid->BuildCursor(), kRouteBuildComplete);
  EXPECT_EQ(grid->GetCellDistance(1, 1, 1, 2, 0), kRouteUnreachable);
  grid->FinishTableBuild();
  EXPECT_FALSE(grid->IsTableBuildPending());
  EXPECT_EQ(grid->GetCellDistance(1, 1, 1, 2, 0), 2);
  EXPECT_EQ(grid->GetCellDistance(1, 1, 2, 2, 0), 3);
  // One straight and one diagonal step, 2 + 3, beat the 258 through the gate.
  EXPECT_EQ(grid->GetCellDistance(1, 1, 2, 1, 0), 5);  // around the closed gate
  EXPECT_EQ(clock.Limit(), kRouteSliceMicroseconds);
}

TEST(RouteTables, EverySliceBuildsAtLeastOneCell) {
  ::test::LoadedRouteGrid grid(talv::fixtures::OpenRouteGrid(3, 2));
  ASSERT_TRUE(grid.loaded);
  ::test::FakeSliceClock expired(0);
  grid->SetSliceClock(&expired);
  grid->MarkTablesDirty();
  // The clock has always expired, so each slice builds exactly one of the six cells.
  for (u32 cell = 1; cell < 6; ++cell) {
    grid->ContinueTableBuild();
    EXPECT_EQ(grid->BuildCursor(), cell);
    // A slice that is cut short must reset the clock as well.
    EXPECT_EQ(expired.Resets(), cell);
  }
  // The sixth slice builds the last cell and marks the table complete in the same call, without
  // needing a seventh.
  grid->ContinueTableBuild();
  EXPECT_FALSE(grid->IsTableBuildPending());
  EXPECT_EQ(expired.Starts(), 6u);
  // A change during a build restarts it from the first cell.
  grid->MarkTablesDirty();
  grid->ContinueTableBuild();
  grid->ContinueTableBuild();
  grid->MarkTablesDirty();
  grid->ContinueTableBuild();
  // The cursor stood at 2; the change sends it back to 0, and the slice then builds one cell.
  EXPECT_EQ(grid->BuildCursor(), 1u);
}

TEST(RouteTables, AStoppedBuildStartsAgainAndAFinishedTableStays) {
  ::test::LoadedRouteGrid grid(talv::fixtures::OpenRouteGrid(3, 2));
  ASSERT_TRUE(grid.loaded);
  ::test::FakeSliceClock expired(0);
  grid->SetSliceClock(&expired);
  // Stopping with no build under way must not make the finished table pending.
  grid->StopTableBuild();
  EXPECT_FALSE(grid->IsTableBuildPending());
  grid->MarkTablesDirty();
  grid->ContinueTableBuild();
  grid->ContinueTableBuild();
  ASSERT_EQ(grid->BuildCursor(), 2u);
  grid->StopTableBuild();
  // A second stop must not lose the pending state.
  grid->StopTableBuild();
  EXPECT_TRUE(grid->IsTableBuildPending());
  grid->ContinueTableBuild();
  // A cursor of 1, not 3, shows that the stopped build began again from the first cell.
  EXPECT_EQ(grid->BuildCursor(), 1u);
  grid->FinishTableBuild();
  EXPECT_FALSE(grid->IsTableBuildPending());
  EXPECT_EQ(grid->GetCellDistance(0, 0, 0, 1, 0), 2);
}

TEST(RouteTables, NextRouteCellSkipsStops) {
  ::test::LoadedRouteGrid grid(talv::fixtures::OpenRouteGrid(3, 3));
  ASSERT_TRUE(grid.loaded);
  i32 x = -1, y = -1;
  grid->GetNextRouteCell(&x, &y, 0, 0, 2, 1, 0, 2, false);
  // Both coordinates are packed into one number, so 10 means (1, 0).
  EXPECT_EQ(x * 10 + y, 10);  // slot 1 first
  const RouteStop stops[2] = {{1, 0, 0, 1}, {255, 0, 1, 1}};
  grid->SetRouteStops(stops, 2);
  grid->GetNextRouteCell(&x, &y, 0, 0, 2, 1, 0, 1, false);
  EXPECT_EQ(x * 10 + y, 11);  // the stop turns it onto the diagonal
  grid->GetNextRouteCell(&x, &y, 0, 0, 2, 1, 0, 1, true);
  // With stops ignored, slot 1 is taken again although the stop is still set.
  EXPECT_EQ(x * 10 + y, 10);
  grid->GetNextRouteCell(&x, &y, 1, 1, 1, 1, 0, 1, false);
  EXPECT_EQ(x * 10 + y, 11);  // same cell: stays
  // The goal lies outside the 3 by 3 grid, so the outputs stay at the start.
  grid->GetNextRouteCell(&x, &y, 0, 0, 7, 7, 0, 1, false);
  EXPECT_EQ(x * 10 + y, 0);
}

TEST(RouteTables, RandomOpenSubCells) {
  RouteData data = talv::fixtures::OpenRouteGrid(2, 1);
  std::memset(::test::FixtureCell(&data, 0, 0)->blocked, 0x1F, 5);
  auto* cell = ::test::FixtureCell(&data, 1, 0);
  std::memset(cell->blocked, 0x1F, 5);
  // The byte index is y and the bit is x within the cell; clearing bit 0 of byte 4 opens one
  // sub-cell.
  cell->blocked[4] = 0x1E;  // only (5, 4) open
  ::test::LoadedRouteGrid grid(data);
  ASSERT_TRUE(grid.loaded);
  i32 sx = -1, sy = -1;
  EXPECT_FALSE(grid->PickRandomOpenSubCell(0, 0, &sx, &sy));
  EXPECT_EQ(sx, 0);
  EXPECT_EQ(sy, 0);
  EXPECT_FALSE(grid->PickRandomOpenSubCell(1, 3, &sx, &sy));
  // Even on failure the outputs hold the cell's first sub-cell, here (5, 15).
  EXPECT_EQ(sx * 100 + sy, 515);
  ASSERT_TRUE(grid->PickRandomOpenSubCell(1, 0, &sx, &sy));
  EXPECT_EQ(sx * 100 + sy, 504);
  // (5, 4) is one away from (6, 3) on both axes and is excluded; from (7, 2) it is two away and
  // stays.
  EXPECT_FALSE(grid->PickRandomOpenSubCellAway(1, 0, &sx, &sy, 6, 3));
  EXPECT_TRUE(grid->PickRandomOpenSubCellAway(1, 0, &sx, &sy, 7, 2));

  ::test::LoadedRouteGrid open(talv::fixtures::OpenRouteGrid(1, 1));
  // A fixed state makes the 50 draws repeatable.
  g_sharedRandomState = 12345;
  for (u32 i = 0; i < 50; ++i) {
    ASSERT_TRUE(open->PickRandomOpenSubCellAway(0, 0, &sx, &sy, 2, 2));
    // Avoiding the centre removes the middle 3 by 3 block, which leaves the 16 sub-cells on the
    // rim.
    EXPECT_TRUE(sx < 1 || sx > 3 || sy < 1 || sy > 3) << sx << ", " << sy;
  }
}

}  // namespace
