// Placement motions: one frame's Update of 256 motions plus the rotation,
// translation and swing evaluations for 2,000 objects, beside a plain loop
// of the same arithmetic over a flat array (items/s counted in objects).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/memory.h"
#include "game/stage/placement_motion.h"
#include "tools/fixtures/stage_objects.h"

namespace {

constexpr u32 kBenchMotions = 256;
// More objects than motions, so objects share them: object 300 uses motion 300 % 256 = 44.
constexpr u32 kBenchObjects = 2000;

// Both benchmarks use these records. Periods run from 1 to 5 and are never zero, which the plain
// loop needs because it divides by them. Record 5, for example, has period 1, pause 1 and
// backAndForth set.
std::vector<talv::fixtures::MotionRecordFixture> BenchMotionRecords() {
  std::vector<talv::fixtures::MotionRecordFixture> records(kBenchMotions);
  for (u32 i = 0; i < kBenchMotions; ++i) {
    auto& r = records[i];
    r.period = 1.0f + static_cast<f32>(i % 5);
    r.pause = static_cast<f32>(i % 3) * 0.5f;
    r.backAndForth = static_cast<u8>(i & 1);
    r.velocity[0] = 10.0f;
    r.angularSpeed[1] = 45.0f;
    r.acceleration[1] = 2.0f;
    // A quarter of the motions, 64 of 256, get a swing, so both loops take the swing and the
    // no-swing path.
    if (i % 4 == 0) {
      r.swingHeight = 100.0f;
      r.swingAmplitude = 20.0f;
      r.swingDirection = 30.0f;
    }
  }
  return records;
}

void BM_PlacementMotionFrame(benchmark::State& state) {
  // Declared before the heap and the table that use it, so it is destroyed after them.
  std::vector<u8> memory(1u << 20);
  orgl::CMemoryAllocator heap;
  if (!heap.Initialize(memory.data(), memory.size(), 4, 4, 16)) {
    state.SkipWithError("no heap");
    return;
  }
  std::vector<u32> models(kBenchMotions);
  // Model i owns motion i. The loop below dereferences FindState's result directly and so relies
  // on every index from 0 to 255 being found.
  for (u32 i = 0; i < kBenchMotions; ++i) models[i] = i;
  const std::vector<u8> section = talv::fixtures::WriteMotionSection(models, BenchMotionRecords());
  PlacementMotionTable table;
  if (!table.Load(&heap, section.data(), section.size())) {
    state.SkipWithError("load failed");
    return;
  }
  orgl::S_FLOAT_VECTOR4 sum = {};
  for (auto _ : state) {
    // Time advances once per frame, before the objects are evaluated, so objects sharing a motion
    // see the same time.
    table.Update(1.0f / 60.0f);
    for (u32 o = 0; o < kBenchObjects; ++o) {
      const PlacementMotionState& s = *table.FindState(o % kBenchMotions);
      orgl::S_FLOAT_VECTOR4 a, t;
      orgl::S_FLOAT_MATRIX44 m;
      (void)EvalMotionRotation(*s.record, s.time, &a);
      (void)EvalMotionTranslation(*s.record, s.time, &t);
      // The matrix is read only when the call returns true, which is when there is a swing to use.
      if (EvalMotionSwing(*s.record, s.time, &m)) sum.w += m.m[3][1];
      sum.x += a.y + t.x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBenchObjects);
}
BENCHMARK(BM_PlacementMotionFrame);

// The same work without the table: times in a flat array, no validity
// checks, no wrapping.
void BM_PlainMotionLoop(benchmark::State& state) {
  const auto records = BenchMotionRecords();
  std::vector<f32> times(kBenchMotions, 0.0f);
  f32 sum = 0.0f;
  for (auto _ : state) {
    // Keeps each time below its period: with period 1, 0.99 + 0.0167 wraps to about 0.0067. Pause
    // and backAndForth play no part here.
    for (u32 i = 0; i < kBenchMotions; ++i) times[i] = std::fmod(times[i] + 1.0f / 60.0f, records[i].period);
    for (u32 o = 0; o < kBenchObjects; ++o) {
      const auto& r = records[o % kBenchMotions];
      const f32 u = times[o % kBenchMotions];
      // 0.017453292 is pi / 180, turning degrees into radians: at u = 1 the 45 degrees add about
      // 0.785, and the velocity adds 10.
      sum += r.angularSpeed[1] * u * 0.017453292f + r.velocity[0] * u + r.acceleration[0] * u * u * 0.5f;
      // One full sine wave per period, so a quarter of the way through it adds the whole amplitude
      // of 20.
      if (r.swingAmplitude != 0.0f) sum += std::sin(u * 6.2831855f / r.period) * r.swingAmplitude;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBenchObjects);
}
BENCHMARK(BM_PlainMotionLoop);

}  // namespace
