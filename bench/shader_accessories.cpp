// CommitChanges of a shader decorated with rim lighting, three layers of
// fluctuating height fog and the clustered light list, beside the same
// shader undecorated. The scene timer moves once per batch of draws (a
// frame), so the fog phases are recomputed once a batch. Only the
// recording side runs: every batch is thrown away unexecuted.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/accessory_bench.h"
#include "bench/headless_device.h"
#include "engine/shader/cluster_accessories.h"
#include "engine/shader/fog_accessories.h"
#include "engine/shader/lighting_accessories.h"
#include "engine/shader/shader_state_manager.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shaders.h"

namespace {

using namespace orgl;
using plat::dxbc::ProgramType;

// One batch stands for a frame: 256 commits share one timer value.
constexpr u32 kDraws = 256;

using talv::bench::Described;

// Builds a shader with one vertex program, one pixel program and one pass. The programs declare
// the accessories' constants whatever list is passed in, so the decorated and the plain shader
// differ only in their accessories.
CShader* Make(CDX11GraphicsDevice* device, std::vector<talv::fixtures::ShaderFileAccessory> accessories) {
  talv::fixtures::ShaderFileSpec spec;
  spec.profiles = {0x41, 0x10041, 0, 0, 0, 0};
  spec.shaders[0] = {talv::fixtures::ShaderWithConstants(ProgramType::Vertex, {"cRim"})};
  spec.shaders[1] = {talv::fixtures::ShaderWithConstants(
      ProgramType::Pixel, {"cRim", "cHFog", "hFogParam", "hFogFlucPrms", "nClstPtch", "vClstZPrm", "vFadeDist"})};
  spec.textureLists = {{0, {{32, 0, 2, 0, "texLights"}}}};
  talv::fixtures::ShaderFilePass pass;
  pass.shaders[0] = pass.shaders[1] = 0;
  spec.passes = {pass};
  spec.accessories = std::move(accessories);
  return talv::bench::BegunShader(device, spec);
}

struct State : talv::bench::HeadlessDevice {
  // The three creators are registered before Make loads a file that names their accessories, and
  // the manager exists before either shader is built.
  State() : HeadlessDevice(64u << 20, 64, 32, talv::bench::AutoSubmitSettings(~0u >> 1)) {
    CRimLightingAccessoryCreator::Register();
    CHeightFogAccessoryCreator::Register();
    CClusterLightListAccessoryCreator::Register();
    manager = CShaderStateManager::GetInstance(device, nullptr);
    if (!device->BeginFrame(0, 0, 1.0f, 0)) std::abort();
    device->SetViewport({1920, 1080, 0, 0, 0.0f, 1.0f});
    const f32 colour[4] = {0.5f, 0.5f, 0.6f, 1};
    // These setters are static, so the fog values belong to the class and can be set before any
    // fog accessory exists. The layer argument gives 0, 10 and 20; the term argument gives about
    // 0.1, 0.2, 0.3 and 0.4 in every layer.
    for (u32 layer = 0; layer < 3; ++layer) {
      CHeightFogAccessory::SetLayer(layer, colour, 10.0f * f32(layer), 100.0f, 1, 0, 50);
      for (u32 term = 0; term < 4; ++term)
        CHeightFogAccessory::SetFluctuation(layer, term, 1, 2, 0.1f * f32(term + 1), 3, 0.2f);
    }
    // LayerNum is 3 to match the three layers filled above. The cluster list takes three different
    // slots, 1 to 3, for its indices, positions and attributes.
    decorated = Make(device, {Described("Rim", {{"Target", 1}}), Described("HeightFog", {{"LayerNum", 3}, {"Fluctuation", 1}}),
                              Described("ClusterLightList", {{"IndicesSlot", 1}, {"PositionsSlot", 2},
                                                             {"AttributesSlot", 3}, {"ClusterSize", 64},
                                                             {"ClusterZNum", 16}, {"FadeOut", 1}})});
    plain = Make(device, {});
  }
  // Commit never begins or ends a pass, so the pass is ended here, then the shader, and only then
  // is it released. The manager goes after both shaders.
  ~State() {
    for (CShader* s : {decorated, plain}) {
      s->EndPass();
      s->End();
      ReleaseOwnedResource(s);
    }
    ReleaseResourceRef(manager);
  }

  CShaderStateManager* manager = nullptr;
  CShader* decorated = nullptr;
  CShader* plain = nullptr;
};

State& Get() {
  static State state;
  return state;
}

// Runs the same loop for either shader. The timer is written once per batch outside the draw loop,
// so both variants pay equally for it and the difference between them comes from the accessories.
// Time starts at 0 in every run and moves by a sixtieth, reaching about 1 after 60 batches.
void Commit(benchmark::State& state, CShader* shader) {
  State& s = Get();
  f32 timer[4] = {0, 0, 3600, 0};
  for (auto _ : state) {
    timer[0] += 1.0f / 60.0f;
    s.manager->GetTable(eST_SCENE)->SetShaderConstantVector(eSS_TIMER, timer);
    for (u32 i = 0; i < kDraws; ++i) shader->CommitChanges();
    s.device->ResetList();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}

// Get() is evaluated as an argument, so the shared state is built before Commit enters its timed
// loop.
void BM_CommitDecorated(benchmark::State& state) { Commit(state, Get().decorated); }
void BM_CommitUndecorated(benchmark::State& state) { Commit(state, Get().plain); }
BENCHMARK(BM_CommitDecorated);
BENCHMARK(BM_CommitUndecorated);

}  // namespace
