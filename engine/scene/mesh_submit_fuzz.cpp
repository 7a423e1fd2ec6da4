// Model files come from the archives: a model that loads is resolved in a
// scene whose every slot holds a physically based shader, and every mesh is
// submitted in both modes, plain and bound; nothing may read outside the
// model's tables, and everything returns to the heap.
#include <cstring>
#include <vector>

#include "engine/gfx/device.h"
#include "engine/scene/mesh_submit.h"
#include "engine/scene/model_data.h"
#include "engine/scene/model_fuzz_support.h"
#include "engine/scene/scene.h"
#include "engine/shader/pb_shader.h"
#include "engine/shader/shader_state_manager.h"
#include "tools/fixtures/model_file.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shaders.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"

namespace {

// Every name the scene misses gets a slot of its hash.
void NameEverySlot(u32 hash, u32 /*kind*/, void* user) {
  // Which slot a name lands in does not matter, even when two names share a remainder, because
  // World puts the same shader in each slot.
  static_cast<orgl::CScene*>(user)->SetResourceNameHash(hash % orgl::CScene::kSlots, hash);
}

struct S_SUBMIT_WORLD {
  orgl::CDX11GraphicsDevice* device;
  orgl::CShader* shader;
  orgl::CScene* scene;
};

// Built once, on the first call, and kept for the process, so each input reuses the same device,
// shader and scene.
S_SUBMIT_WORLD& World() {
  static S_SUBMIT_WORLD world = [] {
    orgl::CDX11GraphicsDevice* d = talv::FuzzRecordingDevice();
    orgl::CShaderStateManager::GetInstance(d, nullptr);
    talv::fixtures::ShaderFileSpec spec;
    spec.passCount = 1;
    spec.profiles = {0x41, 0x10041, 0, 0, 0, 0};
    spec.stateCounts[orgl::CShader::eSB_SOURCES] = 1;
    spec.shaders[0] = {talv::fixtures::ShaderWithConstants(plat::dxbc::ProgramType::Vertex, {})};
    spec.shaders[1] = {talv::fixtures::ShaderWithConstants(plat::dxbc::ProgramType::Pixel, {"vAmbParam"})};
    spec.textureLists = {{0, {{27, 0, 2, 0, "texAmbSpc"}}}};
    talv::fixtures::ShaderFilePass pass;
    // Indexes count within each stage's own list; both lists hold one program, hence 0 twice.
    pass.shaders[0] = 0;
    pass.shaders[1] = 0;
    spec.passes = {pass};
    const std::vector<u8> bytes = talv::fixtures::WriteShaderFile(spec);
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    orgl::CShaderFile* file = orgl::CShaderFile::Load(&stream, nullptr, nullptr);
    orgl::CShader* shader = orgl::CreateShader<orgl::CPhysicallyBasedStandardShader>(d, file, 0, nullptr, nullptr, true);
    orgl::CScene* scene = orgl::CScene::Create(d, nullptr);
    // Without both, no submission could be tested, so a broken setup stops at once.
    if (!shader || !scene) __builtin_trap();
    for (u32 slot = 0; slot < orgl::CScene::kSlots; ++slot) scene->SetResource(slot, shader);
    scene->SetMissingNameHook(NameEverySlot, scene);
    return S_SUBMIT_WORLD{d, shader, scene};
  }();
  return world;
}

void SubmitAll(S_SUBMIT_WORLD& w, orgl::CModelData* model) {
  (void)w.scene->ResolveModelParameterSlots(model, true);
  orgl::S_MODEL_OBJECT object;
  object.modelData = model;
  // One matrix more than the bone count, with the object's pointer set one past the first, keeps
  // index -1 inside the array: 3 bones give 4 matrices, reachable as -1 to 2.
  std::vector<orgl::S_FLOAT_MATRIX44> bones(orgl::GetLocalBoneCount(object) + 1);
  for (orgl::S_FLOAT_MATRIX44& m : bones)
    for (u32 i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  object.boneMatrices = bones.data() + 1;
  orgl::S_DRAW_INSTANCE instance{};
  // Both counts are above zero so that neither mode is turned away by Submit's count test.
  instance.modes[0] = {1, 0};
  instance.modes[1] = {2, 0};
  const orgl::S_MODEL_MESH_GROUPS* groups = model->GetMeshGroups();
  if (!groups || !w.shader->Begin()) return;
  if (w.shader->BeginPass(0)) {
    for (u32 mode = 0; mode < 2; ++mode) {
      // A fresh draw state per mode makes each mode apply its state anew instead of skipping what
      // the other set.
      orgl::S_MESH_DRAW draw;
      draw.model = &object;
      draw.instance = &instance;
      draw.mode = mode;
      for (u32 g = 0; g < groups->count; ++g) {
        const orgl::S_MODEL_MESH_GROUP* group = groups->groups[g];
        for (u32 m = 0; m < group->MeshCount(); ++m) {
          draw.mesh = group->Meshes()[m];
          orgl::SubmitMeshAlphaRef(&draw, w.device, w.shader);
          // Shares the draw state with the call before, so a mesh with a single submesh meets its
          // remembered palette, material and texture set here.
          orgl::SubmitBoundMesh(&draw, w.device, w.shader);
        }
      }
    }
    w.shader->EndPass();
  }
  // Reached only when Begin succeeded, just as EndPass is only when BeginPass did.
  w.shader->End();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  S_SUBMIT_WORLD& w = World();
  orgl::IMemoryAllocator* heap = w.device->GetAllocator();
  // Read after World has been built, so its lasting allocations are not taken for a leak.
  const u64 used = heap->GetUsedSize();
  talv::testing::CCappedModelCallback callback;
  orgl::CByteArrayInputStream stream;
  stream.Open(data ? data : reinterpret_cast<const u8*>(""), 0, size);
  if (orgl::CModelData* model = orgl::CModelData::Load(&stream, w.device, nullptr, &callback)) {
    SubmitAll(w, model);
    // Clears the commands recorded for this input before its model is released and the heap
    // compared.
    w.device->ResetList();
    orgl::ReleaseResourceRef(model);
  }
  // Checked for inputs that fail to load as well: a rejected model must give back all it took.
  if (heap->GetUsedSize() != used) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using namespace talv::fixtures;
  std::vector<std::vector<u8>> seeds;
  McFile mesh = talv::testing::FuzzSeedMesh();
  McComputeFileInfo(mesh);
  seeds.push_back(WriteModelFile(mesh));
  McMeshSpec bound;
  // Binding 0 is below kBindingVertexNodes, so SubmitBoundMesh looks up node set 0 in the model's
  // own tables.
  bound.binding = 0;
  bound.records = true;
  bound.meshKind = 1;
  McFile boundFile = McMeshModel(bound);
  McComputeFileInfo(boundFile);
  seeds.push_back(WriteModelFile(boundFile));
  McFile sample = McSampleModel();
  McComputeFileInfo(sample);
  seeds.push_back(WriteModelFile(sample));
  return seeds;
}
