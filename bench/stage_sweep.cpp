// Character-like sweeps (radius 100, 300-unit moves) over a 64 x 64 grid
// with walled cells and 2,000 one-box objects: the sweep with its cell
// gathering (walls, then the object walls pass) beside a plain loop that
// tests the same segment against every walled cell and every box.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "game/stage/stage_sweep.h"
#include "game/stage/stage_sweep_test_support.h"

namespace {

constexpr u32 kGrid = 64;
constexpr u32 kObjects = 2000;
constexpr u32 kMoves = 4096;

// The walls, objects and moves that both benchmarks share. Each box goes into boxes for the plain
// loop and into one object of world for the gathered sweep, so both test the same geometry.
struct Stage {
  test::SweepWorld world{kGrid, kGrid};
  std::vector<StageCollisionBox> boxes;
  std::vector<std::pair<orgl::S_FLOAT_VECTOR4, orgl::S_FLOAT_VECTOR4>> moves;

  Stage() {
    std::mt19937 random(7);
    const u8 sides[4] = {0x01, 0x04, 0x10, 0x40};
    for (u32 z = 0; z < kGrid; ++z)
      for (u32 x = 0; x < kGrid; ++x)
        if (random() % 3 == 0) world.walls.SetCell(x, z, sides[random() % 4]);
    const u16 set = world.walls.AddShapeSet(0, {{kStageShapeTypeBox}, {test::SweepBox(0, 0, 0, 1, 1, 1)}});
    // A corner lies below 64 * 500 - 200 = 31800 and a side is at most 160, so a box ends by
    // 31960, inside cell 63, and the cell numbers computed below stay in the grid.
    std::uniform_real_distribution<f32> where(0.0f, kGrid * 500.0f - 200.0f), size(40.0f, 160.0f);
    for (u32 i = 0; i < kObjects; ++i) {
      const f32 x = where(random), z = where(random);
      const StageCollisionBox box = test::SweepBox(x, 0, z, x + size(random), 100, z + size(random));
      boxes.push_back(box);
      test::SweepObjectFixture& o = world.AddObject(0x0001);
      test::SweepWorld::AddPart(&o, set, 0, {box});
      // An object is registered in every cell its box touches: x from 480 to 560 gives cells 0 and
      // 1. Sides are shorter than a cell, so that is at most four cells.
      for (u32 cz = static_cast<u32>(box.min[2] / 500); cz <= static_cast<u32>(box.max[2] / 500); ++cz)
        for (u32 cx = static_cast<u32>(box.min[0] / 500); cx <= static_cast<u32>(box.max[0] / 500); ++cx)
          world.Register(static_cast<u16>(i), cx, cz);
    }
    if (!world.Publish()) std::abort();
    std::uniform_real_distribution<f32> angle(0.0f, 6.2831853f);
    for (u32 i = 0; i < kMoves; ++i) {
      const f32 x = where(random), z = where(random), a = angle(random);
      // Only the start is sure to lie in the grid: from x = 100 with cos a = -1 the move ends at
      // -200.
      moves.push_back({{x, 50, z, 1}, {x + 300 * std::cos(a), 50, z + 300 * std::sin(a), 1}});
    }
  }
};

Stage& GetStage() {
  // Built on the first call, which comes before the timed loop, and reused by later calls.
  static Stage stage;
  return stage;
}

void BM_StageSweepGathered(benchmark::State& state) {
  Stage& s = GetStage();
  u32 i = 0;
  for (auto _ : state) {
    // A copy, so the shared list stays as built whatever the sweep does with the two points.
    auto move = s.moves[i++ % kMoves];
    CStageSweep sweep;
    sweep.InitForCharacter(&move.first, &move.second, 100.0f, 100.0f, nullptr);
    sweep.GatherCells();
    u32 hit = sweep.TestCellWalls(0);
    hit |= sweep.TestObjectsWalls();
    benchmark::DoNotOptimize(hit);
    benchmark::DoNotOptimize(sweep.m_fraction);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StageSweepGathered);

// Every walled cell, 36 at a time through the same wall pass, then every box.
void BM_StageSweepEveryRectangle(benchmark::State& state) {
  Stage& s = GetStage();
  const CStageCollisionMap* walls = GetStageSweepGrids().walls;
  std::vector<SStageSweepCell> all;
  for (u32 z = 0; z < kGrid; ++z)
    for (u32 x = 0; x < kGrid; ++x) {
      // A cell whose c[4] is zero is dropped here, before timing, so the loop below pays only for
      // walled cells.
      const u8* c = walls->GetCell(x, z);
      if (c[4]) all.push_back({{c[4], c[5], c[6], c[7]}, static_cast<u8>(x), static_cast<u8>(z), c[1]});
    }
  u32 i = 0;
  for (auto _ : state) {
    auto move = s.moves[i++ % kMoves];
    CStageSweep sweep;
    sweep.InitForCharacter(&move.first, &move.second, 100.0f, 100.0f, nullptr);
    u32 hit = 0;
    for (size_t at = 0; at < all.size(); at += kSweepMaxCells) {
      // Only the cell count restarts with each batch; the sweep itself runs on, so one m_fraction
      // serves all batches and boxes.
      sweep.m_cellCount = 0;
      for (size_t k = at; k < all.size() && sweep.m_cellCount < kSweepMaxCells; ++k)
        sweep.m_cells[sweep.m_cellCount++] = all[k];
      hit |= sweep.TestCellWalls(0);
    }
    for (const StageCollisionBox& box : s.boxes) hit |= sweep.TestBoxFull(box);
    benchmark::DoNotOptimize(hit);
    benchmark::DoNotOptimize(sweep.m_fraction);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StageSweepEveryRectangle);

}  // namespace
