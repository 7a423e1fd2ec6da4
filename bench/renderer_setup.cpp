// The renderer set-up's per-frame work for the three views: ResetViewBlock,
// Publish, a cascaded shadow request begun and ended, and the 14 draw lists
// run with 32 empty items each. Target: under 50 us per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/headless_device.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene.h"
#include "game/render/renderer.h"

namespace {

struct State : talv::bench::HeadlessDevice {
  State() : HeadlessDevice(64u << 20, 64, 32, talv::bench::AutoSubmitSettings(~0u >> 1)) {
    scene = orgl::CScene::Create(device, nullptr);
    SRendererDesc desc;
    desc.scene = scene;
    desc.device = device;
    desc.shadowsSetting = 3;
    renderer = CRenderer::Create(device->GetAllocator(), desc);
    if (!scene || !renderer) std::abort();
    // The block's arena holds 64 items; the benchmark's lists have their own.
    if (!arena.Init(device->GetAllocator(), eLIST_COUNT * 32 * 32, 16, eLIST_COUNT * 32)) std::abort();
    for (auto& list : lists) {
      if (!list.Init(device->GetAllocator(), 4, 32)) std::abort();
      for (u32 k = 0; k < 32; ++k) list.Append(k, arena.Take<CPlainDrawItem>());
    }
    camera.SetupAndUpdate({0, 500, 2000, 1}, {0, 0, 0, 1}, {0, 1, 0, 0}, 0.0f, 0.5235988f, 64.0f, 20000.0f,
                          16.0f / 9.0f, 0.0f);
  }
  ~State() {
    for (auto& list : lists) list.Free();
    arena.Free();
    CRenderer::Destroy(renderer);
    orgl::ReleaseResourceRef(scene);
  }

  orgl::CScene* scene = nullptr;
  CRenderer* renderer = nullptr;
  CDrawCallbackArena arena;
  CDrawCallbackList lists[eLIST_COUNT];
  orgl::CCamera camera;
};

void BM_RendererViewFrame(benchmark::State& st) {
  static State s;
  const u32 fit[8] = {0, 0xBF800000u, 0, 0, 0, 0, 0, 0};
  u32 started = 0;
  for (auto _ : st) {
    for (u32 v = 0; v < CRenderer::kViews; ++v) {
      s.renderer->ResetViewBlock(v);
      s.renderer->GetViewBlock(v)->Publish();
      started += s.renderer->SubmitToSlot(v, s.camera, fit) != nullptr;
      s.renderer->ClearSlot(v);
      for (const auto& list : s.lists) list.Run(s.renderer->GetFrame());
    }
  }
  benchmark::DoNotOptimize(started);
  st.SetItemsProcessed(st.iterations());
  st.counters["begunPerFrame"] = static_cast<double>(started) / static_cast<double>(st.iterations());
}
BENCHMARK(BM_RendererViewFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
