// One commit of a billboard accessory (types 1, 10 and 11) and of the
// general texture-animation accessory, each with its parameters read by
// the pass; and a frame of 2,000 type-1 billboards, which must stay within
// 1 ms. Only the accessory's own work runs: nothing is recorded.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/accessory_bench.h"
#include "bench/headless_device.h"
#include "engine/core/maths.h"
#include "engine/shader/billboard_accessories.h"
#include "engine/shader/scene_environment.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/texanim_accessories.h"
#include "tools/fixtures/shader_file.h"
#include "tools/fixtures/shaders.h"

namespace {

using namespace orgl;
using plat::dxbc::ProgramType;

// At the 1 ms limit this leaves 500 ns for one Turn and Commit together.
constexpr u32 kBillboardsPerFrame = 2000;

using talv::bench::Described;

// The accessory is looked up in the shader, so it is used only while the shader lives, and the
// shader alone is released.
struct S_SUBJECT {
  CShader* shader;
  CShaderAccessory* accessory;
};

// Builds a one-pass shader file in memory with a single accessory of the given name and options,
// begins the shader and finds the accessory by that same name.
S_SUBJECT Make(CDX11GraphicsDevice* device, const char* name, std::vector<std::pair<const char*, u32>> options) {
  talv::fixtures::ShaderFileSpec spec;
  spec.profiles = {0x41, 0x10041, 0, 0, 0, 0};
  spec.shaders[0] = {talv::fixtures::ShaderWithConstants(ProgramType::Vertex, {})};
  spec.shaders[1] = {talv::fixtures::ShaderWithConstants(ProgramType::Pixel, {"vColour"})};
  spec.textureLists = {{0, {{3, 0, 1, 2, "texNormal"}, {19, 0, 2, 3, "texEmissive"}}}};
  talv::fixtures::ShaderFilePass pass;
  // Both stages use entry 0 of their own shader list, the single one given above.
  pass.shaders[0] = pass.shaders[1] = 0;
  spec.passes = {pass};
  spec.accessories = {Described(name, options)};
  CShader* shader = talv::bench::BegunShader(device, spec);
  // Every parameter read by the pass.
  shader->m_ownTable->m_active = ~u64{0};
  return {shader, shader->FindAccessory(name)};
}

struct State : talv::bench::HeadlessDevice {
  State() : HeadlessDevice(64u << 20, 64, 32, talv::bench::AutoSubmitSettings(~0u >> 1)) {
    // The creators are registered before the first Make, whose shader files name these
    // accessories.
    CBillboardAccessoryCreator::Register();
    CGeneralTextureAnimationAccessoryCreator::Register();
    manager = CShaderStateManager::GetInstance(device, nullptr);
    if (!manager) std::abort();
    S_CAMERA& camera = manager->m_defaultCamera;
    camera.eye = {3, 4, 10, 1};
    camera.target = {0, 1, 0, 1};
    // The direction is eye minus target, (3 - 0, 4 - 1, 10 - 0), so it points from the target back
    // to the eye.
    const S_FLOAT_VECTOR4 direction = {3, 3, 10, 0}, up = {0, 1, 0, 0};
    MatrixViewFromDirection(&camera.view, &camera.eye, &direction, &up);
    // No projection is applied. The matrix is just an input to the commits, as nothing is drawn
    // with it.
    camera.viewProjection = camera.view;
    camera.roll = 0.1f;
    billboard = Make(device, "Billboard", {{"Type", 1}, {"Switch", 1}, {"S3D", 0}});
    sprite = Make(device, "Billboard", {{"Type", 10}, {"S3D", 0}});
    rolled = Make(device, "Billboard", {{"Type", 11}, {"S3D", 0}});
    animation = Make(device, "TexAnimationAll", {});
    const f32 scroll[4] = {0.1f, 0.2f, 0, 0}, flipbook[4] = {4, 2, 0.25f, 0};
    // Thirteen pairs fill slots 0 to 25, with the scroll vector in the even slots and the flipbook
    // vector in the odd ones.
    for (u32 i = 0; i < 26; i += 2) {
      animation.shader->m_ownTable->SetShaderConstantVector(i, scroll);
      animation.shader->m_ownTable->SetShaderConstantVector(i + 1, flipbook);
    }
    // Marks four consecutive scene parameters, starting at eSS_TRS01, as active and leaves the
    // other bits as they were.
    manager->GetTable(eST_SCENE)->m_active |= u64{15} << eSS_TRS01;
  }
  // Each shader's pass is closed and the shader ended before it is released. The manager goes
  // after all four, and the device in the base class outlives this body.
  ~State() {
    for (S_SUBJECT s : {billboard, sprite, rolled, animation}) {
      s.shader->EndPass();
      s.shader->End();
      ReleaseOwnedResource(s.shader);
    }
    ReleaseResourceRef(manager);
  }
  // The object turns a little every draw.
  void Turn(f32 angle) {
    // The matrix is changed in place in the transform table's storage, so the next Commit sees it
    // without a setter call.
    S_FLOAT_MATRIX44& world =
        *static_cast<S_FLOAT_MATRIX44*>(manager->GetTable(eST_TRANSFORM)->Slot(eTS_L2W).value.storage);
    Mat44RotateY(&world, &kIdentityMatrix, angle);
    // Set after the rotation, which rebuilds the matrix from identity; row 3 holds the
    // translation, so the object also slides along x.
    world.m[3][0] = angle;
  }

  CShaderStateManager* manager = nullptr;
  S_SUBJECT billboard{}, sprite{}, rolled{}, animation{};
};

State& Get() {
  static State state;
  return state;
}

// Turn runs inside the timed loop, so its small cost is part of every billboard figure.
void CommitOne(benchmark::State& state, S_SUBJECT subject) {
  State& s = Get();
  f32 angle = 0.0f;
  for (auto _ : state) {
    s.Turn(angle += 0.001f);
    subject.accessory->Commit(subject.shader);
  }
}

void BM_BillboardType1(benchmark::State& state) { CommitOne(state, Get().billboard); }
void BM_BillboardType10(benchmark::State& state) { CommitOne(state, Get().sprite); }
void BM_BillboardType11(benchmark::State& state) { CommitOne(state, Get().rolled); }

void BM_TexAnimationAll(benchmark::State& state) {
  State& s = Get();
  f32 timer[4] = {0, 1, 0, 0};
  CShaderParameterTable* scene = s.manager->GetTable(eST_SCENE);
  for (auto _ : state) {
    // Time moves on by one 60 Hz frame per commit, so the animation gets a new input each time.
    // The object is not turned here.
    timer[0] += 1.0f / 60.0f;
    scene->SetShaderConstantVector(eSS_TIMER, timer);
    s.animation.accessory->Commit(s.animation.shader);
  }
}

// Limit: 1 ms per frame of 2,000 billboards.
void BM_BillboardFrame(benchmark::State& state) {
  State& s = Get();
  for (auto _ : state) {
    for (u32 i = 0; i < kBillboardsPerFrame; ++i) {
      // The angle comes from the index, 0 to 1.999, so every frame repeats the same 2,000
      // matrices.
      s.Turn(f32(i) * 0.001f);
      s.billboard.accessory->Commit(s.billboard.shader);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBillboardsPerFrame);
}

BENCHMARK(BM_BillboardType1);
BENCHMARK(BM_BillboardType10);
BENCHMARK(BM_BillboardType11);
BENCHMARK(BM_TexAnimationAll);
BENCHMARK(BM_BillboardFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
