// The 2-D draw layer: N sprites a frame over 8 layers with a texture change
// every 8 sprites of the drawing order, then the flush. Measured as
// recording alone (time per sprite; a full ring of about 4,200 sprites is to
// record in under 1 ms) and as the whole road through the dispatcher and the
// 2-D batcher (record, flush, Present), each beside the same quads and
// texture changes recorded straight into the device (the layer is to add at
// most 30 % on the whole road).
#include <benchmark/benchmark.h>

#include "bench/headless_device.h"
#include "engine/gfx/texture.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/ui_services.h"
#include "platform/gpu/testing.h"

namespace {

using namespace orgl;

constexpr u32 kWidth = 1920, kHeight = 1080;

// A frame's commands go to the dispatcher at its end only, so recording is
// timed without the dispatcher's back-pressure.
orgl::S_CONTEXT_SETTINGS RecordingSettings() {
  orgl::S_CONTEXT_SETTINGS settings;
  settings.autoSubmitCount = 1u << 20;
  return settings;
}

struct Ui2D : talv::bench::HeadlessDevice {
  Ui2D() : HeadlessDevice(96u << 20, kWidth, kHeight, RecordingSettings()) {
    plat::test::SetDrawRecording(device->GetD3DDevice(), false, false);
    for (u32 i = 0; i < 8; ++i) {
      textures[i] = device->CreateTexture(16, 16, 1, 0, 0, 0);
      CSpriteRecordArray::SetTextureRecord(&records[i], &textures[i]->m_binding);
    }
    g_UiServices.mainHeap = system->GetAllocator();
    ok = Draw2DInit();
  }
  ~Ui2D() {
    Draw2DTerm();
    g_UiServices = S_UI_SERVICES{};
    for (CDX11Texture* t : textures) ReleaseResourceRef(t);
  }

  // One frame's sprites queued and flushed.
  void RecordFrame(u32 n) {
    for (u32 i = 0; i < n; ++i) {
      CSprite2D* s = Draw2DNew<CSprite2D>();
      const f32 x = static_cast<f32>(i % 64) * 30.0f, y = static_cast<f32>(i / 64 % 36) * 30.0f;
      s->SetRect(x, y, x + 24.0f, y + 24.0f);
      s->SetTexture(&textures[i / 8 % 8]->m_binding);
      Draw2DAddToLayer(s, 2 + i * 8 / n);
    }
    Draw2DFlushLayers(device);
  }
  // The same sprites through the renderer: scaled, colours through the
  // gamma table (the back buffer is sRGB).
  void RecordRendererFrame(u32 n) {
    const u8 colour[4] = {200, 180, 160, 255};
    for (u32 i = 0; i < n; ++i) {
      const f32 x = static_cast<f32>(i % 64) * 30.0f, y = static_cast<f32>(i / 64 % 36) * 30.0f;
      SUiSpriteRecord& r = records[i / 8 % 8];
      g_Renderer2D.DrawSprite(r, x, y, x + 24.0f, y + 24.0f, 2 + i * 8 / n, 255, colour, true);
    }
    Draw2DFlushLayers(device);
  }
  // The same quads and texture changes recorded without the layer.
  void RecordRawFrame(u32 n) {
    const f32 whole[4] = {0, 0, 1, 1};
    for (u32 i = 0; i < n; ++i) {
      if (i % 8 == 0) device->SetTextureSampler(kStagePixel, 0, &textures[i / 8 % 8]->m_binding);
      const f32 x = static_cast<f32>(i % 64) * 30.0f, y = static_cast<f32>(i / 64 % 36) * 30.0f;
      const f32 rect[4] = {x, y, x + 24.0f, y + 24.0f};
      device->DrawRect2D(rect, whole, 0xFFFFFFFF, 0.0f);
    }
  }

  CDX11Texture* textures[8];
  SUiSpriteRecord records[8];
  bool ok = false;
};

Ui2D& Get() {
  static Ui2D ui;
  return ui;
}

// Recording only: the frame's start and end (Present, which runs the
// dispatcher and the batcher) are outside the timing.
enum E_ROAD { kLayer, kRaw, kRenderer };

void Recorded(benchmark::State& state, E_ROAD road) {
  Ui2D& u = Get();
  if (!u.ok) return state.SkipWithError("no 2-D ring");
  const u32 n = static_cast<u32>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    u.device->BeginFrame(0, 0, 1.0f, 0);
    u.device->Begin2D();
    state.ResumeTiming();
    if (road == kLayer) u.RecordFrame(n);
    if (road == kRaw) u.RecordRawFrame(n);
    if (road == kRenderer) u.RecordRendererFrame(n);
    state.PauseTiming();
    u.device->End2D();
    u.device->EndFrame(0);
    u.device->Present();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * n);
}

// The whole road: recording, the dispatcher's decoding into the 2-D batch
// and the execution at Present.
void ThroughBatcher(benchmark::State& state, bool layer) {
  Ui2D& u = Get();
  if (!u.ok) return state.SkipWithError("no 2-D ring");
  const u32 n = static_cast<u32>(state.range(0));
  for (auto _ : state) {
    u.device->BeginFrame(0, 0, 1.0f, 0);
    u.device->Begin2D();
    layer ? u.RecordFrame(n) : u.RecordRawFrame(n);
    u.device->End2D();
    u.device->EndFrame(0);
    u.device->Present();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * n);
}

void LayerSpritesRecorded(benchmark::State& state) { Recorded(state, kLayer); }
void RawQuadsRecorded(benchmark::State& state) { Recorded(state, kRaw); }
// The renderer's draws over the layer's raw sprites: at most 25 % more.
void RendererSpritesRecorded(benchmark::State& state) { Recorded(state, kRenderer); }
void LayerSpritesThroughBatcher(benchmark::State& state) { ThroughBatcher(state, true); }
void RawQuadsThroughBatcher(benchmark::State& state) { ThroughBatcher(state, false); }
BENCHMARK(LayerSpritesRecorded)->Arg(512)->Arg(4200)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawQuadsRecorded)->Arg(4200)->Unit(benchmark::kMicrosecond);
BENCHMARK(RendererSpritesRecorded)->Arg(4200)->Unit(benchmark::kMicrosecond);
BENCHMARK(LayerSpritesThroughBatcher)->Arg(4200)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawQuadsThroughBatcher)->Arg(4200)->Unit(benchmark::kMicrosecond);

}  // namespace
