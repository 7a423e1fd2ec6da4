/*
 * Lets tests steer what an effect tells the runtime and see what the runtime asks of it.
 * CScopedTestEffectLoader puts a CTestEffectLoader in the global loader slot; its Load then builds
 * a CTestEffect from a stream, and the flags and capacities in the body decide the answers to the
 * busy, collision and GPU queries. Many calls on the effect add to public counters and lists,
 * which a test reads afterwards. CTestHeap gives an allocator whose used size can be compared
 * before and after.
 */
#pragma once
// A small effect for tests and fuzzing, registered as the particle-effect
// loader: its body is up to three u32 words (test flags, GPU capacities),
// the rest skipped; it records what the runtime asks of it.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/memory.h"
#include "engine/effect/effect.h"
#include "engine/effect/effect_container.h"

namespace orgl::test {

// Test flags (body word 0).
constexpr u32 kTestCollision = 1;
constexpr u32 kTestGPU = 2;
constexpr u32 kTestBusy = 4;
constexpr u32 kTestDrawBusy = 8;

class CTestEffect : public CEffect {
 public:
  explicit CTestEffect(CEffectContainer* owner) : CEffect(kEffectKindParticle, owner) {}

  void SetMeshContainer(CEffectMeshContainer* mesh) override { meshContainer = mesh; }
  void Destroy() override { DeleteObject(m_allocator, this); }
  void Advance(f32 step) override {
    advanced += step;
    ++advanceCalls;
  }
  void RegisterDraw(IEffectEngine* engine, CCamera* camera) override {
    // Counted before the callback runs, so onRegister already finds its own call in registrations.
    ++registrations;
    if (onRegister) onRegister(engine, camera);
  }
  void Reset() override {
    CEffect::Reset();
    ++resets;
  }
  void SetParameter(u32 id, const void* value) override {
    ids.push_back(id);
    CEffect::SetParameter(id, value);
  }
  void OnParameter6(u64 word) override {
    // The word carries a pointer to the parameter block, which must be alive during this call;
    // only its name is kept.
    const auto* param = reinterpret_cast<const S_EFFECT_PARAM*>(word);
    names.push_back(param->name);
  }
  void BeginFadeOut() override { ++fadeOuts; }
  bool IsBusy() override { return (testFlags & kTestBusy) != 0; }
  bool IsDrawBusy() override { return (testFlags & kTestDrawBusy) != 0; }
  u32 GetGPUParticleCapacity() override { return capacity; }
  u32 GetGPUParticleCapacityB() override { return capacityB; }
  CEffect* Clone(CEffectContainer* owner, IMemoryAllocator* allocator, S_PARTICLE_NODE*) override {
    CTestEffect* copy = NewObject<CTestEffect>(allocator, kAllocTagEffect, owner);
    if (!copy) return nullptr;
    // The 80-byte record is the 64 header bytes plus 16 bytes from m_stateA on, so the state
    // fields there must stay adjacent. Counters, recorded lists, the mesh pointer and onRegister
    // are not carried over.
    u8 record[80];
    std::memcpy(record, m_header, 64);
    std::memcpy(record + 64, &m_stateA, 16);
    copy->ReadFromMemory(record, allocator);
    copy->testFlags = testFlags;
    copy->capacity = capacity;
    copy->capacityB = capacityB;
    return copy;
  }

  u32 testFlags = 0;
  u32 capacity = 0;
  u32 capacityB = 0;
  f32 advanced = 0.0f;
  u32 advanceCalls = 0;
  u32 registrations = 0;
  u32 resets = 0;
  u32 fadeOuts = 0;
  CEffectMeshContainer* meshContainer = nullptr;
  std::vector<u32> ids;
  std::vector<u32> names;
  std::function<void(IEffectEngine*, CCamera*)> onRegister;
};

class CTestEffectLoader : public IParticleEffectLoader {
 public:
  CEffect* Load(IInputStream* stream, IMemoryAllocator* allocator, CEffectContainer* owner,
                S_PARTICLE_NODE* heap) const override {
    CTestEffect* effect = NewObject<CTestEffect>(allocator, kAllocTagEffect, owner);
    if (!effect) return nullptr;
    u32 size = 0;
    // The size word counts its own four bytes; a value below 4 is refused before size - 4 could
    // wrap.
    bool ok = effect->ReadFromStream(stream, allocator, heap) && ReadExact(stream, &size, 4) && size >= 4;
    if (ok) {
      u32 words[3] = {};
      // Size 24 reads 12 bytes and skips 8; size 8 reads only the flags and leaves both capacities
      // 0.
      const u64 head = std::min<u64>(size - 4, sizeof words);
      ok = ReadExact(stream, words, head) && stream->Skip(size - 4 - head) == size - 4 - head;
      effect->testFlags = words[0];
      effect->capacity = words[1];
      effect->capacityB = words[2];
    }
    if (!ok) {
      effect->Destroy();
      return nullptr;
    }
    return effect;
  }
  bool UsesCollision(CEffect* effect) const override {
    return (static_cast<CTestEffect*>(effect)->testFlags & kTestCollision) != 0;
  }
  bool HasGPUElements(CEffect* effect) const override {
    return (static_cast<CTestEffect*>(effect)->testFlags & kTestGPU) != 0;
  }
  // Element i of a test effect is of kind i (none past 9).
  S_EFFECT_ELEMENT* GetElement(CEffect* effect, u32 index, u32* kind) const override {
    if (index > 9) return nullptr;
    *kind = index;
    // The pointer is just the effect's address plus the index, a distinct value to compare; no
    // element object lies behind it.
    return reinterpret_cast<S_EFFECT_ELEMENT*>(reinterpret_cast<u8*>(effect) + index);
  }
};

// Registers the test loader for its lifetime.
class CScopedTestEffectLoader {
 public:
  // The old loader is fetched before the slot is overwritten. Nested scopes must end in reverse
  // order for the right one to return.
  CScopedTestEffectLoader() : m_previous(GetParticleEffectLoader()) { SetParticleEffectLoader(&m_loader); }
  ~CScopedTestEffectLoader() { SetParticleEffectLoader(m_previous); }

 private:
  CTestEffectLoader m_loader;
  const IParticleEffectLoader* m_previous;
};

// A heap of its own, to check that everything allocated comes back.
class CTestHeap {
 public:
  explicit CTestHeap(u64 size = u64{4} << 20) : m_memory(new u8[size]) {
    m_ok = m_heap.Initialize(m_memory.get(), size, kHeapAlignLog2, kHeapClassShift, kHeapClassCount);
  }
  CMemoryAllocator* Get() { return m_ok ? &m_heap : nullptr; }
  u64 Used() { return m_heap.GetUsedSize(); }

 private:
  // Declared before m_heap so that it is destroyed after it; the heap's memory outlives the heap.
  std::unique_ptr<u8[]> m_memory;
  CMemoryAllocator m_heap;
  bool m_ok = false;
};

// Body words of a test effect.
inline std::vector<u8> TestEffectBody(u32 flags, u32 capacity = 0, u32 capacityB = 0) {
  // No size word is included: the one Load reads ahead of these 12 bytes would be 16.
  std::vector<u8> body(12);
  std::memcpy(body.data(), &flags, 4);
  std::memcpy(body.data() + 4, &capacity, 4);
  std::memcpy(body.data() + 8, &capacityB, 4);
  return body;
}

}  // namespace orgl::test
