// The executing graphics context: commits per second with a mix of changed
// and unchanged render state and bindings (with the cache hit rate), and
// 2-D quads per second through the batch. The commit is measured without
// the draw call itself, whose cost is the device's.
#include <cstdlib>
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/gfx/buffer.h"
#include "engine/gfx/context.h"
#include "engine/gfx/declaration.h"
#include "engine/gfx/render_state.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "platform/gpu/testing.h"
#include "bench/gfx_pipeline.h"
#include "platform/platform.h"
#include "tools/fixtures/gpu.h"

namespace {

using namespace orgl;

struct Graphics : talv::bench::DrawPipeline {
  Graphics() : block(new u8[kSize]) {
    plat::Config config;
    config.backend = plat::Backend::Headless;
    plat::Init(config);
    system = CDX11System::Create(block.get(), kSize, nullptr);
    device = CDX11GraphicsDevice::Create(nullptr, nullptr);
    if (!device || !device->CreateDirect3DDevice() || !device->CreateBuiltInResources()) std::abort();
    plat::test::SetDrawRecording(device->GetD3DDevice(), false, false);
    const plat::gpu::Texture2DDesc desc = talv::fixtures::TextureDesc(
        1280, 720, plat::gpu::Format::B8G8R8A8_UNORM, plat::gpu::BIND_RENDER_TARGET | plat::gpu::BIND_SHADER_RESOURCE);
    device->GetD3DDevice()->CreateTexture2D(&desc, nullptr, backTexture.Put());
    backBuffer = device->CreateBackBufferSurface(1280, 720, 1, 0, false, backTexture.get());
    depth = device->CreateDepthSurface(1280, 720, 5, 0, 0);
    device->SetFrameSurfaces(backBuffer, depth);
    S_CONTEXT_SETTINGS settings;
    settings.immediateExecution = 1;
    context = device->CreateGraphicsContext(settings);
    CreatePipeline(device);
    for (CDX11Texture*& t : textures) t = device->CreateTexture(16, 16, 1, 0, 0, 0);
  }
  ~Graphics() {
    for (CDX11Texture* t : textures) ReleaseResourceRef(t);
    ReleasePipeline();
    ReleaseResourceRef(context);
    device->SetFrameSurfaces(nullptr, nullptr);
    ReleaseResourceRef(depth);
    ReleaseResourceRef(backBuffer);
    backTexture.Reset();
    ReleaseResourceRef(device);
    ReleaseResourceRef(system);
  }
  static constexpr u64 kSize = 64u << 20;
  std::unique_ptr<u8[]> block;
  CDX11System* system;
  CDX11GraphicsDevice* device;
  plat::gpu::Ref<plat::gpu::Texture2D> backTexture;
  CDX11Surface* backBuffer;
  CDX11Surface* depth;
  CDX11GraphicsContext* context;
  CDX11Texture* textures[8];
};

Graphics& Get() {
  static Graphics graphics;
  return graphics;
}

// A frame of a scene: per draw a texture (8 kinds), often the same blend
// and depth state, now and then a cull, depth-bias or stencil change,
// constants every draw. The argument is the number of depth-bias values in
// use: 4 fits the caches; 150 overflows the rasterizer cache, which is then
// emptied again and again.
void CommitsWithStateMix(benchmark::State& state) {
  Graphics& g = Get();
  CDX11GraphicsContext* c = g.context;
  c->BeginFrame(0x31, 0, 1.0f, 0);
  c->SetVertexShader(g.vs);
  c->SetPixelShader(g.ps);
  c->SetVertexDeclaration(g.declaration);
  c->SetVertexStream(0, g.stream, 16, 0, 1);
  const u32 location = g.vs->FindConstantLocation("v");
  const u32 biasValues = static_cast<u32>(state.range(0));
  u64 lookups = 0, misses = 0;
  for (u32 w = 0; w < 4; ++w) lookups -= c->GetCacheLookups(w), misses -= c->GetCacheMisses(w);
  u32 i = 0;
  for (auto _ : state) {
    const f32 v[4] = {static_cast<f32>(i), 0, 0, 1};
    c->SetShaderConstants(kStageVertex, location, v, 16);
    c->SetTextureSampler(kStagePixel, 0, &g.textures[i % 8]->m_binding);
    c->SetBlendEnable(0, (i / 16) % 2 == 0);
    c->SetDepthWrite((i / 32) % 2 == 0);
    if (i % 7 == 0) c->SetCullMode(i % 14 == 0 ? kCullBack : kCullNone);
    if (i % 11 == 0) c->SetDepthBias(0.0f, static_cast<f32>(i / 11 % biasValues) * 0.0001f);
    if (i % 13 == 0) c->SetStencilEnable(i % 26 == 0);
    c->SetDepthBiasEnable(i % 5 == 0);
    benchmark::DoNotOptimize(c->CommitDrawState(3));
    ++i;
  }
  for (u32 w = 0; w < 4; ++w) lookups += c->GetCacheLookups(w), misses += c->GetCacheMisses(w);
  c->EndFrame(0);
  state.counters["state lookups/draw"] = static_cast<double>(lookups) / static_cast<double>(state.iterations());
  state.counters["cache hit rate"] = lookups ? 1.0 - static_cast<double>(misses) / static_cast<double>(lookups) : 1.0;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CommitsWithStateMix)->Arg(4)->Arg(150);

// Text-like quads, 4096 a frame, through the batch.
void Quads2D(benchmark::State& state) {
  Graphics& g = Get();
  CDX11GraphicsContext* c = g.context;
  c->BeginFrame(0, 0, 1.0f, 0);
  c->Begin2D();
  u32 i = 0;
  for (auto _ : state) {
    const f32 x = static_cast<f32>(i % 64) * 20.0f, y = static_cast<f32>(i / 64 % 36) * 20.0f;
    const f32 rect[4] = {x, y, x + 16.0f, y + 16.0f}, uv[4] = {0.0f, 0.0f, 0.5f, 0.5f};
    c->DrawRect2D(rect, uv, 0xFFFFFFFF, 0.0f);
    if (++i % 4096 == 0) {
      c->End2D();
      c->EndFrame(0);
      c->BeginFrame(0, 0, 1.0f, 0);
      c->Begin2D();
    }
  }
  c->End2D();
  c->EndFrame(0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Quads2D);

}  // namespace
