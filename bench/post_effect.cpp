// Post effects: one technique of six default passes, a star of four lines
// (12 passes) and a multi-level filter (20 passes and the compose) per
// second with the command words each records per pass, beside recording a
// pass's words by hand; the upload of 64 dirty container records beside a
// plain copy of their bytes; the depth-of-field weight row of 256 texels
// beside a plain loop of the same formula.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/gfx/buffer.h"
#include "engine/gfx/device.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/texture.h"
#include "engine/posteffect/post_effect.h"
#include "engine/posteffect/post_effect_dof.h"
#include "engine/posteffect/post_effect_param_container.h"
#include "engine/posteffect/post_effect_shader.h"
#include "engine/posteffect/post_effect_system.h"
#include "engine/posteffect/post_effect_texture_creator.h"
#include "platform/gpu/testing.h"
#include "bench/gfx_pipeline.h"
#include "bench/headless_device.h"
#include "tools/fixtures/post_effect_file.h"

namespace {

using namespace orgl;
using talv::fixtures::PfxFile;

// Measures what a post effect records per pass, what uploading its parameters costs and how fast
// the depth-of-field weight row fills, with a plain counterpart for each. Effect files are built
// in memory, serialised and loaded once into a static Graphics that all benchmarks but the two
// weight ones share. The technique and raw-pass benchmarks follow one frame: begin, note the write
// pointer, record, subtract the pointers, end, reset the list. Sharing ties the pieces together:
// the raw passes draw into the six-pass effect's own textures, and the upload benchmarks use that
// effect's container and shader.
constexpr u32 kPasses = 6;
// Serves as the file's parameter count, the record loop bound and the items per iteration; the
// upload loops index the container by it, so the file must expose that many.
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
  // Bit p stands for pass p. 0x2A is 101010 in binary, so passes 1, 3 and 5 take the first
  // reference, sampler 1; 0x15 gives passes 0, 2 and 4 the second, sampler 2. The masks must agree
  // with the functors' sources below.
  t.textureUse = {{0x2A, 0, 0}, {0x15, 0, 0}};
  f.techniques = {t};
  for (u32 p = 0; p < kPasses; ++p) {
    f.passes.push_back({0, 0, static_cast<u16>(p)});
    talv::fixtures::PfxFunctor fn;
    fn.name = "PostEffectFunctorDefault";
    // Pass 0 writes sampler 1 and reads 2, pass 1 writes 2 and reads 1, and so on, so no pass
    // reads its own target.
    fn.target = static_cast<u16>(1 + p % 2);
    fn.source = static_cast<u16>(2 - p % 2);
    f.functors.push_back(fn);
  }
  f.pixelShaders = {plat::dxbc::WriteShader(talv::fixtures::PostEffectPixelShader({{"p0"}, {"p1"}}, {"s0"}))};
  f.vertexShaders = {{0, 0, plat::dxbc::WriteShader(talv::fixtures::PostEffectVertexShader(0))}};
  return f;
}

// A star of four lines over a 128 x 72 source into a 64 x 36 target.
PfxFile StarFile() {
  PfxFile f;
  f.params = {{"g_vStarWeight", "", 25, 8, 0, std::vector<u8>(128, 0)},
              {"g_fStarMergeWeight", "", 21, 1, 0, talv::fixtures::PfxFloats({1})}};
  f.samplers = {{"texScene", "INPUT_SCENE", 0}, {"src", "", 3, 0}, {"rt", "", 3, 1}};
  f.descriptions = {{1, 128, 72, 0.0f, 0.0f, {1, 0, 0}}, {1, 64, 36, 0.0f, 0.0f, {1, 0, 0}}};
  f.references = {{"s0", 1}};
  f.techniques = {{"star", 1, {{1, 0, 0}, {1, 0, 0}}, {{1, 0, 0}}}};
  // The file holds a single pass; the functor expands it at run time, so the benchmark has to be
  // told the count of 12.
  f.passes = {{0, 0, 0}};
  talv::fixtures::PfxFunctor fn;
  fn.name = "PostEffectFunctorRenderStar";
  fn.args = {4, 1, 0, 0};
  fn.target = 2;
  fn.clear = 1;
  f.functors = {fn};
  f.pixelShaders = {
      plat::dxbc::WriteShader(talv::fixtures::PostEffectPixelShader({{"g_fStarMergeWeight", 1, 1}}, {"s0"}))};
  f.vertexShaders = {{0, 2, plat::dxbc::WriteShader(talv::fixtures::PostEffectVertexShader(4))}};
  return f;
}

// Only the recording is measured: nothing is submitted.
S_CONTEXT_SETTINGS RecordOnly() {
  S_CONTEXT_SETTINGS settings;
  settings.autoSubmitCount = ~0u >> 1;
  return settings;
}

