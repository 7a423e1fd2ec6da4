// Effect bodies are file data: any bytes as a body of one to four elements
// must be refused by the check or run emission, steps, registration, reset
// and release without a fault and hand back every byte.
#include <cstring>
#include <vector>

#include "engine/effect/effect.h"
#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_collision.h"
#include "engine/effect/effect_element.h"
#include "engine/effect/particle_motion.h"
#include "engine/effect/effect_ribbon_test_support.h"
#include "engine/effect/gpu_element.h"
#include "engine/effect/gpu_emission.h"
#include "engine/effect/gpu_particle_manager.h"
#include "tools/fixtures/effect_archive.h"
#include "tools/fixtures/effect_files.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_device.h"
#include "tools/testing/fuzz_heap.h"

namespace {

class NullRegister final : public orgl::IEffectEngine {
 public:
  void RegisterDrawItem(void*) override { ++count; }
  void RegisterSortedDrawItem(void*, f32) override { ++count; }
  u32 count = 0;
};

// Counts bodies made and destroyed; every body must be gone at the end.
class CountingWorld final : public orgl::IEffectCollisionWorld {
 public:
  void DestroyBody(void*) override { ++destroyed; }
  void RegisterBody(void*, void*, void*, void*) override {}
  void SetPosition(void*, const orgl::S_FLOAT_VECTOR4&) override {}
  void SetTransform(void*, const orgl::S_FLOAT_VECTOR4&, const orgl::S_FLOAT_QUATERNION&) override {}
  void* CreateBody(u32, const void*, u32) override {
    ++made;
    return this;
  }
  u64 made = 0, destroyed = 0;
};

class CountingGroup final : public orgl::IEffectCollisionGroup {
 public:
  void AddBody(void*) override { ++members; }
  void RemoveBody(void*) override {
    if (members-- == 0) __builtin_trap();
  }
  u64 members = 0;

