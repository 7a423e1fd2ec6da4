// The war map's icons per frame: 64 animated icons and the focus ring
// stepped and drawn into the 2-D layer and flushed, against one plain
// DrawSprite per icon of the same sheet (the floor the icons stand on).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/headless_device.h"
#include "bench/hud_bench.h"
#include "game/data/fake_file_source.h"
#include "game/render/map_icon_layer.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/draw2d/sprite_group.h"
#include "game/ui/ui_services.h"
#include "platform/gpu/testing.h"
#include "tools/fixtures/ui_sheets.h"

namespace {

constexpr u32 kWidth = 1920, kHeight = 1080;
constexpr u32 kIcons = 64;
constexpr u32 kLayer = 7;

// Holds the device, the icons and the ring for both benchmarks. ok stays false if the 2-D setup or
// the sheet fails, and each benchmark checks it before its loop.
struct IconBench : talv::bench::HeadlessDevice {
  IconBench() : HeadlessDevice(96u << 20, kWidth, kHeight, talv::bench::AutoSubmitSettings(1u << 20)) {
    plat::test::SetDrawRecording(device->GetD3DDevice(), false, false);
    g_UiServices.mainHeap = system->GetAllocator();
    source.Set(CMapIcon::kSheet, talv::fixtures::WriteSheetFile(4, true));
    // The source has to hold the sheet and be installed before LoadSheetGroup asks for it.
    SetGameDataFileSource(&source, &fileHeap);
    ok = Draw2DInit() && bench_hud::LoadSheetGroup(CMapIcon::kSpriteGroup, CMapIcon::kSheet, 40);
    // Eight rows of eight: every kind, the figures animated, a third dimmed.
    for (u32 i = 0; i < kIcons; ++i) {
      // Column from i % 8, row from i / 8: icon 10 is in column 2 of row 1, at x 560 and y 260.
      const f32 x = 200.0f + static_cast<f32>(i % 8) * 180.0f, y = 150.0f + static_cast<f32>(i / 8) * 110.0f;
      const f32 r[4] = {x, y, x + 126.0f, y + 96.0f};
      icons[i].SetIcon(r, static_cast<i32>(i % 7), 1, i % 3 == 0 ? 0.3f : 1.0f);
      // Cycles through 0.5, 0.625, 0.75, 0.875 and 1.0.
      icons[i].scale = 0.5f + static_cast<f32>(i % 5) * 0.125f;
      icons[i].Show();
    }
    // The same rectangle as icon 0, so the ring surrounds the first icon.
    const f32 r[4] = {200.0f, 150.0f, 326.0f, 246.0f};
    std::copy(r, r + 4, ring.rect);
    ring.Show();
  }
  ~IconBench() { bench_hud::TearDownHudDrawing(); }

  void BeginFrame() {
    device->BeginFrame(0, 0, 1.0f, 0);
    device->Begin2D();
  }
  void EndFrame() {
    device->End2D();
    device->EndFrame(0);
    device->Present();
  }

  // Declared before source, which is built with its address and so must be destroyed first.
  CTestHeap fileHeap;
  CFakeFileSource source{&fileHeap};
  CMapIcon icons[kIcons];
  CMapFocusRing ring;
  bool ok = false;
};

IconBench& Get() {
  static IconBench b;
  return b;
}

// Only stepping, rendering and flushing are timed; opening, ending and presenting the frame fall
// in the paused stretches. The icons keep their animation state between iterations, so successive
// frames differ.
void IconsAndRing(benchmark::State& state) {
  IconBench& b = Get();
  if (!b.ok) return state.SkipWithError("no 2-D ring or icon sheet");
  for (auto _ : state) {
    state.PauseTiming();
    b.BeginFrame();
    state.ResumeTiming();
    for (CMapIcon& icon : b.icons) {
      (void)icon.Step(1.0f);
      icon.Render(kLayer);
    }
    (void)b.ring.Step(1.0f);
    b.ring.Render(kLayer);
    Draw2DFlushLayers(b.device);
    state.PauseTiming();
    b.EndFrame();
    state.ResumeTiming();
  }
  // A plain count: divide the time per iteration by 64 to get the cost of one icon.
  state.counters["icons"] = kIcons;
}

void OneSpritePerIcon(benchmark::State& state) {
  IconBench& b = Get();
  if (!b.ok) return state.SkipWithError("no 2-D ring or icon sheet");
  const CUiResourceGroup& group = g_UiResourceGroups[CMapIcon::kSpriteGroup];
  // One sprite serves for all 64 icons. It is looked up before the loop, so the lookup is not part
  // of the floor.
  const SUiSpriteRecord* sprite = group.GetSprite(CMapIcon::kSheet, 2);
  if (!sprite) return state.SkipWithError("no icon sprite");
  for (auto _ : state) {
    state.PauseTiming();
    b.BeginFrame();
    state.ResumeTiming();
    // Uses the icon's plain rect and full opacity, with none of its scale, dimming or animation.
    for (const CMapIcon& icon : b.icons) g_Renderer2D.DrawSpriteInRect(*sprite, icon.rect, kLayer, 255, nullptr, true);
    Draw2DFlushLayers(b.device);
    state.PauseTiming();
    b.EndFrame();
    state.ResumeTiming();
  }
  state.counters["icons"] = kIcons;
}

BENCHMARK(IconsAndRing)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneSpritePerIcon)->Unit(benchmark::kMicrosecond);

}  // namespace
