/*
 * Checks the loaded route grid through its public calls: how positions, slots and sub-cells map to
 * cells, how areas are numbered and counted, what a save brings back, and how bad blocks or a full
 * heap are handled. Each test starts from an open fixture grid and changes a few cells, tables or
 * bytes. Edits to the RouteData have to come before the load, as the grid is built from it there.
 * The last two tests call Load on a CTestHeap directly, so they can count the blocks left over.
 */
#include "game/stage/route_grid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/core/byte_order.h"
#include "game/stage/route_test_support.h"
#include "tools/fixtures/bytes.h"

namespace {

using talv::fixtures::RouteData;

// The shift is the smallest one whose power of two holds a row: width 5 needs 8 entries, so 3,
// while 8 still fits 3 and 9 moves on to 4.
TEST(RouteGrid, RowShiftCoversTheWidth) {
  struct Case {
    u8 width;
    u32 rowShift;
  };
  for (const Case c : {Case{1, 0}, Case{2, 1}, Case{5, 3}, Case{8, 3}, Case{9, 4}}) {
    ::test::LoadedRouteGrid grid(talv::fixtures::OpenRouteGrid(c.width, 2));
    ASSERT_TRUE(grid.loaded);
    EXPECT_EQ(grid->RowShift(), c.rowShift) << "width " << int{c.width};
  }
}

TEST(RouteGrid, PositionsMapToCellsByTruncation) {
  RouteData data = talv::fixtures::OpenRouteGrid(5, 2);
  data.cells.pop_back();  // (4, 1) has no record
  ::test::LoadedRouteGrid grid(data);
  ASSERT_TRUE(grid.loaded);
  struct Case {
    f32 x, z;
    i32 result, cx, cy;
  };
  // Cells are 5000 units wide, so 4999 is still column 0 and 5000 is column 1. The small negative
  // values matter most: -1 / 5000 truncates to 0, so without a sign check it would pass as column
  // 0.
  for (const Case c :
       {Case{4999.0f, 0.0f, 0, 0, 0}, Case{5000.0f, 0.0f, 0, 1, 0}, Case{-1.0f, 10.0f, -1, 0, 0},
        Case{10.0f, -0.5f, -1, 0, 0}, Case{24999.0f, 9999.0f, 0, 4, 1}, Case{25000.0f, 0.0f, -1, 0, 0}}) {
    i32 cx = 0, cy = 0;
    EXPECT_EQ(grid->GetCellOfPosition(c.x, c.z, &cx, &cy), c.result) << c.x << ", " << c.z;
    if (c.result == 0) {
      EXPECT_EQ(cx * 100 + cy, c.cx * 100 + c.cy) << c.x << ", " << c.z;
    }
    EXPECT_EQ(grid->GetCellAtPosition(c.x, c.z) != nullptr, c.result == 0);
  }
  // A cell inside the rectangle but without a record still has an entry, unwalkable and with area
  // 255, whereas a column past the width or a negative row gives null.
  const RouteCell* missing = grid->GetCell(4, 1);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->walkable, 0);
  EXPECT_EQ(missing->area, 255);
  EXPECT_EQ(grid->GetCellArea(4, 1), nullptr);
  EXPECT_EQ(grid->GetCell(5, 0), nullptr);
  EXPECT_EQ(grid->GetCell(0, -1), nullptr);
  EXPECT_EQ(grid->GetSidePassage(4, 1, 0), 2u);
}