// HeadlessDevice is the first base, so the device exists before the body runs and outlives
// everything that ~Graphics releases.
struct Graphics : talv::bench::HeadlessDevice, talv::bench::DrawPipeline {
  Graphics() : HeadlessDevice(64u << 20, 256, 144, RecordOnly()) {
    plat::test::SetDrawRecording(device->GetD3DDevice(), false, false);
    CreatePipeline(device);
    posteffects = CPostEffectSystem::GetInstance(nullptr, device);
    creator = CPostEffectTextureCreator::Create(nullptr, device, 16);
    scene = device->CreateTexture(256, 144, 1, 1, 0, 0);
    creator->SetTexture(scene, 0);
    posteffects->SetTextureCreator(creator);
    effect = Load(SixPassFile());
    star = Load(StarFile());
    mgf = Load(talv::fixtures::PfxMultiLevelFilterFile(1));
    container = effect ? effect->CreateParamContainer(0) : nullptr;
    starContainer = star ? star->CreateParamContainer(0) : nullptr;
    // A container exists only if its effect loaded, so testing the two containers covers both
    // effects; the filter runs without a container and is tested itself.
    if (!container || !starContainer || !mgf) std::abort();
    // Entries 1 and 2 are the pooled samplers of SixPassFile. The pointers are borrowed: the
    // destructor releases the effect, not these.
    targets[0] = effect->GetTextureList()->GetTexture(1);
    targets[1] = effect->GetTextureList()->GetTexture(2);
    location = ps->FindConstantLocation("v");
  }
  // The stream reads out of a local vector and both die on return, so the effect must not keep
  // pointers into either. A failed load shows up as null, which the constructor turns into an
  // abort.
  CPostEffect* Load(const PfxFile& file) {
    const std::vector<u8> bytes = talv::fixtures::WritePostEffectFile(file);
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    return posteffects->CreatePostEffect(&stream, nullptr);
  }
  // Containers go before their effects, effects before the scene and the creator, and the system
  // after all of them.
  ~Graphics() {
    ReleaseResourceRef(starContainer);
    ReleaseResourceRef(container);
    ReleaseResourceRef(mgf);
    ReleaseResourceRef(star);
    ReleaseResourceRef(effect);
    ReleaseResourceRef(scene);
    ReleaseResourceRef(creator);
    posteffects->Release();
    ReleasePipeline();
  }

  CPostEffectSystem* posteffects = nullptr;
  CPostEffectTextureCreator* creator = nullptr;
  CDX11Texture* scene = nullptr;
  CPostEffect* effect = nullptr;
  CPostEffectParamContainer* container = nullptr;
  CPostEffect* star = nullptr;
  CPostEffectParamContainer* starContainer = nullptr;
  CPostEffect* mgf = nullptr;
  CDX11Texture* targets[2] = {};
  u32 location = 0;
};

Graphics& Get() {
  // Built on the first call, which the benchmarks make before their timed loops, so loading is not
  // measured.
  static Graphics graphics;
  return graphics;
}

// Runs a technique once a frame: ns and words per pass.
void RunTechnique(benchmark::State& state, CPostEffect* effect, CPostEffectParamContainer* container, u32 passes) {
  Graphics& g = Get();
  u64 words = 0;
  for (auto _ : state) {
    g.device->BeginFrame(0, 0, 1.0f, 0);
    // Taken after BeginFrame and compared before EndRenderTarget, so the word count leaves out the
    // frame's own begin and end, while the measured time includes them.
    const u32* from = g.device->GetWritePointer();
    effect->Run(g.scene, 0, container);
    words += static_cast<u64>(g.device->GetWritePointer() - from);
    g.device->EndRenderTarget(0);
    // Nothing is submitted, so without the reset the words of all iterations would pile up in the
    // list.
    g.device->ResetList();
  }
  // The pass count is a plain divisor supplied by the caller and is not read from the effect. It
  // must match what the effect records, or both the time and the words per pass are off.
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * passes);
  state.counters["words/pass"] = static_cast<f64>(words) / static_cast<f64>(state.iterations() * passes);
}

void BM_SixPassTechnique(benchmark::State& state) { RunTechnique(state, Get().effect, Get().container, kPasses); }
BENCHMARK(BM_SixPassTechnique);
void BM_StarOfFourLines(benchmark::State& state) { RunTechnique(state, Get().star, Get().starContainer, 12); }
BENCHMARK(BM_StarOfFourLines);
void BM_MultiLevelFilter(benchmark::State& state) { RunTechnique(state, Get().mgf, nullptr, 20); }
BENCHMARK(BM_MultiLevelFilter);

