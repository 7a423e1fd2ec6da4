// One engine frame at 1920x1080 recorded through the graphics device and
// replayed at Present: a frame's effect batches (512 quads through the
// default effect shader, alpha-blended and additive), a post-effect colour
// pass over a 1920x1080 scene and 256 rectangles of the 2-D layer. Arg 0:
// the recording-only device; arg 1: the frame run on this machine's first
// Vulkan device (lavapipe in CI).
//
// BM_EngineFrameCopies1080p: the same frame with the copies a battle frame
// makes between targets the device drew: the main picture's region copied
// into a texture (as CopyTargetRect does), a depth buffer copied into its
// readable texture (as PopRenderTargets does), a strip of the drawn texture
// written by UpdateSubresource, and a 64x64 region read back through a
// staging texture (as a texture's Lock for reading does).
//
// BM_EngineFrameClears1080p: the same frame with the battle's clears of
// typeless targets through views of another format of their group (two
// 16-bit targets through float views, an 8-bit one through an sRGB view,
// each held by the device since the frame before) and the frame's two GPU time
// stamps; reported with the batches submitted a frame.
//
// Lavapipe takes its thread count from LP_NUM_THREADS when the device is
// made, and a process makes one: run once per count, e.g.
//   LP_NUM_THREADS=2 bench_engine_frame_vulkan; LP_NUM_THREADS=8 bench_engine_frame_vulkan
// The first-start and cached-start pipeline times are bench_vulkan_executor's
// BM_FirstDrawOfAStart.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/headless_device.h"
#include "engine/core/stream.h"
#include "engine/effect/default_effect_shader.h"
#include "engine/effect/effect_draw_test_support.h"
#include "engine/gfx/buffer.h"
#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect.h"
#include "engine/posteffect/post_effect_param_container.h"
#include "engine/posteffect/post_effect_system.h"
#include "engine/posteffect/post_effect_texture_creator.h"
#include "platform/gpu/dxgi.h"
#include "platform/gpu/testing.h"
#include "tools/fixtures/gpu.h"
#include "tools/fixtures/post_effect_file.h"

namespace {

constexpr u32 kWidth = 1920, kHeight = 1080, kQuads = 512, kRects = 256;
constexpr u32 kStripRows = 32, kReadSide = 64;

struct EngineFrame {
  talv::bench::HeadlessDevice host{64u << 20, kWidth, kHeight};
  orgl::CDX11GraphicsDevice* device = host.device;
  orgl::CDX11DefaultEffectShader effectShader;
  orgl::CEffectDrawContext effects;
  orgl::test::CTestFrame frame{kQuads * 4, kQuads};
  orgl::CDX11VertexStream* stream = nullptr;
  u32 blend[2 * orgl::kEffectBlendKinds] = {};
  orgl::CPostEffectSystem* system = nullptr;
  orgl::CPostEffectTextureCreator* creator = nullptr;
  orgl::CDX11Texture* scene = nullptr;
  orgl::CPostEffect* effect = nullptr;
  orgl::CPostEffectParamContainer* container = nullptr;

  // False with the reason when a part cannot be made.
  bool Make(bool vulkan, std::string* why) {
    plat::gpu::Device* d3d = device->GetD3DDevice();
    if (vulkan && !plat::test::UseVulkanExecutor(d3d, /*validation=*/false, why)) return false;
    plat::test::SetDrawRecording(d3d, false, false);
    orgl::InitEffectBlendTables(blend, blend + orgl::kEffectBlendKinds);
    if (!effects.Init(device) || !effectShader.CreateDefaultEffectShaders(device)) return Fail(why, "effect shader");
    stream = device->CreateVertexStream(nullptr, kQuads * 4 * sizeof(orgl::S_EFFECT_VERTEX), 0);
    if (!stream) return Fail(why, "effect stream");
    frame.frame.vertexStream = stream;
    frame.frame.camera.viewProjection = orgl::kIdentityMatrix;
    for (u32 q = 0; q < kQuads; ++q) {
      const f32 x = static_cast<f32>(q % 32) / 16 - 1, y = static_cast<f32>(q / 32) / 8 - 1;
      const f32 corners[4][2] = {{x, y + 0.3f}, {x, y}, {x + 0.2f, y + 0.3f}, {x + 0.2f, y}};
      for (u32 i = 0; i < 4; ++i)
        frame.vertices[q * 4 + i] = {corners[i][0], corners[i][1], 0.5f, 1, 0x80FFFFFFu - q * 0x10203u, 0, 0, 0};
      orgl::S_EFFECT_BATCH& b = frame.batches[q];
      b = {};
      b.word = orgl::kPrimitiveQuads | (q % 2) << 3 | 4u << 20;
      b.firstVertex = q * 4;
    }
    frame.frame.frontCount = kQuads;

    system = orgl::CPostEffectSystem::GetInstance(nullptr, device);
    creator = system ? orgl::CPostEffectTextureCreator::Create(nullptr, device, 4) : nullptr;
    if (!creator) return Fail(why, "post-effect system");
    system->SetTextureCreator(creator);
    scene = device->CreateTexture(kWidth, kHeight, 1, 1, 0, 0);
    if (!scene) return Fail(why, "scene texture");
    creator->SetTexture(scene, 0);
    const std::vector<u8> bytes = talv::fixtures::WritePostEffectFile(talv::fixtures::PfxColourPassFile());
    orgl::CByteArrayInputStream in;
    in.Open(bytes.data(), 0, bytes.size());
    effect = system->CreatePostEffect(&in, nullptr);
    container = effect ? effect->CreateParamContainer(0) : nullptr;
    return container ? true : Fail(why, "post effect");
  }