TEST(RouteGrid, AreasCountSidesAndGetApproachSubCells) {
  RouteData data = talv::fixtures::OpenRouteGrid(3, 3);
  ::test::FixtureCell(&data, 1, 1)->flags = kCellFlagArea;
  // Only the south exit (slot 7) open: the approach sub-cell is the middle of
  // the next cell's near edge.
  auto* walled = ::test::FixtureCell(&data, 0, 0);
  walled->flags = kCellFlagArea;
  // Passages are indexed by slot minus one, so clearing all eight and then setting index 6 leaves
  // slot 7 as the one way out.
  std::memset(walled->passages, 0, 8);
  walled->passages[6] = 0x01;
  auto* closed = ::test::FixtureCell(&data, 2, 2);
  closed->flags = kCellFlagArea;
  std::memset(closed->passages, 0, 8);
  ::test::LoadedRouteGrid grid(data);
  ASSERT_TRUE(grid.loaded);
  ASSERT_EQ(grid->GetAreaCount(), 3u);
  const RouteArea* first = grid->GetCellArea(0, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->index, 0);
  EXPECT_EQ(first->side, 2);
  EXPECT_EQ(first->subX, 2);  // (5 nx + 2, 5 ny) of cell (0, 1)
  EXPECT_EQ(first->subY, 5);
  const RouteArea* centre = grid->GetCellArea(1, 1);
  EXPECT_EQ(centre->subX, 10);  // east exit first: (5 nx, 5 ny + 2) of (2, 1)
  EXPECT_EQ(centre->subY, 7);
  const RouteArea* sealed = grid->GetCellArea(2, 2);
  EXPECT_EQ(sealed->subX, 12);  // no open exit: its own middle sub-cell
  EXPECT_EQ(sealed->subY, 12);

  grid->SetAreaSide(0, 2);
  // Side 2 is counted for neither side, so both counts start at zero. Moving an area from side 0
  // to side 1 has to lower one count as it raises the other.
  EXPECT_EQ(grid->GetSideAreaCount(0) + grid->GetSideAreaCount(1), 0u);
  grid->SetAreaSide(0, 0);
  grid->SetAreaSide(1, 0);
  EXPECT_EQ(grid->GetSideAreaCount(0), 2u);
  grid->SetAreaSide(0, 1);
  EXPECT_EQ(grid->GetSideAreaCount(0), 1u);
  EXPECT_EQ(grid->GetSideAreaCount(1), 1u);
  grid->SetAreaSide(1, 2);
  EXPECT_EQ(grid->GetSideAreaCount(0), 0u);
}

TEST(RouteGrid, AreaCellsPast32GetNoArea) {
  RouteData data = talv::fixtures::OpenRouteGrid(33, 1);
  for (auto& cell : data.cells) cell.flags = kCellFlagArea;
  ::test::LoadedRouteGrid grid(data);
  ASSERT_TRUE(grid.loaded);
  EXPECT_EQ(grid->GetAreaCount(), 32u);
  EXPECT_NE(grid->GetCellArea(31, 0), nullptr);
  EXPECT_EQ(grid->GetCellArea(32, 0), nullptr);
  EXPECT_EQ(grid->GetCell(32, 0)->area, 255);
}

TEST(RouteGrid, SideNeighboursWarpsAndSubCells) {
  RouteData data = talv::fixtures::OpenRouteGrid(4, 4);
  auto* warp = ::test::FixtureCell(&data, 0, 0);
  // The warp target is packed into the flags, x from bit 10 and y from bit 15, so slot 9 leads to
  // (3, 2).
  warp->flags = kCellFlagWarp9 | 3u << 10 | 2u << 15;
  warp->blocked[1] = 0x04;  // sub-cell (2, 1)
  ::test::LoadedRouteGrid grid(data);
  ASSERT_TRUE(grid.loaded);
  const RouteCell* origin = grid->GetCell(0, 0);
  EXPECT_EQ(grid->GetNeighbourCell(origin, 9), grid->GetCell(3, 2));
  EXPECT_EQ(grid->GetNeighbourCell(origin, 10), nullptr);
  EXPECT_EQ(grid->GetNeighbourCell(origin, 5), nullptr);
  EXPECT_EQ(grid->GetNeighbourCell(origin, 8), grid->GetCell(1, 1));
  EXPECT_EQ(grid->GetNeighbourCell(origin, 11), nullptr);
  EXPECT_EQ(grid->GetSlotBetween(RouteCellCode(1, 1), RouteCellCode(2, 0)), 2);
  EXPECT_EQ(grid->GetSlotBetween(RouteCellCode(1, 1), RouteCellCode(3, 1)), kRouteNoSlot);
  // Sub-cells run five to a cell across the whole grid, so four columns give x from 0 to 19 and 20
  // is outside. (1, 2) being open shows that x and y are not swapped.
  EXPECT_FALSE(grid->IsSubCellOpen(2, 1));
  EXPECT_TRUE(grid->IsSubCellOpen(1, 2));
  EXPECT_FALSE(grid->IsSubCellOpen(-1, 0));
  EXPECT_FALSE(grid->IsSubCellOpen(20, 0));

  grid->SetSidePassage(1, true, 2, 2);
  EXPECT_EQ(grid->GetSidePassage(2, 2, 0), 0u);
  grid->SetSidePassage(1, false, 2, 2);
  grid->SetSidePassage(2, true, 2, 2);
  EXPECT_EQ(grid->GetSidePassage(2, 2, 0), 1u);
  EXPECT_EQ(grid->GetSidePassage(2, 2, 1), 2u);
  EXPECT_EQ(grid->GetSidePassage(9, 9, 0), 2u);
}

