// The route data block comes from the stage file: any bytes must be refused
// or give a grid whose table build, route start and advance and target
// clamping stay inside its arrays, and whose release returns every byte.
// Input: four u16 coordinates (x 4 world units: start x, z, goal x, z), then
// the block.
#include <cstring>
#include <vector>

#include "engine/core/byte_order.h"
#include "game/stage/route_grid.h"
#include "game/stage/route_test_support.h"
#include "game/stage/stage_cell_map.h"
#include "tools/fixtures/route_data.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

void Exercise(CRouteGrid* grid, const f32 points[4]) {
  grid->MarkTablesDirty();
  grid->FinishTableBuild();
  RouteState state{};
  RouteRequest request{{points[0], points[1]}, {points[2], points[3]}, 0};
  if (grid->StartRoute(&state, request)) {
    for (u32 i = 0; i < 64 && state.step != 0; ++i)
      if (!grid->AdvanceRoute(&state)) break;
  }
  f32 target[2] = {points[2], points[3]};
  const f32 unit[2] = {points[0], points[1]};
  grid->ClampTargetToStage(target, unit);
  i32 x, y;
  grid->GetNextRouteCell(&x, &y, static_cast<i32>(points[0] * 0.0002f), static_cast<i32>(points[1] * 0.0002f),
                         static_cast<i32>(points[2] * 0.0002f), static_cast<i32>(points[3] * 0.0002f), 0, 0, false);
  (void)grid->FindNearestArea(x, y);
  i32 sx, sy;
  (void)grid->PickRandomOpenSubCell(x, y, &sx, &sy);
  (void)grid->GetTileAttributes(points[0], -points[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  orgl::CMemoryAllocator& heap = talv::FuzzHeap();
  f32 points[4];
  for (u32 i = 0; i < 4; ++i) points[i] = orgl::LoadLe16(data + 2 * i) * 4.0f;
  const std::vector<u8> block(data + 8, data + size);
  // A stage whose sweeps cross one wall and whose cell map blocks a stripe.
  ::test::FakeRouteStage stage;
  stage.walls.push_back({5000, 0, 5000, 20000});
  std::vector<talv::fixtures::StageCellFixture> cells(40 * 40);
  for (u32 i = 0; i < cells.size(); i += 3) cells[i].code0 = static_cast<u8>(i % 6);
  const std::vector<u8> cellBytes = talv::fixtures::WriteStageCellMap(40, 40, cells);
  StageCellMap* map = CreateGroundAttributeGrid(&heap, cellBytes.data(), cellBytes.size(), 40, 40);
  stage.cellMap = map;
  ::test::FakeSliceClock clock(3);
  {
    CRouteGrid grid(&heap);
    grid.SetSliceClock(&clock);
    grid.SetStageQuery(&stage);
    const RouteStop stops[2] = {{1, 0, 1, 1}, {255, 0, 0, 0}};
    grid.SetRouteStops(stops, 2);
    if (grid.Load(block.data(), block.size(), 0)) Exercise(&grid, points);
  }
  DestroyGroundAttributeGrid(map);
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  const auto withPoints = [](std::vector<u8> block, u16 sx, u16 sz, u16 gx, u16 gz) {
    std::vector<u8> out;
    for (u16 v : {sx, sz, gx, gz}) {
      out.push_back(static_cast<u8>(v));
      out.push_back(static_cast<u8>(v >> 8));
    }
    out.insert(out.end(), block.begin(), block.end());
    return out;
  };
  RouteData line = OpenRouteGrid(4, 1);
  AddCentreNodes(&line);
  RouteData rooms = OpenRouteGrid(3, 3);
  AddCentreNodes(&rooms);
  rooms.cells[4].flags = 0x02;
  rooms.cells[0].flags = 0x100 | 2u << 10 | 2u << 15;
  rooms.cells[0].layers[0][0].links.push_back(RouteDataLink{9, 0});
  rooms.cells[1].passages[0] = 0x04;
  rooms.cells[2].passages[4] = 0x08;
  rooms.cells[3].layers[1] = {RouteDataNode{80, 80, {{0, 0}}}};
  return {withPoints(WriteRouteData(line), 250, 625, 4750, 625),
          withPoints(WriteRouteData(rooms), 100, 100, 3600, 3600),
          withPoints(WriteRouteData(rooms), 625, 625, 700, 3000)};
}
