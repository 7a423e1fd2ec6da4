// The river's FFT water tile: one 64 x 64 job on 8 workers, on 1 worker and
// as a plain single-thread loop of the same transforms; a river update
// beside a copy of its grid; one height query.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/headless_device.h"
#include "engine/environment/river.h"

namespace {

// Samples per side, so a tile has 64 * 64 = 4,096 of them. BM_DirectFftLoop takes the same length,
// so its figures can stand beside BM_TileJob's.
constexpr u32 kSamples = 64;

// The static local is built on the first call and then shared by the tile and river benchmarks.
talv::bench::HeadlessDevice& Device() {
  static talv::bench::HeadlessDevice device(64u << 20);
  return device;
}

// Gives the tile the same wind vector and wave height of 40 that RiverState passes to its river.
void Windy(orgl::CChoppyWaterTileCommon* tile) {
  tile->vWind = {600.0f, 0.0f, 300.0f, 0.0f};
  tile->SetWaveHeight(40.0f);
  tile->fChoppyFactor = 1.0f;
}

void BM_TileJob(benchmark::State& state) {
  // Called only for its effect: the first call builds the shared device before the tile is
  // created.
  Device();
  // The benchmark's Arg goes in as the second field, which is the worker count: 8 or 1.
  const orgl::S_PD_OCEAN_INIT_PARAMS params = {3, static_cast<u32>(state.range(0)), 0, nullptr};
  orgl::CDX11ChoppyWaterTile* tile =
      orgl::CreateChoppyWaterTile(nullptr, nullptr, kSamples, kSamples, 10000.0f, 10000.0f, 100.0f, 1, 0, 0, params);
  if (!tile) {
    state.SkipWithError("no tile");
    return;
  }
  // Wait before Windy, so that the wind and wave height do not change under a job that may still
  // be running.
  tile->WaitForJob();
  Windy(tile);
  f32 time = 0.0f;
  for (auto _ : state) {
    tile->FlipBuffers();
    tile->SetTime(time += 0.016f);
    // Waiting inside the loop puts the end of the job into the timed iteration, not just its
    // start.
    tile->WaitForJob();
  }
  benchmark::DoNotOptimize(tile->GetCompletedGrid()[0].y);
  orgl::ReleaseResourceRef(tile);
}
// Real time is needed because the default CPU time counts the calling thread and would miss work
// done on the worker threads.
BENCHMARK(BM_TileJob)->Arg(8)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The five complex fields' row and column transforms on one thread, with no
// time step or output: the floor the worker team is measured against.
// Arg 0 transforms the lines one by one, 1 the rows and the columns as blocks.
void BM_DirectFftLoop(benchmark::State& state) {
  const u32 n = kSamples;
  std::vector<f32> cosTable(n / 2), sinTable(n / 2);
  // Half a circle of FFT factors: entry j is the angle 2 pi j / 64. Entry 16, for example, is a
  // quarter turn, with cosine 0 and negated sine -1.
  for (u32 j = 0; j < n / 2; ++j) {
    cosTable[j] = std::cos(j * 6.2831855f / n);
    sinTable[j] = -std::sin(j * 6.2831855f / n);
  }
  std::vector<f32> planes(10 * n * n), turned(2 * n * n);
  for (u32 i = 0; i < planes.size(); ++i) planes[i] = std::sin(0.37f * i);
  for (auto _ : state) {
    // Each complex field is two neighbouring planes, real then imaginary. For f = 4 they start at
    // floats 16,384 and 20,480.
    for (u32 f = 0; f < 10; f += 2) {
      f32* re = &planes[f * n * n];
      f32* im = &planes[(f + 1) * n * n];
      if (state.range(0) == 0) {
        // FftColumns also serves for rows: with an element stride of 1 it walks along a line,
        // while the next loop passes stride n to walk down a column.
        for (u32 z = 0; z < n; ++z) orgl::CChoppyWaterTileCommon::FftColumns(re + z * n, im + z * n, n, 1, 1, cosTable.data(), sinTable.data());
        for (u32 x = 0; x < n; ++x) orgl::CChoppyWaterTileCommon::FftColumns(re + x, im + x, n, n, 1, cosTable.data(), sinTable.data());
      } else {
        orgl::CChoppyWaterTileCommon::FftRows(re, im, n, n, cosTable.data(), sinTable.data(), turned.data());
        // The fifth argument is n here and 1 in the other branch, so a single call covers all 64
        // columns.
        orgl::CChoppyWaterTileCommon::FftColumns(re, im, n, n, n, cosTable.data(), sinTable.data());
      }
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DirectFftLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Holds one river reference for the length of a benchmark run and releases it at the end. The
// river stays null when creation fails, so users must test it before the loop.
struct RiverState {
  RiverState() {
    const orgl::S_PD_OCEAN_INIT_PARAMS params = {3, 8, 0, nullptr};
    const orgl::S_FLOAT_VECTOR4 points[4] = {
        {0, 0, 0, 8000}, {10000, 100, 2000, 8000}, {20000, 0, -1000, 8000}, {30000, 50, 0, 8000}};
    river = orgl::CRiver::CreateRiver(Device().device, nullptr, kSamples, kSamples, 10000.0f, 10000.0f, 100.0f, 3,
                                      20000.0f, 3, params, points, 4, Device().system->GetAllocator(), nullptr);
    if (river) {
      const orgl::S_FLOAT_VECTOR4 wind = {600.0f, 0.0f, 300.0f, 0.0f};
      // The wave parameters go in before the first Update, so that update already works with them.
      river->SetWaveParameters(&wind, 40.0f, 1.0f, 1.0f, 980.0f, true);
      river->Update(0.016f);
    }
  }
  ~RiverState() {
    if (river) orgl::ReleaseResourceRef(river);
  }
  orgl::CRiver* river = nullptr;
};

void BM_RiverUpdate(benchmark::State& state) {
  RiverState s;
  if (!s.river) {
    state.SkipWithError("no river");
    return;
  }
  for (auto _ : state) s.river->Update(0.016f);
}
BENCHMARK(BM_RiverUpdate)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_GridMemcpy(benchmark::State& state) {
  const u64 bytes = orgl::WaterGridVertexCount(kSamples, kSamples) * sizeof(orgl::S_RIVER_VERTEX);
  std::vector<u8> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<i64>(state.iterations() * bytes));
}
BENCHMARK(BM_GridMemcpy)->Unit(benchmark::kMicrosecond);

void BM_RiverHeightQuery(benchmark::State& state) {
  RiverState s;
  if (!s.river) {
    state.SkipWithError("no river");
    return;
  }
  u32 k = 0;
  for (auto _ : state) {
    // The point moves on every iteration: x runs from 500 to 29,499, inside the 0 to 30,000 span
    // of the river's points, and z from 0 to 1,499. For k = 30,000 it is x = 1,500, z = 0.
    orgl::S_FLOAT_VECTOR4 p = {static_cast<f32>(k % 29000) + 500.0f, 0.0f, static_cast<f32>(k % 1500), 1.0f};
    ++k;
    if (state.range(0)) {
      benchmark::DoNotOptimize(s.river->GetSurfaceHeight(&p));
    } else {
      benchmark::DoNotOptimize(s.river->GetHeight(&p));
    }
  }
}
BENCHMARK(BM_RiverHeightQuery)->Arg(0)->Arg(1);

}  // namespace