TEST(RouteGrid, SaveAndRestoreBringGatesBack) {
  RouteData data = talv::fixtures::OpenRouteGrid(3, 2);
  ::test::FixtureCell(&data, 1, 0)->passages[0] = 0x07;
  ::test::LoadedRouteGrid grid(data);
  ASSERT_TRUE(grid.loaded);
  std::vector<u8> saved(grid->SaveStateBytes());
  ASSERT_EQ(grid->SaveCellStates(saved.data()), saved.data() + saved.size());
  const RouteCell before = *grid->GetCell(1, 0);

  grid->SetPassage(1, 0, 1, 0x04);
  grid->SetPassage(2, 0, 5, 0x00);
  grid->GetCell(1, 0)->flags |= 0x10;
  grid->SetSidePassage(3, true, 1, 0);
  // Proves the edits reached the cell; otherwise the comparisons after the restore would pass with
  // nothing to undo.
  EXPECT_NE(std::memcmp(grid->GetCell(1, 0)->passages, before.passages, 8), 0);

  ASSERT_EQ(grid->RestoreCellStates(saved.data()), saved.data() + saved.size());
  const RouteCell* after = grid->GetCell(1, 0);
  EXPECT_EQ(std::memcmp(after->passages, before.passages, 8), 0);
  EXPECT_EQ(after->flags, before.flags);
  EXPECT_EQ(after->sidePassages, 0);
  EXPECT_EQ(grid->GetCell(2, 0)->passages[4], 0x03);
}

TEST(RouteGrid, CellValuesAreKeptBelowStage70) {
  RouteData data = talv::fixtures::OpenRouteGrid(3, 2);
  data.cellValues = {1, 2, 3, 4, 5, 6};
  ::test::LoadedRouteGrid kept(data, 69);
  ::test::LoadedRouteGrid dropped(data, 70);
  ASSERT_TRUE(kept.loaded && dropped.loaded);
  // Values lie row by row, so (2, 1) in a grid three wide is entry 1 * 3 + 2 = 5, which holds 6. A
  // grid that dropped them answers 0.
  EXPECT_EQ(kept->GetCellValue(2, 1), 6);
  EXPECT_EQ(kept->GetCellValue(0, 1), 4);
  EXPECT_EQ(dropped->GetCellValue(2, 1), 0);
}

TEST(RouteGrid, TileAttributesClampIntoTheGrid) {
  RouteData data = talv::fixtures::OpenRouteGrid(2, 2);
  // Two values per tile, the first being the one compared: (-9000, 6000) clamps to column 0 of row
  // 1, which is tile 2, hence 12.
  data.tileAttributes = {10, 0, 11, 0, 12, 0, 13, 0};
  ::test::LoadedRouteGrid grid(data);
  ASSERT_TRUE(grid.loaded);
  const auto first = [&](f32 x, f32 z) { return orgl::LoadLe32(grid->GetTileAttributes(x, z)); };
  EXPECT_EQ(first(100.0f, 100.0f), 10u);
  EXPECT_EQ(first(7000.0f, 100.0f), 11u);
  EXPECT_EQ(first(-9000.0f, 6000.0f), 12u);
  EXPECT_EQ(first(1.0e9f, 1.0e9f), 13u);
}