// What a pass records, recorded directly: target, state, shaders, the quad,
// three constants, a texture, the draw, the end and the unbind.
void BM_RawPassWords(benchmark::State& state) {
  Graphics& g = Get();
  const u32 passes = static_cast<u32>(state.range(0));
  u64 words = 0;
  const f32 v[4] = {1, 2, 3, 4};
  for (auto _ : state) {
    g.device->BeginFrame(0, 0, 1.0f, 0);
    const u32* from = g.device->GetWritePointer();
    // Depth state is switched once around all passes, so these calls are spread over the pass
    // count and weigh less per pass at 20 than at 6.
    g.device->SetDepthWrite(false);
    g.device->SetDepthTest(false);
    for (u32 p = 0; p < passes; ++p) {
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
      // The next pass draws into the texture this one has just read: pass 0 samples targets[1] and
      // pass 1 renders to it. Unbinding first keeps it from being input and target at once.
      g.device->SetTextureSampler(kStagePixel, 0, nullptr);
    }
    g.device->SetDepthTest(true);
    g.device->SetDepthWrite(true);
    words += static_cast<u64>(g.device->GetWritePointer() - from);
    g.device->EndRenderTarget(0);
    g.device->ResetList();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * passes);
  state.counters["words/pass"] = static_cast<f64>(words) / static_cast<f64>(state.iterations() * passes);
}
// The arguments are the pass counts of the six-pass, star and filter benchmarks, so each has a raw
// row to compare with.
BENCHMARK(BM_RawPassWords)->ArgName("passes")->Arg(6)->Arg(12)->Arg(20);

void BM_UploadDirtyRecords(benchmark::State& state) {
  Graphics& g = Get();
  CPostEffectShader* shader = g.effect->GetShader();
  for (auto _ : state) {
    // Marked again in every iteration, since the flags are what makes the records due for upload.
    // The plain copy sets them inside its timed loop too, so both carry that cost.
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
      // Assumes that record i and shader parameter i are the same parameter, which rests on the
      // file exposing all its parameters in order. One float4 is 16 bytes.
      std::memcpy(shader->GetParamValue(i, nullptr), record->Value(), 16);
      record->dirty = 0;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kParams);
}
BENCHMARK(BM_UploadPlainCopy);

constexpr u32 kWeightTexels = 256;
const S_DOF_WEIGHT_PARAMS kCamera = {10.0f, 1.0f, 0.05f, 1.0f, 1000.0f, 1080.0f, 0.0f, 1.0f};

void BM_DofWeightRow(benchmark::State& state) {
  u8 row[kWeightTexels * 4];
  for (auto _ : state) {
    FillDofWeights(row, kWeightTexels, 4, kCamera);
    benchmark::DoNotOptimize(row);
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kWeightTexels);
}
BENCHMARK(BM_DofWeightRow);

// The formula written out per texel, nothing hoisted.
void BM_DofWeightPlainLoop(benchmark::State& state) {
  u8 row[kWeightTexels * 4];
  const S_DOF_WEIGHT_PARAMS& p = kCamera;
  for (auto _ : state) {
    for (u32 i = 0; i < kWeightTexels; ++i) {
      // Dividing by 255 rather than 256 makes the first texel exactly 0 and the last exactly 1.
      const f32 t = static_cast<f32>(i) / static_cast<f32>(kWeightTexels - 1);
      const f32 n = p.nearClip, f = p.farClip, zmin = p.minDepth, zmax = p.maxDepth;
      // Turns a depth value back into a view distance. With a depth range of 0 to 1, t = 0 gives 1
      // / (1 / n) = n, and t = 1 gives 1 / (1 / n + (n - f) / (f * n)) = f, plus the small bias.
      const f32 z =
          1.0f / ((1.0f + (f - n) * zmin / ((zmax - zmin) * f)) / n + t * (n - f) / (f * n * (zmax - zmin))) + 0.00001f;
      const f32 c = std::fabs(1.0f - p.focus / z) * (p.height * p.aperture) / (p.focus * 2.0f * std::tan(p.fov * 0.5f));
      // At the focus distance c is 0 and the quotient is 100000, clamped to 1; the added term
      // avoids dividing by zero there. The weight drops below 1 once c reaches about 1.
      const f32 w = std::fmin(std::fmax(1.0f / (c + 0.00001f), 0.0f), 1.0f);
      const f32 s = z > p.focus ? 1.0f : -1.0f;
      // Folds weight and side into one byte around the middle. In focus, w = 1 gives 127.5, stored
      // as 127; w = 0.5 gives 191 behind the focus and 63 in front of it.
      const f32 v = std::fmin(std::fmax(((1.0f - w) * 0.5f * s + 0.5f) * 255.0f, 0.0f), 255.0f);
      std::memset(row + 4 * i, static_cast<u8>(v), 4);
    }
    benchmark::DoNotOptimize(row);
  }
  state.SetItemsProcessed(static_cast<i64>(state.iterations()) * kWeightTexels);
}
BENCHMARK(BM_DofWeightPlainLoop);

}  // namespace
