// One view's per-frame pass work through the scene root (target: well under
// 0.1 ms each): CBattleView::SetupPasses with its reset, SubmitSceneLights of
// 64 lights, ApplyViewPassParams. Command words recorded are counted.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/headless_device.h"
#include "engine/shader/output_accessories.h"
#include "engine/shader/shader_state_manager.h"
#include "game/render/render_target_pool.h"
#include "game/render/battle_view.h"
#include "game/render/render_fixture_files.h"
#include "game/render/view_passes.h"

namespace {

// Each benchmark hands a scene call to CountWords, which runs it as the timed body and compares
// the device's write pointer before and after to count the words recorded. All share one State,
// built on first use, holding the device, shader state manager, scene root, view and light
// entries. The setup and light benchmarks also reset what they submitted inside the body, so the
// reset is part of their time and words.
constexpr u32 kLights = 64;

// The screen description takes functions, not values; these must agree with the 64 x 32 passed to
// HeadlessDevice.
u32 Width() { return 64; }
u32 Height() { return 32; }

struct State : talv::bench::HeadlessDevice {
  State() : HeadlessDevice(256u << 20, 64, 32, talv::bench::AutoSubmitSettings(~0u >> 1)) {
    manager = orgl::CShaderStateManager::GetInstance(device, nullptr);
    if (!manager) std::abort();
    SetGameDataFileSource(&source, &mainHeap);
    talv::fixtures::AddRenderSystemFiles(source);
    SSceneRootDesc d;
    d.device = device;
    d.screen.width = Width;
    d.screen.displayHeight = Height;
    d.screen.renderHeight = Height;
    root = CreateSceneRoot(&mainHeap, 0, d);
    if (!root) std::abort();
    lights.resize(kLights);
    for (u32 i = 0; i < kLights; ++i) {
      SSceneLightEntry& e = lights[i];
      e.position[0] = f32(i) * 10.0f;
      e.position[3] = 1.0f;
      e.rotation[3] = 1.0f;
      e.size[0] = e.size[1] = e.size[2] = 50.0f;
      // Three consecutive ids and an empty last slot: light 5 gets 5, 6, 7 and kNoLightTexture.
      for (u32 k = 0; k < 4; ++k) e.textureIds[k] = k == 3 ? kNoLightTexture : i + k;
      e.coneAngle = 60.0f;
      e.intensity = 1.0f;
      // Every eighth light is off (7, 15, up to 63), leaving 56 of 64 enabled.
      e.enabled = i % 8 != 7;
    }
  }
  // The scene root goes first and the manager reference, taken before the root was created, is
  // released last.
  ~State() {
    DestroySceneRoot(root);
    orgl::CGBufferAccOptions::Instance().Clear();
    SetGameDataFileSource(nullptr, nullptr);
    orgl::ReleaseResourceRef(manager);
  }

  CTestHeap mainHeap;
  CTestHeap fileHeap;
  CFakeFileSource source{&fileHeap};
  orgl::CShaderStateManager* manager = nullptr;
  CSceneRoot* root = nullptr;
  CBattleView view;
  std::vector<SSceneLightEntry> lights;
};

State& Shared() {
  static State state;
  return state;
}

template <class F>
void CountWords(benchmark::State& st, orgl::CDX11GraphicsDevice* device, F&& body) {
  u64 words = 0;
  for (auto _ : st) {
    const u32* from = device->GetWritePointer();
    body();
    const u32* to = device->GetWritePointer();
    // If the pointer ended lower, the unsigned cast would turn a negative difference into a huge
    // count, so such an iteration adds nothing.
    if (to >= from) words += u64(to - from);
  }
  // Dividing the sum by the iterations reports words per call.
  st.counters["words"] = benchmark::Counter(f64(words), benchmark::Counter::kAvgIterations);
}

void BM_SetupPasses(benchmark::State& st) {
  State& s = Shared();
  CountWords(st, s.device, [&s] {
    CBattleView::SetupPasses(0, &s.view, 0);
    ResetViewPassSetup();
  });
}
BENCHMARK(BM_SetupPasses)->Unit(benchmark::kMicrosecond);

void BM_SubmitSceneLights(benchmark::State& st) {
  State& s = Shared();
  CountWords(st, s.device, [&s] {
    SubmitSceneLights(s.lights.data(), kLights);
    ResetSecondLightManager();
  });
  // Counts all 64 entries submitted, the disabled ones included.
  st.SetItemsProcessed(st.iterations() * kLights);
}
BENCHMARK(BM_SubmitSceneLights)->Unit(benchmark::kMicrosecond);

void BM_ApplyViewPassParams(benchmark::State& st) {
  State& s = Shared();
  CountWords(st, s.device, [&s] { ApplyViewPassParams(0, s.view); });
}
BENCHMARK(BM_ApplyViewPassParams);

}  // namespace
