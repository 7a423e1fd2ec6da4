#pragma once
// The effect object the game creates, plays and releases: its containers in
// one allocation, links of the caller's live list, a draw resource that
// travels with its draw items, flags summarising what its elements need, and
// the time-step ring through which the advancing thread hands its steps to
// the render side.
#include <atomic>

#include "engine/core/resource.h"
#include "engine/effect/effect_container.h"

namespace orgl {

// Object flags.
constexpr u32 kEffectObjectHeaderFlags = 0xF;    // from the file header
constexpr u32 kEffectObjectBit4 = 1u << 4;       // cleared by every load
constexpr u32 kEffectObjectCollision = 1u << 5;  // some element collides
constexpr u32 kEffectObjectGPU = 1u << 6;        // some element is GPU-updated
constexpr u32 kEffectObjectGPUParticles = 1u << 7;
constexpr u32 kEffectObjectGPUParticlesB = 1u << 8;
constexpr u32 kEffectObjectCommitted = 1u << 16;  // steps committed since the last prepare

constexpr u32 kTimeStepRingSize = 4;

// Effect objects are shared by the threads that advance and draw them.
class CEffectSafeResource : public CSafeResource {};

class alignas(16) CEffectObject : public CEffectSafeResource {
 public:
  // Loads an effect data file; null for a bad header or any failed read or
  // allocation (nothing is left allocated). A null allocator means the
  // system's.
  [[nodiscard]] static CEffectObject* CreateFromStream(IInputStream* stream, IMemoryAllocator* allocator,
                                                       S_PARTICLE_NODE* particleHeap);
  // Clones a loaded object.
  [[nodiscard]] static CEffectObject* CreateFromTemplate(const CEffectObject* source, IMemoryAllocator* allocator,
                                                         S_PARTICLE_NODE* particleHeap);
  // Runs when the last reference goes.
  void Destroy() override;

  void SetDrawResource(CResource* resource);
  CResource* GetDrawResource() const { return m_drawResource; }
  void SetVisible(bool visible);
  void SetMeshContainer(CEffectMeshContainer* meshContainer);

  // The ring; each call is atomic with respect to the others, and the
  // container callbacks run after the lock is left.
  u32 PushTimeStep(f32 step);
  void CommitTimeSteps();
  void TakeTimeSteps();
  f32 GetTakenStep(u32 i) const { return i < kTimeStepRingSize ? m_taken[i] : 0.0f; }
  u32 GetTakenCount() const { return m_takenCount; }
  void ClearTakenCount() { m_takenCount = 0; }
  void ResetTimeSteps();
  void ClearCommittedFlag();
  bool IsCommittedFlagSet();
  u32 GetPendingCount();
  // The held steps from the oldest on, as the ring keeps them.
  u32 CopyHeldSteps(f32* out);

  u32 GetGPUParticleCapacity() const;
  u32 GetGPUParticleCapacityB() const;
  S_EFFECT_ELEMENT* FindGroupElement(u32 containerIndex, u32 effectIndex, u32 elementIndex) const;

  u32 GetContainerCount() const { return m_containerCount; }
  CEffectContainer* GetContainer(u32 i) { return i < m_containerCount ? Containers() + i : nullptr; }
  const CEffectContainer* GetContainer(u32 i) const { return i < m_containerCount ? Containers() + i : nullptr; }
  u32 GetFlags() const { return m_flags; }

  // The caller's list of live objects.
  CEffectObject* m_prev = nullptr;
  CEffectObject* m_next = nullptr;

 private:
  explicit CEffectObject(IMemoryAllocator* allocator);
  ~CEffectObject() override = default;
  [[nodiscard]] static CEffectObject* Allocate(IMemoryAllocator* allocator, u32 containerCount);

  CEffectContainer* Containers() { return reinterpret_cast<CEffectContainer*>(this + 1); }
  const CEffectContainer* Containers() const { return reinterpret_cast<const CEffectContainer*>(this + 1); }
  void LockRing();
  void UnlockRing();
  void ClearRingLocked();
  void ComputeLoadFlags(u32 headerFlags);

  IMemoryAllocator* m_allocator;
  CResource* m_drawResource = nullptr;
  f32 m_steps[kTimeStepRingSize] = {};
  u32 m_pending = 0;
  u32 m_oldest = 0;
  u32 m_committed = 0;
  u32 m_takenCount = 0;
  f32 m_taken[kTimeStepRingSize] = {};
  std::atomic<u32> m_ringLock{0};
  u32 m_containerCount = 0;  // containers constructed behind the object
  u32 m_flags = 0;
};

}  // namespace orgl