TEST(RouteGrid, MalformedBlocksFailTheLoad) {
  RouteData data = talv::fixtures::OpenRouteGrid(2, 1);
  talv::fixtures::AddCentreNodes(&data);
  const std::vector<u8> good = talv::fixtures::WriteRouteData(data);
  // Layout of this block: header at 32, cells at 40, nodes at 168, links at 184.
  struct Case {
    const char* name;
    std::function<void(std::vector<u8>*)> mutate;
  };
  using talv::fixtures::PutAt;
  // Each entry spoils one part of a block that otherwise loads, so a refusal points to the check
  // for that part.
  const Case cases[] = {
      {"truncated offset list", [](std::vector<u8>* b) { b->resize(31); }},
      {"too few offsets", [](std::vector<u8>* b) { PutAt<u32>(b, 0, 6); }},
      {"header past the end", [](std::vector<u8>* b) { PutAt<u32>(b, 4, static_cast<u32>(b->size())); }},
      {"no cells", [](std::vector<u8>* b) { PutAt<u32>(b, 32, 0); }},
      {"1025 cells", [](std::vector<u8>* b) { PutAt<u32>(b, 32, 1025); }},
      {"cells past the end", [](std::vector<u8>* b) { PutAt<u32>(b, 32, 1000); }},
      {"x1 below x0", [](std::vector<u8>* b) { PutAt<u8>(b, 36, 3); }},
      {"y1 below y0", [](std::vector<u8>* b) { PutAt<u8>(b, 37, 2); }},
      {"record outside the grid", [](std::vector<u8>* b) { PutAt<u8>(b, 40, 2); }},
      {"node range outside", [](std::vector<u8>* b) { PutAt<u16>(b, 40 + 24, 0xFFF0); }},
      {"link range outside", [](std::vector<u8>* b) { PutAt<u16>(b, 168 + 4, 0x7FFF); }},
      {"link slot 11", [](std::vector<u8>* b) { PutAt<u8>(b, 184, 11); }},
      {"target node beyond its cell", [](std::vector<u8>* b) { PutAt<u8>(b, 185, 1); }},
      {"tile table past the end", [](std::vector<u8>* b) { PutAt<u32>(b, 20, static_cast<u32>(b->size()) - 4); }},
  };
  {
    ::test::LoadedRouteGrid control(data);
    EXPECT_TRUE(control.loaded);
  }
  for (const Case& c : cases) {
    std::vector<u8> block = good;
    c.mutate(&block);
    CTestHeap heap;
    CRouteGrid grid(&heap);
    EXPECT_FALSE(grid.Load(block.data(), block.size(), 0)) << c.name;
    // A refused block must leave no cells to look up, and the release calls have to cope with that
    // state. The blocks are counted while the grid still exists, so its destructor can't hide a
    // leak.
    EXPECT_EQ(grid.GetCell(0, 0), nullptr) << c.name;
    grid.Release();
    grid.ReleaseCellValues();
    EXPECT_EQ(heap.CountUsedBlocks(), 0u) << c.name;
  }
}

TEST(RouteGrid, FailedAllocationsFailTheLoadAndReleaseEverything) {
  RouteData data = talv::fixtures::OpenRouteGrid(3, 3);
  talv::fixtures::AddCentreNodes(&data);
  const std::vector<u8> block = talv::fixtures::WriteRouteData(data);
  // Lets 0 to 8 allocations through, so the load can break off at different points. Its result is
  // ignored, because failing to get the node search tables doesn't fail a load; what counts is
  // that the destructor at the end of the inner block gives everything back.
  for (u32 allowed = 0; allowed < 9; ++allowed) {
    CTestHeap heap;
    heap.FailAfter(allowed);
    {
      CRouteGrid grid(&heap);
      (void)grid.Load(block.data(), block.size(), 0);
    }
    EXPECT_EQ(heap.CountUsedBlocks(), 0u) << allowed;
  }
}

}  // namespace
