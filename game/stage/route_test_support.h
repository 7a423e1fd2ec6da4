#pragma once
// Test doubles of the route code's surroundings: a slice clock that expires
// after a chosen number of polls, a stage whose sweeps are blocked by chosen
// walls, and a grid loaded from a fixture block kept beside it.
#include <memory>
#include <vector>

#include "engine/core/maths.h"
#include "game/data/fake_file_source.h"
#include "game/stage/route_grid.h"
#include "game/stage/stage_cell_map.h"
#include "tools/fixtures/route_data.h"

namespace test {

// Expires once `budget` polls of a slice have been made (0: at the first poll).
class FakeSliceClock final : public IRouteSliceClock {
 public:
  explicit FakeSliceClock(u32 budget) : m_budget(budget) {}
  void Start(u64 limit) override {
    m_limit = limit;
    m_polls = 0;
    ++m_starts;
  }
  bool Expired() override { return m_polls++ >= m_budget; }
  void Reset() override { ++m_resets; }
  u64 Limit() const { return m_limit; }
  u32 Starts() const { return m_starts; }
  u32 Resets() const { return m_resets; }

 private:
  u32 m_budget;
  u32 m_polls = 0;
  u32 m_starts = 0;
  u32 m_resets = 0;
  u64 m_limit = 0;
};

// Sweeps crossing one of the walls (segments on the floor) are blocked.
class FakeRouteStage final : public IRouteStageQuery {
 public:
  struct Wall {
    f32 ax, az, bx, bz;
  };
  std::vector<Wall> walls;
  const StageCellMap* cellMap = nullptr;
  const orgl::CHeightMapCollision* heightMap = nullptr;
  f32 lastSweepHeight = 0.0f;
  u32 sweeps = 0;

  bool IsSweepClear(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b, f32) override {
    ++sweeps;
    lastSweepHeight = a.y;
    for (const Wall& w : walls)
      if (Crosses(a.x, a.z, b.x, b.z, w)) return false;
    return true;
  }
  const orgl::CHeightMapCollision* GetActiveHeightMap() override { return heightMap; }
  const StageCellMap* GetCellMap() override { return cellMap; }

 private:
  static f32 Side(f32 ax, f32 az, f32 bx, f32 bz, f32 px, f32 pz) {
    return (bx - ax) * (pz - az) - (bz - az) * (px - ax);
  }
  static bool Crosses(f32 ax, f32 az, f32 bx, f32 bz, const Wall& w) {
    const f32 d1 = Side(w.ax, w.az, w.bx, w.bz, ax, az), d2 = Side(w.ax, w.az, w.bx, w.bz, bx, bz);
    const f32 d3 = Side(ax, az, bx, bz, w.ax, w.az), d4 = Side(ax, az, bx, bz, w.bx, w.bz);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0;
  }
};

// A grid over a fixture block that lives as long as the grid.
struct LoadedRouteGrid {
  CTestHeap heap;
  std::vector<u8> block;
  FakeSliceClock clock{1000000};
  std::unique_ptr<CRouteGrid> grid;
  bool loaded = false;

  explicit LoadedRouteGrid(const talv::fixtures::RouteData& data, u32 stageNumber = 0)
      : block(talv::fixtures::WriteRouteData(data)), grid(std::make_unique<CRouteGrid>(&heap)) {
    grid->SetSliceClock(&clock);
    loaded = grid->Load(block.data(), block.size(), stageNumber);
  }
  ~LoadedRouteGrid() {
    grid->Release();
    grid->ReleaseCellValues();
  }
  LoadedRouteGrid(const LoadedRouteGrid&) = delete;
  LoadedRouteGrid& operator=(const LoadedRouteGrid&) = delete;
  CRouteGrid* operator->() { return grid.get(); }
};

inline talv::fixtures::RouteDataCell* FixtureCell(talv::fixtures::RouteData* data, u8 x, u8 y) {
  for (auto& cell : data->cells)
    if (cell.x == x && cell.y == y) return &cell;
  return nullptr;
}

}  // namespace test
