// The mesh submitter per submesh: a 16-submesh mesh through SubmitMesh with
// one material for all submeshes and with two materials alternating, beside
// recording only the draw words of the same submeshes. Only the recording
// side runs: every batch is thrown away unexecuted.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/headless_device.h"
#include "engine/gfx/shader.h"
#include "engine/scene/mesh_submit.h"
#include "engine/scene/model_data.h"
#include "engine/shader/pb_shader.h"
#include "engine/shader/shader_state_manager.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shaders.h"

namespace {

using namespace orgl;
using plat::dxbc::ProgramType;

constexpr u32 kSubmeshes = 16;

// Builds a model file in memory, sets the material of each submesh and loads it through the normal
// loader. The caller owns the returned reference; State's constructor aborts when it is null.
CModelData* LoadModel(CDX11GraphicsDevice* device, bool alternate) {
  talv::fixtures::McMeshSpec spec;
  spec.submeshes = kSubmeshes;
  spec.materialSeed = 0x20;
  talv::fixtures::McFile file = talv::fixtures::McMeshModel(spec);
  // Writes the material index into each submesh record at offset 12: 0, 1, 0, 1 and so on when
  // alternating, otherwise 0 throughout.
  for (talv::fixtures::McChunk& chunk : file.chunks)
    if (chunk.magic == "GM1G")
      for (u32 i = 0; i < kSubmeshes; ++i)
        talv::fixtures::McSet32(chunk.sections[7].records[i], 12, alternate ? i % 2 : 0);
  // Has to follow the patching and precede the write, so that the file information describes the
  // chunks as they are finally stored.
  talv::fixtures::McComputeFileInfo(file);
  const std::vector<u8> bytes = talv::fixtures::WriteModelFile(file);
  CByteArrayInputStream stream;
  stream.Open(bytes.data(), 0, bytes.size());
  return CModelData::Load(&stream, device, nullptr);
}

// Keeps one shader pass open for its whole life, so the timed loops pay for submitting and not for
// Begin or BeginPass. The device belongs to the base class, so it exists before this constructor
// body and outlasts the destructor body.
struct State : talv::bench::HeadlessDevice {
  State() : HeadlessDevice(64u << 20, 64, 32, talv::bench::AutoSubmitSettings(~0u >> 1)) {
    manager = CShaderStateManager::GetInstance(device, nullptr);
    talv::fixtures::ShaderFileSpec spec;
    spec.profiles = {0x41, 0x10041, 0, 0, 0, 0};
    spec.stateCounts[CShader::eSB_SOURCES] = 1;
    spec.shaders[0] = {talv::fixtures::ShaderWithConstants(ProgramType::Vertex, {})};
    spec.shaders[1] = {talv::fixtures::ShaderWithConstants(ProgramType::Pixel, {"vAmbParam"})};
    spec.textureLists = {{0, {}}};
    talv::fixtures::ShaderFilePass pass;
    // Indices into the vertex and pixel lists above; each list holds one shader, so 0 is the only
    // valid value.
    pass.shaders[0] = pass.shaders[1] = 0;
    spec.passes = {pass};
    const std::vector<u8> bytes = talv::fixtures::WriteShaderFile(spec);
    CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    shader = CreateShader<CPhysicallyBasedStandardShader>(device, CShaderFile::Load(&stream, nullptr, nullptr), 0,
                                                         nullptr, nullptr, true);
    shared = LoadModel(device, false);
    alternating = LoadModel(device, true);
    // The order matters: the pointers are tested before the shader is used, and the pass can begin
    // only after Begin has succeeded.
    if (!shader || !shared || !alternating || !shader->Begin() || !shader->BeginPass(0)) std::abort();
  }
  // Undoes the constructor from the inside out: the pass, the shader, the models, and last the
  // manager that was obtained first.
  ~State() {
    shader->EndPass();
    shader->End();
    ReleaseOwnedResource(shader);
    ReleaseResourceRef(shared);
    ReleaseResourceRef(alternating);
    ReleaseResourceRef(manager);
  }

  CShaderStateManager* manager = nullptr;
  CShader* shader = nullptr;
  CModelData* shared = nullptr;
  CModelData* alternating = nullptr;
};

State& Get() {
  static State state;
  return state;
}

// Times SubmitMesh on the first mesh of the model's first group. The item count takes that mesh to
// hold all 16 submeshes, so items per second are submeshes per second.
void Submit(benchmark::State& state, CModelData* model) {
  State& s = Get();
  S_MODEL_OBJECT object;
  object.modelData = model;
  const S_DRAW_INSTANCE instance{};
  for (auto _ : state) {
    // Made afresh in each iteration, so nothing SubmitMesh might store in it carries over to the
    // next.
    S_MESH_DRAW draw;
    draw.model = &object;
    draw.instance = &instance;
    draw.mesh = model->GetMeshGroups()->groups[0]->Meshes()[0];
    SubmitMesh(&draw, s.device, s.shader);
    // Drops the recorded words; without it the list would grow with every iteration. Its cost is
    // part of the measured time.
    s.device->ResetList();
  }
  state.SetItemsProcessed(i64(state.iterations()) * kSubmeshes);
}

void BM_SubmitMeshOneMaterial(benchmark::State& state) { Submit(state, Get().shared); }
BENCHMARK(BM_SubmitMeshOneMaterial);

// With materials 0 and 1 in turn, the 16 submeshes give 15 material changes within one mesh,
// against none in the shared case.
void BM_SubmitMeshAlternatingMaterials(benchmark::State& state) { Submit(state, Get().alternating); }
BENCHMARK(BM_SubmitMeshAlternatingMaterials);

// The declaration, index stream, vertex stream and draw of each submesh.
void BM_SubmitMeshDrawWordsOnly(benchmark::State& state) {
  // Uses the shared model, though the material plays no part here because no material is looked up
  // or bound.
  State& s = Get();
  const CModelData& model = *s.shared;
  for (auto _ : state) {
    for (const S_MODEL_SUBMESH* submesh : model.GetSubmeshes()) {
      const S_MODEL_VERTEX_LAYOUT* layout = model.GetVertexLayouts().items[submesh->vertexLayout];
      // Takes only the first vertex buffer and the first range, which covers a submesh only while
      // the fixture gives it one of each.
      const S_MODEL_VERTEX_BUFFER& buffer = model.GetVertexBuffers().items[layout->Buffers()[0]];
      const S_MODEL_DRAW_RANGE& range = submesh->Ranges()[0];
      s.device->SetVertexDeclaration(layout->declaration);
      s.device->SetIndexStream(model.GetIndexBuffers().items[submesh->indexBuffer].stream);
      s.device->SetVertexStream(0, buffer.stream, buffer.stride, buffer.offset);
      s.device->DrawIndexed(range.primitiveType, range.startIndex, range.indexCount);
    }
    s.device->ResetList();
  }
  state.SetItemsProcessed(i64(state.iterations()) * kSubmeshes);
}
BENCHMARK(BM_SubmitMeshDrawWordsOnly);

}  // namespace