 protected:
  void Destroy() override { __builtin_trap(); }  // the fuzzer holds a reference
};

void SendParam(orgl::S_EFFECT_ELEMENT* e, u32 code, u32 targetClass, orgl::S_EFFECT_PARAM param) {
  orgl::S_EFFECT_PARAM* pointer = &param;
  orgl::OperationsOf(e).handleMessage(e, orgl::MessageCommand(code, targetClass), &pointer, nullptr);
}

// Every message an element takes, with values drawn from the step.
void SendMessages(orgl::S_EFFECT_ELEMENT* e, u32 step) {
  using namespace orgl;
  for (u32 sub = 0; sub < 36; ++sub) {
    SendParam(e, kMessageColour, sub & 1 ? kClassElementDefaults : 149, S_EFFECT_PARAM{sub, 4, 0, step * 37u + sub, nullptr});
    SendParam(e, kMessageColour, 149, MakeFloatParam(sub, 0.25f * static_cast<f32>(step)));
  }
  alignas(8) u8 record[64];
  for (u32 i = 0; i < sizeof record; ++i) record[i] = static_cast<u8>(step * 13 + i);
  const u64 address = reinterpret_cast<uintptr_t>(record);
  SendParam(e, kMessageSetDrawParams, 149, S_EFFECT_PARAM{0, 8, 0, address, nullptr});
  SendParam(e, kMessageGetDrawParams, 149, S_EFFECT_PARAM{0, 8, 0, address, nullptr});
  const u32 on = 1;
  OperationsOf(e).handleMessage(e, kMessageRunUpdate, &on, nullptr);
  void* pointers[2] = {nullptr, nullptr};
  OperationsOf(e).handleMessage(e, kMessageParticleCallback, pointers, nullptr);
  OperationsOf(e).handleMessage(e, kMessagePointers, pointers, nullptr);
  OperationsOf(e).endOrphans(e);
}

// The recording device GPU elements make their buffers on, and the manager
// their passes record through (both live for the process).
orgl::CDX11GPUParticleShaderManager* FuzzGpuManager() {
  static orgl::CDX11GPUParticleShaderManager* manager = [] {
    orgl::CDX11GPUParticleShaderManager* m = orgl::CDX11GPUParticleShaderManager::Create(talv::FuzzRecordingDevice(), nullptr);
    if (!m) __builtin_trap();
    return m;
  }();
  return manager;
}

// Every GPU pass of every element, recorded and deferred.
void RunGpuPasses(const std::vector<orgl::S_EFFECT_ELEMENT*>& elements, const orgl::CEffectCamera& camera) {
  using namespace orgl;
  CDX11GraphicsDevice* device = talv::FuzzRecordingDevice();
  for (S_EFFECT_ELEMENT* e : elements) {
    if (!(e->flags & kElementOnGPU)) continue;
    e->gpuManager = FuzzGpuManager();
    // The link at 348 is the particle effect's body check's to vouch for:
    // no emission here, only its latches.
    LatchGpuEmission(e, 0);
    LatchGpuEmission(e, 1);
    for (u32 pass = 0; pass < 10; ++pass) {
      (void)OperationsOf(e).updateStepDeferred(e, device, 1.0f / 60.0f, pass);
      (void)OperationsOf(e).updateStep(e, device, 1.0f / 60.0f, pass);
    }
    for (u32 pass = 0; pass < 3; ++pass) (void)OperationsOf(e).prepareDraw(e, &camera, pass);
    OperationsOf(e).onGPUStep(e, &camera);
    const S_GPU_ATTRIBUTE_SELECTION selection = {0xB, 2};
    OperationsOf(e).dispatchGPUParticles(e, device, 0, &selection);
    OperationsOf(e).dispatchGPUParticles(e, device, 0, nullptr);
    e->gpuManager = nullptr;
  }
  device->ResetList();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orgl;
  if (size < 1) return 0;
  // Byte 0 picks the element count; the body follows, 8-byte aligned.
  const u32 wanted = 1 + (data[0] & 3);
  std::vector<u64> storage((size - 1 + 7) / 8 + 1, 0);
  u8* body = reinterpret_cast<u8*>(storage.data());
  std::memcpy(body, data + 1, size - 1);
  const u64 bodySize = size - 1;
  std::vector<S_EFFECT_ELEMENT*> elements;
  for (u32 i = 0; i < wanted && u64{i + 1} * talv::fixtures::kXfElementRecordSize <= bodySize; ++i)
    elements.push_back(reinterpret_cast<S_EFFECT_ELEMENT*>(body + i * talv::fixtures::kXfElementRecordSize));
  if (elements.empty()) return 0;
  if (!CheckElementRecords(body, bodySize, elements.data(), static_cast<u32>(elements.size()))) return 0;
  // GPU elements get real buffers: keep them small.
  for (S_EFFECT_ELEMENT* e : elements)
    if ((e->flags & kElementOnGPU) &&
        (u64{ElementStride(e)} * e->particleCount > (u64{1} << 20) || u64{e->particleCount} * 192 > (u64{1} << 20)))
      return 0;
  (void)FuzzGpuManager();  // the device the elements' buffers are made on

  CMemoryAllocator& heap = talv::FuzzHeap();
  S_PARTICLE_NODE* memory = CreateParticleMemory(&heap, 256 * 1024);
  if (!memory) __builtin_trap();
  bool created = true;
  for (S_EFFECT_ELEMENT* e : elements) {
    ResetElement(e);
    e->memory = memory;
    created = created && OperationsOf(e).createResources(e, &heap);
  }
  CountingWorld world;
  CountingGroup group;
  SetEffectCollisionWorld(&world);
  for (S_EFFECT_ELEMENT* e : elements) {
    const S_COLLISION_MESSAGE join = {0, reinterpret_cast<uintptr_t>(&group)};
    OperationsOf(e).handleMessage(e, kMessageCollision, &join, nullptr);
  }
  if (created) {
    CEffectCamera camera;
    camera.effectProjection = kIdentityMatrix;
    camera.effectViewProjection = kIdentityMatrix;
    NullRegister reg;
    for (u32 step = 0; step < 60; ++step) {
      for (S_EFFECT_ELEMENT* e : elements) {
        for (u32 k = 0; k < 3; ++k) {
          // The collision-body initialiser runs on every particle that lives.
          S_EFFECT_PARTICLE* p = EmitParticle(e, 0.01f);
          if (p && (p->flags & kParticleAlive)) CreateCollisionBody(e, p);
        }
        OperationsOf(e).updateParticles(e, 1.0f / 60.0f, true);
        if (step % 20 == 10) SendMessages(e, step);
      }
    }
    RunGpuPasses(elements, camera);
    for (S_EFFECT_ELEMENT* e : elements) {
      OperationsOf(e).registerDraw(e, &reg, &camera);
      u32 live = 0, bytes = 0;
      GetParticleCounts(e, &live, &bytes);
      ResetElement(e);
      if (IsBusy(e)) __builtin_trap();
      ReleasePools(e);
    }
  }
  for (S_EFFECT_ELEMENT* e : elements) {
    ReleaseCollision(e, true);
    OperationsOf(e).setCollisionGroup(e, nullptr);
    OperationsOf(e).releaseResources(e, &heap);
  }
  SetEffectCollisionWorld(nullptr);
  if (world.made != world.destroyed || group.members != 0 || group.RefCount() != 1) __builtin_trap();
  if (memory->freeBytes != memory->size) __builtin_trap();
  DestroyParticleMemory(memory);
  if (heap.GetUsedSize() != 0) __builtin_trap();
  return 0;
}

std::vector<std::vector<std::uint8_t>> TalvFuzzSeeds() {
  using talv::fixtures::XfElement;
  std::vector<std::vector<XfElement>> bodies;
  XfElement screen;
  screen.flags2 = orgl::kEndAtLife | orgl::kEndOutsideView | orgl::kDrawnFollowsAlpha;
  screen.firstList = {0, 3};
  screen.stride = 128;
  screen.attributes = {{orgl::kAttrSlotHash, 112}, {orgl::kAttrAlpha, 116}, {orgl::kAttrOwningEmitter, 120}};
  screen.patternKind = 1;
  screen.patternSpeed = 3.0f;
  screen.patternFrames = {{0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 1.0f, 0.5f}};
  XfElement axis;
  axis.kind = orgl::kElementAxisQuad;
  axis.flags = orgl::kElementGrowFromMemory;
  axis.motionKind = 2;
  axis.regionKind = 1;
  axis.collision = true;
  axis.stride = 176;
  axis.attributes = {{orgl::kAttrCollisionBody, 160}, {orgl::kAttrPosition, 128}};
  XfElement rotated;
  rotated.kind = orgl::kElementRotatedQuad;
  rotated.flags = orgl::kElementGrowStandalone;
  rotated.particleCount = 2;
  rotated.secondList = {7};
  rotated.patternKind = 3;
  rotated.patternSpeed = 2.0f;
  rotated.patternFrames = {{0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.5f, 1.0f, 1.0f}};
  XfElement light;
  light.kind = orgl::kElementLight;
  light.stride = 200;
  light.attributes = {{orgl::kAttrAlpha, 192}};
  light.patternKind = 4;
  light.patternSpeed = 0.0f;
  light.patternFrames = {{0.0f, 0.0f, 0.25f, 0.25f}};
  XfElement mesh;
  mesh.kind = orgl::kElementMesh;
  mesh.stride = 208;
  mesh.collision = true;
  mesh.collisionShape = 0;
  mesh.motionKind = 1;
  mesh.attributes = {{orgl::kAttrCollisionBody, 176}, {orgl::kAttrMatrix, 80}};
  XfElement gpuChild;
  gpuChild.kind = orgl::kElementGPUChildB;
  gpuChild.patternKind.reset();
  // A GPU quad and a GPU child fed from it.
  XfElement gpuQuad;
  gpuQuad.flags = orgl::kElementOnGPU;
  gpuQuad.particleCount = 70;
  XfElement gpuFed;
  gpuFed.kind = orgl::kElementGPUChildA;
  gpuFed.flags = orgl::kElementOnGPU;
  gpuFed.particleCount = 65;
  gpuFed.gpuMain = 0;
  // A mover: an integrator with gravity, drag and a force term over a
  // composite field (a vortex and a point source), all inside its record.
  XfElement mover;
  mover.stride = 176;
  mover.attributes = {{orgl::kAttrSimPosition, 112}, {orgl::kAttrVelocity, 128}, {orgl::kAttrPosition, 144},
                      {orgl::kAttrMass, 160},        {orgl::kAttrDrag, 164},      {orgl::kAttrOwningEmitter, 168}};
  mover.motionKind = 0;
  {
    std::vector<u8> r(400, 0);
    auto put = [&](u32 at, auto v) { std::memcpy(r.data() + at, &v, sizeof v); };
    put(16, u32{3}), put(20, i32{48 - 20}), put(24, i32{80 - 24}), put(28, i32{96 - 28});
    put(48 + 4, i32{0}), put(48 + 20, -9.8f);
    put(80 + 4, i32{10});
    put(96 + 4, i32{4}), put(112 + 4, i32{7}), put(112 + 16, i32{144 - 128});
    put(144 + 4, i32{0}), put(144 + 44, u32{2}), put(144 + 48, i32{208 - 192}), put(144 + 52, i32{320 - 196});
    put(208 + 4, i32{6}), put(208 + 52, 1.0f), put(208 + 96, 0.01f), put(208 + 100, 2.0f);
    put(320 + 4, i32{2}), put(320 + 64, 0.1f), put(320 + 68, 1.0f);
    mover.motionTail.assign(r.begin() + 16, r.end());
  }
  orgl::test::RibbonSpec ribbonSpec;
  ribbonSpec.interval = 0.02f;
  ribbonSpec.flags = orgl::kRibbonSmooth | orgl::kRibbonHeadCap;
  const XfElement ribbon = orgl::test::RibbonElement(ribbonSpec);
  ribbonSpec.kind = orgl::kElementBlade;
  const XfElement blade = orgl::test::RibbonElement(ribbonSpec);
  ribbonSpec.kind = orgl::kElementRibbonLine;
  ribbonSpec.samples = 3;
  const XfElement line = orgl::test::RibbonElement(ribbonSpec);
  bodies.push_back({ribbon, blade, line});
  bodies.push_back({screen});
  bodies.push_back({mover, screen});
  // A quad advected toward a point by a field in its emitter's frame.
  bodies.push_back({talv::fixtures::PulledSparkElement({0.0f, 30.0f, 0.0f}, 4.0f, 16)});
  // A quad falling from rest under an integrator's gravity term.
  bodies.push_back({talv::fixtures::FallingDropElement(980.0f, 16)});
  // Rotated and axis quads whose modules carry envelopes, and a light.
  bodies.push_back(talv::fixtures::CurvedSparkElements(4));
  // Trails, a mesh element and quads, as the stage's streamers carry them.
  bodies.push_back(talv::fixtures::StreamerElements(4));
  // Motes rising under a lift and a table of force terms, field forces and fields.
  bodies.push_back(talv::fixtures::DriftingMoteElements(4));
  bodies.push_back({mesh, gpuChild});
  bodies.push_back({gpuQuad, gpuFed});
  bodies.push_back({axis, rotated});
  bodies.push_back({screen, axis, rotated, light});
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const auto& elements : bodies) {
    std::vector<std::uint8_t> seed = {static_cast<std::uint8_t>(elements.size() - 1)};
    const talv::fixtures::XfBody body = talv::fixtures::WriteEffectBody(elements);
    seed.insert(seed.end(), body.bytes.begin(), body.bytes.end());
    seeds.push_back(std::move(seed));
  }
  return seeds;
}
