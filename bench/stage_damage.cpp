// Stage object damage: the part collision refresh of an 8-part object (two
// looks, one box a part) beside transforming the same 16 boxes in a plain
// loop, and one frame of a full 200-piece debris pool.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "game/stage/stage_damage_test_support.h"

namespace {

constexpr u32 kBenchParts = 8;

::test::DamageWorldSpec BenchSpec() {
  ::test::DamageWorldSpec spec;
  spec.parts = kBenchParts;
  spec.partMaskIndex = 1;  // widened boxes
  return spec;
}

void BM_StagePartCollision(benchmark::State& state) {
  ::test::DamageWorld w(BenchSpec());
  if (!w.Build()) std::abort();
  f32 x = 1000.0f;
  for (auto _ : state) {
    orgl::S_FLOAT_MATRIX44 m = w.Record().world;
    x = x > 5000.0f ? 1000.0f : x + 1.0f;
    m.m[3][0] = x;
    w.object->SetWorldMatrix(m);  // part matrices, then the collision refresh
    benchmark::DoNotOptimize(w.object->m_boxes[0]->min[0]);
  }
  state.SetItemsProcessed(state.iterations() * kBenchParts);
}
BENCHMARK(BM_StagePartCollision);

// The part matrices and the same boxes transformed in a plain loop.
void BM_StagePartCollisionPlainLoop(benchmark::State& state) {
  ::test::DamageWorld w(BenchSpec());
  if (!w.Build()) std::abort();
  StageCollisionBox source{{-10, -10, -10, 1}, {10, 10, 10, 1}};
  std::vector<orgl::S_FLOAT_MATRIX44> locals(kBenchParts, orgl::kIdentityMatrix);
  std::vector<orgl::S_FLOAT_MATRIX44> worlds(kBenchParts);
  std::vector<StageCollisionBox> out(2 * kBenchParts);
  for (u32 p = 0; p < kBenchParts; ++p) locals[p].m[3][0] = 100.0f * static_cast<f32>(p);
  f32 x = 1000.0f;
  for (auto _ : state) {
    orgl::S_FLOAT_MATRIX44 m = w.Record().world;
    x = x > 5000.0f ? 1000.0f : x + 1.0f;
    m.m[3][0] = x;
    for (u32 p = 0; p < kBenchParts; ++p) Mat44Multiply(&worlds[p], &locals[p], &m);
    for (u32 look = 0; look < 2; ++look)
      for (u32 p = 0; p < kBenchParts; ++p) {
        StageCollisionBox& b = out[look * kBenchParts + p];
        TransformBoxByMatrix(&b, worlds[p], source);
        b.min[0] -= 3.0f, b.max[0] += 3.0f, b.min[2] -= 3.0f, b.max[2] += 3.0f;
      }
    benchmark::DoNotOptimize(out[0].min[0]);
  }
  state.SetItemsProcessed(state.iterations() * kBenchParts);
}
BENCHMARK(BM_StagePartCollisionPlainLoop);

// 200 mode-3 pieces in flight, respawned every 50 frames (spawn included).
// Flight is per frame; the step only runs the life down, so a step below
// the life's float resolution keeps the pool full.
void BM_StageDebrisUpdate(benchmark::State& state) {
  ::test::DamageWorld w(BenchSpec());
  std::vector<StageDebrisPieceDef> defs(kStageDebrisCapacity);
  for (u32 i = 0; i < defs.size(); ++i) defs[i].offset = {static_cast<f32>(i % 20), 0, static_cast<f32>(i / 20), 1};
  const StageDebrisSet set{kStageDebrisCapacity, defs.data()};
  if (!w.pool) std::abort();
  w.pool->SetDebrisSets(&set, 1);
  if (!w.Build()) std::abort();
  orgl::S_FLOAT_VECTOR4 at{}, dir{0, 0, 1, 0};
  w.pool->SpawnPartDebris(w.object, 0, &at, &dir, 3);
  if (w.pool->GetLiveCount() != kStageDebrisCapacity) std::abort();
  u32 frame = 0;
  for (auto _ : state) {
    w.pool->Update(1.0e-9f);
    benchmark::DoNotOptimize(w.pool->GetLive()->body->matrix.m[3][1]);
    // A burst lives about a second: a new one every 50 frames, as the
    // tumbling matrices are never re-orthonormalised.
    if (++frame % 50 == 0) {
      w.pool->ReleaseAll();
      w.pool->SpawnPartDebris(w.object, 0, &at, &dir, 3);
    }
  }
  if (w.pool->GetLiveCount() != kStageDebrisCapacity) std::abort();
  state.SetItemsProcessed(state.iterations() * kStageDebrisCapacity);
}
BENCHMARK(BM_StageDebrisUpdate);

}  // namespace
