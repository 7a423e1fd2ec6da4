// The effect manager's frame (main pass plus the worker's frame) with every
// layer full (896 live instances: the layers hold no more of the 1,024
// slots), in ns per instance, beside a plain loop over 1,024 matrices; and
// play/free pairs per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/maths.h"
#include "game/effect/effect_manager_test_support.h"

namespace {

// Takes the posts and drops them: only the manager's own work is timed.
class CNullFrameTarget final : public IEffectFrameTarget {
 public:
  bool BeginList(u32) override { return true; }
  void PostUpdate(u32, orgl::CEffectObject*, f32) override { ++posts; }
  void EndList(u32) override {}
  u64 posts = 0;
  void FinishFrame() override {}
};

std::vector<talv::fixtures::EffectRecordFixture> Records() {
  std::vector<talv::fixtures::EffectRecordFixture> r(1);
  r[0].number = 1;
  return r;
}

// One simple effect object (file 1, record 1) on a 64 MiB heap, posting
// its frames to a target that only counts them.
struct CBenchFixture : test::CEffectManagerFixture {
  CBenchFixture()
      : CEffectManagerFixture({{1, talv::fixtures::SimpleEffectObjectFile(2)}}, std::vector<u32>(1400, 0), Records(),
                              nullptr, 64u << 20) {
    if (ok) controller->SetFrameTarget(&target);
  }
  CNullFrameTarget target;
};

void BM_EffectManagerFrame(benchmark::State& state) {
  CBenchFixture f;
  if (!f.ok) {
    state.SkipWithError("fixture");
    return;
  }
  u32 live = 0;
  for (u32 layer = 0; layer < kEffectLayerCount; ++layer)
    for (u32 i = 0; i < kEffectLayerCapacity[layer]; ++i)
      live += IsEffectAlive(f.manager, f.manager->Play({0, 0, 0, layer}));
  for (auto _ : state) f.Frame(1.0f / 60);
  state.counters["instances"] = live;
  // Seconds per instance (shown with an SI prefix, e.g. 56n).
  state.counters["per_instance"] = benchmark::Counter(
      static_cast<f64>(live), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  benchmark::DoNotOptimize(f.target.posts);
}
BENCHMARK(BM_EffectManagerFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainMatrixLoop(benchmark::State& state) {
  std::vector<orgl::S_FLOAT_MATRIX44> a(1024, orgl::kIdentityMatrix), out(1024);
  orgl::S_FLOAT_MATRIX44 local = orgl::kIdentityMatrix;
  local.m[3][0] = 1.0f;
  for (auto _ : state) {
    for (u32 i = 0; i < 1024; ++i) Mat44Multiply(&out[i], &local, &a[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_matrix"] =
      benchmark::Counter(1024, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainMatrixLoop)->Unit(benchmark::kMicrosecond);

void BM_EffectPlayAndFree(benchmark::State& state) {
  CBenchFixture f;
  if (!f.ok) {
    state.SkipWithError("fixture");
    return;
  }
  u64 pairs = 0;
  for (auto _ : state) {
    const EffectHandle h = PlayEffect(f.manager, nullptr, 0);
    f.controller->FreeInstance(h);
    // The release queue holds freed objects for seven worker frames.
    if (++pairs % 512 == 0) {
      state.PauseTiming();
      for (u32 i = 0; i <= kEffectReleaseFrames; ++i) f.Frame(0.0f);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(static_cast<i64>(pairs));
}
BENCHMARK(BM_EffectPlayAndFree);

}  // namespace