  // With `copies`, the battle's copies after the post effect; with
  // `clears`, its clears and time stamps.
  void Draw(bool copies = false, bool clears = false) {
    std::memcpy(stream->Lock(orgl::kLockDiscard), frame.vertices.data(), kQuads * 4 * sizeof(orgl::S_EFFECT_VERTEX));
    stream->Unlock();
    if (!device->BeginFrame(0x11, 0xFF303030, 1.0f, 0)) std::abort();
    if (clears) Clears(timeBegin.get());
    (void)effects.DrawFrame(&frame.frame, &effectShader, nullptr, 0, blend, nullptr, false, true, orgl::kOpaqueAll);
    (void)effect->Run(scene, 0, container);
    if (copies) Copies();
    if (device->Begin2D()) {
      const f32 whole[4] = {0, 0, 1, 1};
      for (u32 r = 0; r < kRects; ++r) {
        const f32 x = static_cast<f32>(r % 16) * 120, y = static_cast<f32>(r / 16) * 67;
        const f32 rect[4] = {x, y, x + 100, y + 50};
        device->DrawRect2D(rect, whole, 0xC0000000u | r * 0x10101u, 0.0f);
      }
      device->End2D();
    }
    if (clears) device->GetImmediateContext()->End(timeEnd.get());
    device->EndFrame(0);
    device->Present();
    (void)plat::test::TakePresentLog(device->GetSwapChain());
  }

  // The battle's copies between targets the device drew.
  plat::gpu::Ref<plat::gpu::Texture2D> backBuffer, pictureCopy, depth, depthCopy, readBack;
  plat::gpu::Ref<plat::gpu::DepthStencilView> depthView;
  std::vector<u32> strip = std::vector<u32>(kWidth * kStripRows, 0xFF204060u);
  u64 readSum = 0;  // what the reads saw, so they are not left out

  bool MakeCopies(std::string* why) {
    namespace gpu = plat::gpu;
    gpu::Device* d3d = device->GetD3DDevice();
    if (device->GetSwapChain()->GetBuffer(0, backBuffer.Put()) != plat::S_OK) return Fail(why, "back buffer");
    gpu::Texture2DDesc td;
    backBuffer->GetDesc(&td);
    td.BindFlags = gpu::BIND_SHADER_RESOURCE | gpu::BIND_RENDER_TARGET;
    const gpu::Format format = td.Format;
    d3d->CreateTexture2D(&td, nullptr, pictureCopy.Put());
    td = talv::fixtures::TextureDesc(kWidth, kHeight, gpu::Format::R24G8_TYPELESS, gpu::BIND_DEPTH_STENCIL);
    d3d->CreateTexture2D(&td, nullptr, depth.Put());
    td.BindFlags = gpu::BIND_DEPTH_STENCIL | gpu::BIND_SHADER_RESOURCE;
    d3d->CreateTexture2D(&td, nullptr, depthCopy.Put());
    gpu::DepthStencilViewDesc dd;
    dd.Format = gpu::Format::D24_UNORM_S8_UINT;
    dd.ViewDimension = gpu::DsvDimension::Texture2D;
    if (depth) d3d->CreateDepthStencilView(depth.get(), &dd, depthView.Put());
    td = talv::fixtures::TextureDesc(kReadSide, kReadSide, format, 0, 1, 1, gpu::Usage::Staging, gpu::CPU_ACCESS_READ);
    d3d->CreateTexture2D(&td, nullptr, readBack.Put());
    return pictureCopy && depthView && depthCopy && readBack ? true : Fail(why, "copy targets");
  }

