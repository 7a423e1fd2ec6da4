// The scene view's per-frame environment: one Update with a variant and a
// set transition in flight (three 597-float blends plus the distribution),
// beside a plain loop doing the same three blends.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/render/scene_view.h"

namespace {

std::vector<f32> Presets() {
  std::vector<f32> block(size_t{kEnvironmentBlockRecords} * kEnvironmentRecordFloats);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<f32>(i % 1009) * 0.01f;
  return block;
}

void BM_SceneViewUpdate(benchmark::State& state) {
  const std::vector<f32> presets = Presets();
  std::vector<u8> memory(1u << 20);
  orgl::CMemoryAllocator heap;
  if (!heap.Initialize(memory.data(), memory.size(), orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                       orgl::kHeapClassCount))
    state.SkipWithError("heap");
  auto view = std::make_unique<CSceneView>();
  if (!view->Init(0, 1920, 1080, &heap)) state.SkipWithError("init");
  view->SetIndexedModeParams(presets.data(), kEnvironmentBlockRecords, 0, 7, 0);
  view->SetTimeOfDay(14.0f);
  for (auto _ : state) {
    // Keep both transitions from completing.
    view->StartVariantTransition(1, 1000.0f);
    view->StartSetTransition(1, 1000.0f);
    view->Update(1.0f / 60.0f);
    benchmark::DoNotOptimize(view->GetEnvironment()[100]);
  }
}
BENCHMARK(BM_SceneViewUpdate);

void BM_PlainLerpThreeRecords(benchmark::State& state) {
  const std::vector<f32> presets = Presets();
  std::vector<f32> out(3 * kEnvironmentRecordFloats);
  const f32* a = presets.data();
  const f32* b = a + kEnvironmentRecordFloats;
  for (auto _ : state) {
    for (u32 r = 0; r < 3; ++r)
      for (u32 i = 0; i < kEnvironmentRecordFloats; ++i)
        out[r * kEnvironmentRecordFloats + i] = 0.7f * a[i] + 0.3f * b[i];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainLerpThreeRecords);

}  // namespace
