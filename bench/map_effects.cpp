// The war map's effect frame: Update (start, retire and three detail steps
// of every instance) and Collect (each playing instance registered into its
// group's display list) with both pools full — 512 general and 96
// persistent instances playing in group 0 — beside the same frame with no
// instance placed. The effects are the engine's small test effect, so the
// figure is the map system's own cost per instance.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench/headless_device.h"
#include "engine/effect/effect_test_support.h"
#include "game/data/fake_file_source.h"
#include "game/render/warmap/map_effect_system.h"
#include "game/render/warmap/map_render_settings.h"
#include "tools/fixtures/map_effects.h"

namespace {

struct MapEffectsState : talv::bench::HeadlessDevice {
  explicit MapEffectsState(bool fill) : HeadlessDevice(64u << 20, 64, 32, talv::bench::AutoSubmitSettings(~0u >> 1)) {
    if (!CMapRenderSettings::Create()) std::abort();
    g_pMapRenderSettings->effectFlag = 1;
    for (auto& [id, bytes] : talv::fixtures::MapEffectFiles(talv::fixtures::TestEffectBodyWords(orgl::test::kTestBusy)))
      env.source.Set(id, std::move(bytes));
    effects = std::make_unique<CMapEffectSystem>();
    if (effects->Initialize() != 0) std::abort();
    camera.SetupAndUpdate({0.0f, 0.0f, -10.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, 0.0f, 1.0f,
                          1.0f, 1000.0f, 1.0f, 1.0f);
    if (!fill) return;
    // Kind 3 takes the general pool, kind 12 the persistent one.
    for (u32 i = 0; i < kMapEffectInstances; ++i)
      if (!effects->SpawnAt(3, {static_cast<f32>(i % 16) * 0.1f, 0.0f, 0.0f, 1.0f}, 1.0f, 1, 0)) std::abort();
    for (u32 i = 0; i < kMapPersistentInstances; ++i)
      if (!effects->SpawnAt(12, {0.0f, static_cast<f32>(i % 16) * 0.1f, 0.0f, 1.0f}, 1.0f, 1, 0)) std::abort();
    effects->Update(1, camera, 1.0f / 60.0f, 1);  // every container made
    for (u32 i = 0; i < kMapEffectInstances; ++i)
      if (!effects->GetInstance(i)->container) std::abort();
  }
  ~MapEffectsState() {
    effects.reset();
    CMapRenderSettings::Destroy();
  }

  CGameDataTestEnvironment env;
  orgl::test::CScopedTestEffectLoader loader;
  std::unique_ptr<CMapEffectSystem> effects;
  orgl::CCamera camera;
};

void RunFrames(benchmark::State& state, bool fill) {
  MapEffectsState s(fill);
  for (auto _ : state) {
    s.effects->Update(0, s.camera, 1.0f / 60.0f, 9);
    s.effects->Collect(s.camera, 9);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (fill ? kMapEffectInstances + kMapPersistentInstances : 1));
}

void BM_MapEffectsUpdateAndCollectFullPools(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_MapEffectsUpdateAndCollectFullPools)->Unit(benchmark::kMicrosecond);

void BM_MapEffectsUpdateAndCollectEmpty(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_MapEffectsUpdateAndCollectEmpty)->Unit(benchmark::kMicrosecond);

}  // namespace