  void Copies() {
    namespace gpu = plat::gpu;
    gpu::DeviceContext* c = device->GetImmediateContext();
    const gpu::Box picture{0, 0, 0, kWidth, kHeight, 1};
    c->CopySubresourceRegion(pictureCopy.get(), 0, 0, 0, 0, backBuffer.get(), 0, &picture);
    c->ClearDepthStencilView(depthView.get(), gpu::CLEAR_DEPTH | gpu::CLEAR_STENCIL, 1.0f, 0);
    c->CopySubresourceRegion(depthCopy.get(), 0, 0, 0, 0, depth.get(), 0, nullptr);
    const gpu::Box rows{0, 0, 0, kWidth, kStripRows, 1};
    c->UpdateSubresource(pictureCopy.get(), 0, &rows, strip.data(), kWidth * 4, 0);
    const gpu::Box read{kWidth / 2, kHeight / 2, 0, kWidth / 2 + kReadSide, kHeight / 2 + kReadSide, 1};
    c->CopySubresourceRegion(readBack.get(), 0, 0, 0, 0, pictureCopy.get(), 0, &read);
    gpu::MappedSubresource m;
    if (c->Map(readBack.get(), 0, gpu::MapType::Read, 0, &m) != plat::S_OK) std::abort();
    readSum += *static_cast<const u32*>(m.pData);
    c->Unmap(readBack.get(), 0);
  }

  // The battle's clears of typeless targets, and its time stamps.
  plat::gpu::Ref<plat::gpu::Texture2D> typeless[3];
  plat::gpu::Ref<plat::gpu::RenderTargetView> typelessViews[3];
  plat::gpu::Ref<plat::gpu::Query> timeBegin, timeEnd;

  bool MakeClears(std::string* why) {
    namespace gpu = plat::gpu;
    gpu::Device* d3d = device->GetD3DDevice();
    const gpu::Format formats[3][2] = {{gpu::Format::R16G16B16A16_TYPELESS, gpu::Format::R16G16B16A16_FLOAT},
                                       {gpu::Format::R16G16B16A16_TYPELESS, gpu::Format::R16G16B16A16_FLOAT},
                                       {gpu::Format::R8G8B8A8_TYPELESS, gpu::Format::R8G8B8A8_UNORM_SRGB}};
    for (u32 i = 0; i < 3; ++i) {
      gpu::Texture2DDesc td = talv::fixtures::TextureDesc(kWidth, kHeight, formats[i][0],
                                                          gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE);
      d3d->CreateTexture2D(&td, nullptr, typeless[i].Put());
      gpu::RenderTargetViewDesc vd;
      vd.Format = formats[i][1];
      vd.ViewDimension = gpu::RtvDimension::Texture2D;
      if (typeless[i]) d3d->CreateRenderTargetView(typeless[i].get(), &vd, typelessViews[i].Put());
      if (!typelessViews[i]) return Fail(why, "typeless targets");
    }
    gpu::QueryDesc qd;
    qd.Query = gpu::QueryType::Timestamp;
    d3d->CreateQuery(&qd, timeBegin.Put());
    d3d->CreateQuery(&qd, timeEnd.Put());
    return timeBegin && timeEnd ? true : Fail(why, "time-stamp queries");
  }

  void Clears(plat::gpu::Query* stamp) {
    plat::gpu::DeviceContext* c = device->GetImmediateContext();
    c->End(stamp);
    const f32 colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (const auto& v : typelessViews) c->ClearRenderTargetView(v.get(), colour);
  }

  ~EngineFrame() {
    if (container) orgl::ReleaseResourceRef(container);
    if (effect) orgl::ReleaseResourceRef(effect);
    if (scene) orgl::ReleaseResourceRef(scene);
    if (creator) orgl::ReleaseResourceRef(creator);
    if (system) system->Release();
    effectShader.ReleaseDefaultEffectShaders(device);
    effects.Term();
    if (stream) orgl::ReleaseResourceRef(stream);
  }

