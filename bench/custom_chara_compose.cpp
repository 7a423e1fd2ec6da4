// One compose of a custom character's target set (A-D) from a base set, two
// tone sets and four layer sets: the CPU time of the recording and the
// command words it records (the limit is 0.1 ms a compose).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/headless_device.h"
#include "engine/gfx/texture.h"
#include "game/render/custom_chara_compositor.h"

namespace {

using namespace orgl;

// Builds one headless device, a registered custom character and its source texture sets, then
// times composes against them. The state lives in a single object made on first use and shared by
// the four runs, one for each target set. An iteration opens a frame, composes the set, measures
// how far the write pointer moved, and throws the list away so the next one starts afresh.
struct Graphics {
  Graphics() : headless(u64{96} << 20, 64, 32, talv::bench::AutoSubmitSettings(~0u >> 1)) {
    device = headless.device;
    compositor = CreateCustomCharaCompositor(headless.system->GetAllocator());
    if (!compositor) std::abort();
    RegisterCustomChara(compositor, &record);
    base = Source(9);
    tone1 = Source(16);
    tone2 = Source(16);
    for (CDX11TexContext*& layer : layers) layer = Source(3);
  }
  ~Graphics() {
    // The compositor goes first, then the sets, then the textures bound in their slots. The device
    // is a member, so it outlives this body.
    DestroyCustomCharaCompositor();
    for (CDX11TexContext* set : sets) ReleaseResourceRef(set);
    for (CDX11Texture* t : textures) ReleaseResourceRef(t);
  }
  CDX11TexContext* Source(u32 count) {
    CDX11TexContext* set = device->CreateTexContext(count);
    if (!set) std::abort();
    // Each slot gets its own texture. Set and textures are also kept in the vectors, which the
    // destructor uses to release them.
    for (u32 i = 0; i < count; ++i) {
      CDX11Texture* t = device->CreateTexture(16, 16, 1, 1, 0, 0);
      if (!t || !set->SetSlot(static_cast<i32>(i), &t->m_binding)) std::abort();
      textures.push_back(t);
    }
    sets.push_back(set);
    return set;
  }

  talv::bench::HeadlessDevice headless;
  CDX11GraphicsDevice* device = nullptr;
  CCustomCharaCompositor* compositor = nullptr;
  SCustomChara record{};
  CDX11TexContext* base = nullptr;
  CDX11TexContext* tone1 = nullptr;
  CDX11TexContext* tone2 = nullptr;
  CDX11TexContext* layers[4] = {};
  std::vector<CDX11TexContext*> sets;
  std::vector<CDX11Texture*> textures;
};

Graphics& Get() {
  static Graphics graphics;
  return graphics;
}

void BM_ComposeSet(benchmark::State& state) {
  Graphics& g = Get();
  const u32 set = static_cast<u32>(state.range(0));
  u64 words = 0;
  for (auto _ : state) {
    g.device->BeginFrame(0, 0, 1.0f, 0);
    const u32* from = g.device->GetWritePointer();
    ComposeCustomCharaNow(g.compositor, &g.record, set, g.base, g.tone1, g.tone2, g.layers, 4);
    // Counts only what the compose wrote: the pointer is read after BeginFrame and before
    // EndRenderTarget, though both of those calls are timed.
    words += static_cast<u64>(g.device->GetWritePointer() - from);
    g.device->EndRenderTarget(0);
    g.device->ResetList();
  }
  state.counters["words"] = static_cast<f64>(words) / static_cast<f64>(state.iterations());
}
BENCHMARK(BM_ComposeSet)->ArgName("set")->Arg(0)->Arg(1)->Arg(2)->Arg(3);

}  // namespace
