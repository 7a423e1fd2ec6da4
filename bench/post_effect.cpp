// Post effects: one technique of six default passes per second with the
// command words it records per pass, beside recording the same words by
// hand; and the upload of 64 dirty container records beside a plain copy of
// their bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "engine/gfx/buffer.h"
#include "engine/gfx/device.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect.h"
#include "engine/posteffect/post_effect_param_container.h"
#include "engine/posteffect/post_effect_shader.h"
#include "engine/posteffect/post_effect_system.h"
#include "engine/posteffect/post_effect_texture_creator.h"
#include "platform/gpu/testing.h"
#include "bench/gfx_pipeline.h"
#include "platform/platform.h"
#include "tools/fixtures/post_effect_file.h"

namespace {

using namespace orgl;
using talv::fixtures::PfxFile;

constexpr u32 kPasses = 6;
constexpr u32 kParams = 64;

// Six passes ping-ponging between two pooled targets, each reading the
// other and two float4 parameters; 64 exposed float4 parameters in all.
PfxFile SixPassFile() {
  PfxFile f;
  for (u32 i = 0; i < kParams; ++i)
    f.params.push_back({"p" + std::to_string(i), "", 25, 1, 1, talv::fixtures::PfxFloats({1, 2, 3, 4})});
  f.samplers = {{"texScene", "INPUT_SCENE", 0}, {"a", "", 3, 0}, {"b", "", 3, 0}};
  f.descriptions = {{1, 128, 72, 0.0f, 0.0f, {1, 0, 0}}};
  f.references = {{"s0", 1}, {"s0", 2}};
  talv::fixtures::PfxTechnique t{"main", kPasses, {}, {}};
  t.paramUse = {{0x3F, 0, 0}, {0x3F, 0, 0}};
  t.textureUse = {{0x2A, 0, 0}, {0x15, 0, 0}};
  f.techniques = {t};
  for (u32 p = 0; p < kPasses; ++p) {
    f.passes.push_back({0, 0, static_cast<u16>(p)});
    talv::fixtures::PfxFunctor fn;
    fn.name = "PostEffectFunctorDefault";
    fn.target = static_cast<u16>(1 + p % 2);
    fn.source = static_cast<u16>(2 - p % 2);
    f.functors.push_back(fn);
  }
  f.pixelShaders = {plat::dxbc::WriteShader(talv::fixtures::PostEffectPixelShader({{"p0"}, {"p1"}}, {"s0"}))};
  f.vertexShaders = {{0, 0, plat::dxbc::WriteShader(talv::fixtures::PostEffectVertexShader(0))}};
  return f;
}

struct Graphics : talv::bench::DrawPipeline {
  Graphics() : block(new u8[kSize]) {
    plat::Config config;
    config.backend = plat::Backend::Headless;
    plat::Init(config);
    system = CDX11System::Create(block.get(), kSize, nullptr);
    S_GRAPHICS_DEVICE_DESC desc;
    desc.window.presentationWindow = reinterpret_cast<plat::HWND>(&window);
    desc.window.settings.autoSubmitCount = ~0u >> 1;  // only the recording is measured
    device = CDX11GraphicsDevice::Create(&desc, nullptr);
    S_PRESENTATION_DESC present;
    present.width = 256;
    present.height = 144;
    device->Reset(present, nullptr);
    plat::test::SetDrawRecording(device->GetD3DDevice(), false, false);
    CreatePipeline(device);
    posteffects = CPostEffectSystem::GetInstance(nullptr, device);
    creator = CPostEffectTextureCreator::Create(nullptr, device, 16);
    scene = device->CreateTexture(256, 144, 1, 1, 0, 0);
    creator->SetTexture(scene, 0);
    posteffects->SetTextureCreator(creator);
    const std::vector<u8> bytes = talv::fixtures::WritePostEffectFile(SixPassFile());
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    effect = posteffects->CreatePostEffect(&stream, nullptr);
    container = effect ? effect->CreateParamContainer(0) : nullptr;
    if (!container) std::abort();
    targets[0] = effect->GetTextureList()->GetTexture(1);
    targets[1] = effect->GetTextureList()->GetTexture(2);
    location = ps->FindConstantLocation("v");
  }
  ~Graphics() {
    ReleaseResourceRef(container);
    ReleaseResourceRef(effect);
    ReleaseResourceRef(scene);
    ReleaseResourceRef(creator);
    posteffects->Release();
    ReleasePipeline();
    device->ReleaseFrameResources();
    ReleaseResourceRef(device);
    ReleaseResourceRef(system);
    plat::Shutdown();
  }

