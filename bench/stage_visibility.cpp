// Stage visibility: culling planes of a slot, the cell-span body beside a
// per-cell plane test.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "game/stage/stage_culling.h"

namespace {

orgl::S_FLOAT_MATRIX44 BenchViewProjection() {
  orgl::S_FLOAT_MATRIX44 m{};
  m.m[0][0] = 0.8f;
  m.m[0][2] = 0.1f;
  m.m[1][1] = 1.2f;
  m.m[2][2] = 1.0001f;
  m.m[3][2] = -10.0f;
  m.m[2][3] = 1.0f;
  m.m[3][0] = 0.3f;
  return m;
}

void BM_BuildCullingPlanes(benchmark::State& state) {
  const orgl::S_FLOAT_MATRIX44 view = BenchViewProjection();
  const orgl::S_FLOAT_MATRIX44 second = BenchViewProjection();
  const StageLightRequest light{{0.3f, -0.9f, 0.2f, 0.0f}, {2000, 6000, 15000, 40000}, 4, 1.0f};
  StageCullingPlanes planes;
  for (auto _ : state) {
    BuildCullingPlanes(view, light, &second, &planes);
    benchmark::DoNotOptimize(planes.planeCount);
  }
}
BENCHMARK(BM_BuildCullingPlanes);

constexpr u16 kBenchRows = 256;
constexpr u16 kBenchColumns = 256;

std::unique_ptr<StageCellSpanInput> BenchSpanInput(u32* output) {
  auto in = std::make_unique<StageCellSpanInput>();
  std::mt19937 rng(30);
  std::uniform_real_distribution<f32> unit(-1.0f, 1.0f);
  in->planes = StageCullingPlanes{};
  in->planes.cascadeCount = 4;
  in->planes.secondViewPresent = 1;
  for (u32 i = 0; i < 30; ++i) {
    const f32 a = unit(rng);
    const f32 b = unit(rng);
    const f32 c = unit(rng);
    const f32 d = 64000.0f + 30000.0f * unit(rng);
    in->planes.plane[i] = {a, b, c, d};
    in->planes.setMask[i] = 1u << (i % 6);
  }
  in->planes.planeCount = 30;
  in->columnCount = kBenchColumns;
  in->rowCount = kBenchRows;
  in->cellSize = kStageCellSize;
  in->lowerHeight = -500.0f;
  in->upperHeight = 3000.0f;
  in->output = output;
  return in;
}

void BM_CellSpanBody(benchmark::State& state) {
  static u32 output[kBenchRows];
  auto in = BenchSpanInput(output);
  auto work = std::make_unique<StageCellSpanWork>();
  for (auto _ : state) {
    RunCellSpanJob(in.get(), work.get());
    benchmark::DoNotOptimize(output[0]);
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(kBenchRows) * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CellSpanBody);

// The plain alternative: every cell box against every plane.
void BM_CellBoxLoop(benchmark::State& state) {
  static u32 output[kBenchRows];
  auto in = BenchSpanInput(output);
  StageGroupedPlanes grouped;
  GroupPlanes(in->planes, &grouped);
  for (auto _ : state) {
    for (u32 r = 0; r < kBenchRows; ++r) {
      u32 visible = 0;
      for (u32 k = 0; k < kBenchColumns; ++k) {
        orgl::S_FLOAT_MATRIX44 box = orgl::kIdentityMatrix;
        box.m[3][0] = 250.0f + 500.0f * static_cast<f32>(k);
        box.m[3][1] = 1250.0f;
        box.m[3][2] = 250.0f + 500.0f * static_cast<f32>(r);
        visible += TestBoxAgainstPlanesMasked(grouped, 0x3F, box, {250.0f, 1750.0f, 250.0f, 0.0f}) != 0 ? 1u : 0u;
      }
      output[r] = visible;
    }
    benchmark::DoNotOptimize(output[0]);
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(kBenchRows) * static_cast<double>(state.iterations()),
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CellBoxLoop);

}  // namespace
