// Effect bodies are file data: any bytes as a body of one to four elements
// must be refused by the check or run emission, steps, registration, reset
// and release without a fault and hand back every byte.
#include <cstring>
#include <vector>

#include "engine/effect/effect_camera.h"
#include "engine/effect/effect_element.h"
#include "tools/fixtures/effect_files.h"
#include "tools/testing/fuzz.h"
#include "tools/testing/fuzz_heap.h"

namespace {

class NullRegister final : public orgl::IEffectEngine {
 public:
  void RegisterDrawItem(void*) override { ++count; }
  void RegisterSortedDrawItem(void*, f32) override { ++count; }
  u32 count = 0;
};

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

  CMemoryAllocator& heap = talv::FuzzHeap();
  S_PARTICLE_NODE* memory = CreateParticleMemory(&heap, 256 * 1024);
  if (!memory) __builtin_trap();
  bool created = true;
  for (S_EFFECT_ELEMENT* e : elements) {
    ResetElement(e);
    e->memory = memory;
    created = created && OperationsOf(e).createResources(e, &heap);
  }
  if (created) {
    CEffectCamera camera;
    camera.effectProjection = kIdentityMatrix;
    camera.effectViewProjection = kIdentityMatrix;
    NullRegister reg;
    for (u32 step = 0; step < 60; ++step) {
      for (S_EFFECT_ELEMENT* e : elements) {
        for (u32 k = 0; k < 3; ++k) EmitParticle(e, 0.01f);
        OperationsOf(e).updateParticles(e, 1.0f / 60.0f, true);
      }
    }
    for (S_EFFECT_ELEMENT* e : elements) {
      OperationsOf(e).registerDraw(e, &reg, &camera);
      u32 live = 0, bytes = 0;
      GetParticleCounts(e, &live, &bytes);
      ResetElement(e);
      if (IsBusy(e)) __builtin_trap();
      ReleasePools(e);
    }
  }
  for (S_EFFECT_ELEMENT* e : elements) OperationsOf(e).releaseResources(e, &heap);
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
  screen.stride = 120;
  screen.attributes = {{orgl::kAttrSlotHash, 112}};
  XfElement axis;
  axis.kind = orgl::kElementAxisQuad;
  axis.stride = 160;
  axis.flags = orgl::kElementGrowFromMemory;
  axis.motionKind = 2;
  axis.regionKind = 1;
  axis.collision = true;
  XfElement rotated;
  rotated.kind = orgl::kElementRotatedQuad;
  rotated.flags = orgl::kElementGrowStandalone;
  rotated.particleCount = 2;
  rotated.secondList = {7};
  XfElement light;
  light.kind = orgl::kElementLight;
  light.stride = 200;
  light.attributes = {{orgl::kAttrAlpha, 192}};
  bodies.push_back({screen});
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