  static constexpr u64 kSize = 64u << 20;
  std::unique_ptr<u8[]> block;
  int window = 0;
  CDX11System* system = nullptr;
  CDX11GraphicsDevice* device = nullptr;
  CPostEffectSystem* posteffects = nullptr;
  CPostEffectTextureCreator* creator = nullptr;
  CDX11Texture* scene = nullptr;
  CPostEffect* effect = nullptr;
  CPostEffectParamContainer* container = nullptr;
  CDX11Texture* targets[2] = {};
  u32 location = 0;
};

Graphics& Get() {
  static Graphics graphics;
  return graphics;
}

void BM_SixPassTechnique(benchmark::State& state) {
  Graphics& g = Get();
  u64 words = 0;
  for (auto _ : state) {
    g.device->BeginFrame(0, 0, 1.0f, 0);
    const u32* from = g.device->GetWritePointer();
    g.effect->Run(g.scene, 0, g.container);
    words += static_cast<u64>(g.device->GetWritePointer() - from);
    g.device->EndRenderTarget(0);
    g.device->ResetList();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kPasses);
  state.counters["words/pass"] = static_cast<f64>(words) / static_cast<f64>(state.iterations() * kPasses);
}
BENCHMARK(BM_SixPassTechnique);

// What a pass records, recorded directly: target, state, shaders, the quad,
// three constants, a texture, the draw, the end and the unbind.
void BM_SixPassRawWords(benchmark::State& state) {
  Graphics& g = Get();
  u64 words = 0;
  const f32 v[4] = {1, 2, 3, 4};
  for (auto _ : state) {
    g.device->BeginFrame(0, 0, 1.0f, 0);
    const u32* from = g.device->GetWritePointer();
    g.device->SetDepthWrite(false);
    g.device->SetDepthTest(false);
    for (u32 p = 0; p < kPasses; ++p) {
      CDX11Surface* surface = g.targets[p % 2]->GetSurface(0);
      g.device->PushRenderTargets(&surface, nullptr, 1, true, 0, 0, 1.0f, 0);
      g.device->SetBlendFunction(0x554400);
      g.device->SetPixelShader(g.ps);
      g.device->SetVertexShader(g.vs);
      g.device->SetVertexDeclaration(g.declaration);
      g.device->SetVertexStream(0, g.stream, 32, 0);
      for (u32 c = 0; c < 4; ++c) g.device->SetShaderConstants(kStagePixel, g.location, v, sizeof v);
      g.device->SetTextureSampler(kStagePixel, 0, &g.targets[(p + 1) % 2]->m_binding);
      g.device->Draw(4, 0, 4);
      g.device->EndRenderTarget(1);
      g.device->SetTextureSampler(kStagePixel, 0, nullptr);
    }
    g.device->SetDepthTest(true);
    g.device->SetDepthWrite(true);
    words += static_cast<u64>(g.device->GetWritePointer() - from);
    g.device->EndRenderTarget(0);
    g.device->ResetList();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kPasses);
  state.counters["words/pass"] = static_cast<f64>(words) / static_cast<f64>(state.iterations() * kPasses);
}
BENCHMARK(BM_SixPassRawWords);

void BM_UploadDirtyRecords(benchmark::State& state) {
  Graphics& g = Get();
  CPostEffectShader* shader = g.effect->GetShader();
  for (auto _ : state) {
    for (u32 i = 0; i < kParams; ++i) g.container->GetParamRecord(i)->dirty = 1;
    shader->UploadParams(g.container);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kParams);
}
BENCHMARK(BM_UploadDirtyRecords);

void BM_UploadPlainCopy(benchmark::State& state) {
  Graphics& g = Get();
  CPostEffectShader* shader = g.effect->GetShader();
  for (auto _ : state) {
    for (u32 i = 0; i < kParams; ++i) {
      S_POST_EFFECT_RECORD* record = g.container->GetParamRecord(i);
      record->dirty = 1;
      std::memcpy(shader->GetParamValue(i, nullptr), record->Value(), 16);
      record->dirty = 0;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kParams);
}
BENCHMARK(BM_UploadPlainCopy);

}  // namespace
