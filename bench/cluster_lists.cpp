// The frame's light list: SetViewLights + AddLights of 2,048 lights (the
// slot's maximum) beside a plain memcpy of the same 64-byte records; and
// the per-draw flag test ShaderHasFlag (hash lookup) beside a linear scan
// of the 89 records.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/render_system_bench.h"

namespace {

// The first 256 lights go in through SetViewLights and the other 1,792 through AddLights, so each
// record is written once per frame.
constexpr u32 kLights = 2048, kViewLights = 256;

struct State : talv::bench::LoadedRenderSystem {
  State() : LoadedRenderSystem(1920, 1080) {
    lights.resize(kLights);
    for (u32 i = 0; i < kLights; ++i) {
      lights[i].position[0] = f32(i);
      lights[i].size = 100.0f;
      // A ramp from 0 to 1 that starts again every 256 lights: light 255 gets 1, light 256 gets 0.
      lights[i].single0 = f32(i % 256) / 255.0f;
      lights[i].kind = 1;
    }
  }

  std::vector<SClusterLightItem> lights;
};

State& Shared() {
  // The render system is loaded once, on the first call; each benchmark calls Shared before its
  // loop, so loading is not timed.
  static State state;
  return state;
}

void BM_LightListFrame(benchmark::State& st) {
  State& s = Shared();
  CClusterLightList* list = s.system->GetLightList();
  for (auto _ : st) {
    // One iteration is a whole frame in order: open, view lights, remaining lights, close, then
    // Acquire and its matching Release. A failure aborts, since a frame that wrote nothing would
    // pass for a fast one.
    if (!list->BeginWrite()) std::abort();
    u32 n = list->SetViewLights(s.lights.data(), kViewLights);
    n += list->AddLights(s.lights.data() + kViewLights, kLights - kViewLights);
    list->EndWrite();
    if (!list->Acquire()) std::abort();
    list->Release();
    benchmark::DoNotOptimize(n);
  }
  st.SetItemsProcessed(st.iterations() * kLights);
}
BENCHMARK(BM_LightListFrame)->Unit(benchmark::kMicrosecond);

void BM_LightRecordsMemcpy(benchmark::State& st) {
  State& s = Shared();
  // Allocated ahead of the loop so that only the copy is timed.
  std::vector<SClusterLightItem> target(kLights);
  for (auto _ : st) {
    std::memcpy(target.data(), s.lights.data(), kLights * sizeof(SClusterLightItem));
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * kLights);
}
BENCHMARK(BM_LightRecordsMemcpy)->Unit(benchmark::kMicrosecond);

void BM_ShaderHasFlag(benchmark::State& st) {
  State& s = Shared();
  const CShaderTable& table = s.system->GetShaderTable();
  u32 found = 0;
  for (auto _ : st)
    for (u32 r = 0; r < table.GetCount(); ++r) found += s.system->ShaderHasFlag(table.GetShader(r), 1);
  benchmark::DoNotOptimize(found);
  // An item is one shader looked up, not one pass over the table; the linear scan counts the same
  // way, so the two rates compare directly.
  st.SetItemsProcessed(st.iterations() * table.GetCount());
}
BENCHMARK(BM_ShaderHasFlag);

void BM_ShaderFlagLinearScan(benchmark::State& st) {
  State& s = Shared();
  const CShaderTable& table = s.system->GetShaderTable();
  u32 found = 0;
  for (auto _ : st)
    for (u32 r = 0; r < table.GetCount(); ++r) {
      const orgl::CShader* shader = table.GetShader(r);
      // Stops at the first match, so record r costs at most r + 1 comparisons: over 89 records
      // that averages no more than 45 per lookup.
      for (u32 i = 0; i < table.GetCount(); ++i)
        if (table.GetRecord(i)->shader == shader) {
          // Tests bit 1 (value 2) of the flags; the shift binds tighter than the mask.
          found += table.GetRecord(i)->flags >> 1 & 1;
          break;
        }
    }
  benchmark::DoNotOptimize(found);
  st.SetItemsProcessed(st.iterations() * table.GetCount());
}
BENCHMARK(BM_ShaderFlagLinearScan);

}  // namespace
