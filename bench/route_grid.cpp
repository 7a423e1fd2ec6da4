// Route grid: a full two-layer table rebuild of a 32 x 32 grid beside a
// plain Dijkstra over std::priority_queue, and a frame of route work for 300
// units (one StartRoute and one AdvanceRoute each; target 0.3 ms).
#include "game/stage/route_grid.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <queue>
#include <vector>

#include "engine/core/memory.h"
#include "tools/fixtures/route_data.h"

namespace {

// Expired always answers false, so a table build that asks this clock is never told that its time
// slice is over.
class NeverExpires final : public IRouteSliceClock {
 public:
  void Start(u64) override {}
  bool Expired() override { return false; }
  void Reset() override {}
};

// The grid is given pointers to `heap` and `clock`, and the heap works inside `memory`. The
// destructor body deletes the grid before these members are destroyed.
struct BenchGrid {
  std::vector<u8> memory = std::vector<u8>(64u << 20);
  orgl::CMemoryAllocator heap;
  std::vector<u8> block;
  NeverExpires clock;
  CRouteGrid* grid = nullptr;

  BenchGrid() {
    if (!heap.Initialize(memory.data(), memory.size(), 4, 4, 16)) std::abort();
    talv::fixtures::RouteData data = talv::fixtures::OpenRouteGrid(32, 32);
    // A few walls and gates so routes bend.
    for (auto& cell : data.cells) {
      // The wall in column 16 leaves gaps at rows 3, 11, 19 and 27.
      if (cell.x == 16 && cell.y % 8 != 3) std::fill(std::begin(cell.passages), std::end(cell.passages), u8{0x04});
      // This runs after the wall and can replace part of it: cell (16, 14) gives 112 + 42 = 154 =
      // 14 * 11, so its first passage becomes 0x08.
      if ((cell.x * 7 + cell.y * 3) % 11 == 0) cell.passages[0] = 0x08;
    }
    talv::fixtures::AddCentreNodes(&data);
    block = talv::fixtures::WriteRouteData(data);
    grid = new CRouteGrid(&heap);
    grid->SetSliceClock(&clock);
    if (!grid->Load(block.data(), block.size(), 0)) std::abort();
  }
  ~BenchGrid() {
    grid->Release();
    grid->ReleaseCellValues();
    delete grid;
  }
};

BenchGrid& Grid() {
  // Built on the first call and then shared; the benchmarks fetch it ahead of their timed loops,
  // so the set-up is not measured.
  static BenchGrid grid;
  return grid;
}

void BM_RouteTableRebuild(benchmark::State& state) {
  CRouteGrid* grid = Grid().grid;
  for (auto _ : state) {
    // Marked on every pass so that each iteration has both layers to rebuild.
    grid->MarkTablesDirty();
    grid->FinishTableBuild();
  }
  state.SetItemsProcessed(state.iterations() * 2 * grid->CellCount());
}
BENCHMARK(BM_RouteTableRebuild)->Unit(benchmark::kMillisecond);

// The same rows with a std::priority_queue (lazy deletion) for comparison.
void BM_PriorityQueueDijkstra(benchmark::State& state) {
  CRouteGrid* grid = Grid().grid;
  const u32 n = grid->CellCount();
  std::vector<u32> row(n);
  for (auto _ : state) {
    for (u32 layer = 0; layer < 2; ++layer) {
      for (u32 source = 0; source < n; ++source) {
        std::fill(row.begin(), row.end(), 0xFFFFFFFFu);
        using Item = std::pair<u32, u32>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
        row[source] = 0;
        queue.push({0, source});
        while (!queue.empty()) {
          const auto [d, c] = queue.top();
          queue.pop();
          // Lazy deletion: a cell queued at 5 and then at 4 is expanded at 4, and the entry with 5
          // no longer matches its row and is dropped.
          if (d != row[c]) continue;
          const RouteCell* cell = grid->CellAt(c);
          for (u32 slot = 1; slot <= 8; ++slot) {
            const u8 p = cell->passages[slot - 1];
            u32 cost = (slot & 1) ? 2 : 3;
            // A passage the layer's mask does not open can still be a gate: 0x04 lets both layers
            // through, 0x08 only layer 0. The gate adds 256, so an odd slot costs 258 and an even
            // one 259.
            if (!(p & kRoutePassageMask[layer])) {
              if ((layer == 0 && (p & 0x08)) || (p & 0x04))
                cost += 256;
              else
                continue;
            }
            const RouteCell* next = grid->GetNeighbourCell(cell, slot);
            if (!next || !next->walkable) continue;
            const u32 t = grid->CellIndex(next);
            // Unreached cells hold 0xFFFFFFFF, so any first path wins; the strict comparison keeps
            // paths of equal cost from being queued again.
            if (d + cost < row[t]) {
              row[t] = d + cost;
              queue.push({d + cost, t});
            }
          }
        }
        benchmark::DoNotOptimize(row.data());
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_PriorityQueueDijkstra)->Unit(benchmark::kMillisecond);

void BM_RouteFrame300Units(benchmark::State& state) {
  const CRouteGrid* grid = Grid().grid;
  std::vector<RouteRequest> requests;
  u32 seed = 7;
  const auto next = [&seed] {
    // The fixed seed gives the same 300 requests on every run; the u32 product wraps by design of
    // the generator.
    seed = seed * 1103515245u + 12345u;
    return static_cast<f32>((seed >> 16) % 160000u);
  };
  for (u32 i = 0; i < 300; ++i) {
    RouteRequest request{};
    request.start[0] = next();
    request.start[1] = next();
    request.goal[0] = next();
    request.goal[1] = next();
    requests.push_back(request);
  }
  u32 started = 0;
  for (auto _ : state) {
    for (const RouteRequest& request : requests) {
      // A fresh state per request makes every frame start its routes anew; a refused start skips
      // the advance.
      RouteState route{};
      if (grid->StartRoute(&route, request)) {
        ++started;
        benchmark::DoNotOptimize(grid->AdvanceRoute(&route));
      }
    }
  }
  state.counters["started"] = benchmark::Counter(static_cast<f64>(started) / state.iterations());
}
BENCHMARK(BM_RouteFrame300Units)->Unit(benchmark::kMicrosecond);

}  // namespace