  static bool Fail(std::string* why, const char* what) {
    *why = std::string("could not make the ") + what;
    return false;
  }
};

void BM_EngineFrame1080p(benchmark::State& state) {
  const bool vulkan = state.range(0) != 0;
  EngineFrame frame;
  std::string why;
  if (!frame.Make(vulkan, &why)) return state.SkipWithError(why.c_str());
  frame.Draw();  // pipelines, translations and device copies made once
  plat::gpu::Device* d3d = frame.device->GetD3DDevice();
  const plat::test::VulkanSetCounts start = plat::test::VulkanDescriptorSetCounts(d3d);
  for (auto _ : state) frame.Draw();
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Descriptor sets a frame writes, and those it takes from an earlier work of its batch.
  const plat::test::VulkanSetCounts end = plat::test::VulkanDescriptorSetCounts(d3d);
  const auto perFrame = [&](u64 n) { return static_cast<double>(n) / static_cast<double>(state.iterations()); };
  if (vulkan) {
    state.counters["sets_written"] = perFrame(end.written - start.written);
    state.counters["sets_reused"] = perFrame(end.reused - start.reused);
  }
  const char* threads = std::getenv("LP_NUM_THREADS");
  state.SetLabel(vulkan ? std::string("Vulkan, LP_NUM_THREADS=") + (threads ? threads : "default") : "recording only");
}
BENCHMARK(BM_EngineFrame1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame with the battle's copies, on the recording-only device (arg 0)
// and on Vulkan (arg 1).
void BM_EngineFrameCopies1080p(benchmark::State& state) {
  const bool vulkan = state.range(0) != 0;
  EngineFrame frame;
  std::string why;
  if (!frame.Make(vulkan, &why) || !frame.MakeCopies(&why)) return state.SkipWithError(why.c_str());
  frame.Draw(true);
  plat::gpu::Device* d3d = frame.device->GetD3DDevice();
  const u64 uploads = plat::test::VulkanUploadCount(d3d), readBack = plat::test::VulkanReadBackBytes(d3d);
  for (auto _ : state) frame.Draw(true);
  benchmark::DoNotOptimize(frame.readSum);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Uploads of out-of-date copies, and KiB read back from the device, a frame.
  const auto perFrame = [&](u64 n) { return static_cast<double>(n) / static_cast<double>(state.iterations()); };
  if (vulkan) {
    state.counters["uploads"] = perFrame(plat::test::VulkanUploadCount(d3d) - uploads);
    state.counters["read_back_kib"] = perFrame(plat::test::VulkanReadBackBytes(d3d) - readBack) / 1024;
  }
  const char* threads = std::getenv("LP_NUM_THREADS");
  state.SetLabel(vulkan ? std::string("Vulkan, LP_NUM_THREADS=") + (threads ? threads : "default") : "recording only");
}
BENCHMARK(BM_EngineFrameCopies1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame with the battle's clears and time stamps, on the recording-only
// device (arg 0) and on Vulkan (arg 1).
void BM_EngineFrameClears1080p(benchmark::State& state) {
  const bool vulkan = state.range(0) != 0;
  EngineFrame frame;
  std::string why;
  if (!frame.Make(vulkan, &why) || !frame.MakeClears(&why)) return state.SkipWithError(why.c_str());
  frame.Draw(false, true);
  plat::gpu::Device* d3d = frame.device->GetD3DDevice();
  const u64 uploads = plat::test::VulkanUploadCount(d3d), readBack = plat::test::VulkanReadBackBytes(d3d);
  const u64 submissions = plat::test::VulkanSubmissionCount(d3d);
  for (auto _ : state) frame.Draw(false, true);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  const auto perFrame = [&](u64 n) { return static_cast<double>(n) / static_cast<double>(state.iterations()); };
  if (vulkan) {
    state.counters["uploads"] = perFrame(plat::test::VulkanUploadCount(d3d) - uploads);
    state.counters["read_back_kib"] = perFrame(plat::test::VulkanReadBackBytes(d3d) - readBack) / 1024;
    state.counters["submissions"] = perFrame(plat::test::VulkanSubmissionCount(d3d) - submissions);
  }
  const char* threads = std::getenv("LP_NUM_THREADS");
  state.SetLabel(vulkan ? std::string("Vulkan, LP_NUM_THREADS=") + (threads ? threads : "default") : "recording only");
}
BENCHMARK(BM_EngineFrameClears1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
