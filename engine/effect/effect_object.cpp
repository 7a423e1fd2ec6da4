/*
 * Builds effect objects from a stream or from another object and keeps a small ring of time steps
 * for each. The containers lie in the same allocation, right behind the object, and are
 * constructed one by one while loading. Time steps are pushed as pending, then committed, then
 * taken as a batch, after which the containers are notified. A spin lock guards the ring, and when
 * the ring is full, steps are merged so that no time is lost. Destroy takes down whatever was
 * constructed, so the failed loads use it as well.
 */
#include "engine/effect/effect_object.h"

#include <cassert>
#include <cstring>

#include "engine/core/byte_order.h"
#include "engine/core/system.h"
#include "platform/time.h"

namespace orgl {

namespace {

constexpr u32 kElementKindGroup = 3;
constexpr u32 kElementKindGroupB = 8;

// Null only when the caller gave none and there is no system object or it has none either; both
// create functions then fail.
IMemoryAllocator* DefaultAllocator(IMemoryAllocator* allocator) {
  if (allocator) return allocator;
  return g_pSystem ? g_pSystem->GetAllocator() : nullptr;
}

}  // namespace

CEffectObject::CEffectObject(IMemoryAllocator* allocator) : m_allocator(allocator) {}

CEffectObject* CEffectObject::Allocate(IMemoryAllocator* allocator, u32 containerCount) {
  // The first container starts directly at the end of the object, so the object's size has to be a
  // multiple of the container's alignment.
  static_assert(sizeof(CEffectObject) % alignof(CEffectContainer) == 0);
  // Computed in 64 bits, because the count may come straight from a stream and a 32-bit product
  // could wrap to a small size.
  const u64 size = sizeof(CEffectObject) + u64{containerCount} * sizeof(CEffectContainer);
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagEffect);
  void* memory = allocator->AllocAlignedZeroed(size, alignof(CEffectObject), &info);
  // Only the object itself is constructed here. The container slots stay raw memory until the
  // caller builds them and raises m_containerCount.
  return memory ? new (memory) CEffectObject(allocator) : nullptr;
}

void CEffectObject::ComputeLoadFlags(u32 headerFlags) {
  // Clears each bit that is derived here before setting it again, so calling this twice leaves no
  // stale bit; flags outside the set, such as the committed one, survive.
  u32 flags = (m_flags & ~(kEffectObjectHeaderFlags | kEffectObjectBit4 | kEffectObjectCollision | kEffectObjectGPU |
                            kEffectObjectGPUParticles | kEffectObjectGPUParticlesB)) |
              (headerFlags & kEffectObjectHeaderFlags);
  bool collision = false, gpu = false;
  for (u32 i = 0; i < m_containerCount; ++i) {
    collision |= Containers()[i].UsesCollision();
    gpu |= Containers()[i].HasGPUElements();
  }
  if (collision) flags |= kEffectObjectCollision;
  if (gpu) flags |= kEffectObjectGPU;
  if (GetGPUParticleCapacity() != 0) flags |= kEffectObjectGPUParticles;
  if (GetGPUParticleCapacityB() != 0) flags |= kEffectObjectGPUParticlesB;
  m_flags = flags;
}

CEffectObject* CEffectObject::CreateFromStream(IInputStream* stream, IMemoryAllocator* allocator,
                                               S_PARTICLE_NODE* particleHeap) {
  allocator = DefaultAllocator(allocator);
  u8 header[kEffectDataHeaderSize];
  if (!allocator || !ReadExact(stream, header, sizeof header) || !IsEffectDataHeader(header)) return nullptr;
  const u32 count = LoadLe32(header + 16);
  if (count == 0) return nullptr;
  CEffectObject* object = Allocate(allocator, count);
  if (!object) return nullptr;
  u8 offsetBytes[4];
  bool ok = ReadExact(stream, offsetBytes, sizeof offsetBytes);
  if (ok) {
    const u32 first = LoadLe32(offsetBytes);
    ok = first >= kEffectDataMinFirstContainer;
    if (ok) {
      // The offset was checked against the minimum first, so the subtraction cannot wrap. An
      // offset equal to the minimum skips nothing; a larger one skips the bytes in between.
      const u64 skip = first - kEffectDataMinFirstContainer;
      ok = stream->Skip(skip) == skip;
    }
  }
  // Each container is constructed as it is read, so a count the data cannot
  // back ends the loop at the first short read.
  for (u32 i = 0; ok && i < count; ++i) {
    CEffectContainer* container = new (object->Containers() + i) CEffectContainer();
    // Raised before the read, so that Destroy also covers a container whose own read fails.
    object->m_containerCount = i + 1;
    ok = container->ReadFromStream(stream, allocator, particleHeap);
  }
  if (!ok) {
    object->Destroy();
    return nullptr;
  }
  // The caller's reference is added only once loading has succeeded; a failed object is destroyed
  // directly.
  AddResourceRef(object);
  object->ResetTimeSteps();
  // Has to follow the loop, since the flags are worked out by asking the loaded containers.
  object->ComputeLoadFlags(LoadLe16(header + 14));
  return object;
}

CEffectObject* CEffectObject::CreateFromTemplate(const CEffectObject* source, IMemoryAllocator* allocator,
                                                 S_PARTICLE_NODE* particleHeap) {
  allocator = DefaultAllocator(allocator);
  if (!allocator || !source) return nullptr;
  CEffectObject* object = Allocate(allocator, source->m_containerCount);
  if (!object) return nullptr;
  bool ok = true;
  for (u32 i = 0; ok && i < source->m_containerCount; ++i) {
    CEffectContainer* container = new (object->Containers() + i) CEffectContainer();
    object->m_containerCount = i + 1;
    ok = container->CloneFrom(source->Containers()[i], allocator, particleHeap);
  }
  if (!ok) {
    object->Destroy();
    return nullptr;
  }
  // Copies the committed flag too, so the ring must be cleared after this line; the other way
  // round, the new object would claim committed steps it does not have.
  object->m_flags = source->m_flags;
  AddResourceRef(object);
  object->LockRing();
  object->ClearRingLocked();
  object->UnlockRing();
  if (source->m_drawResource) {
    // Both objects share the resource, each with a reference of its own.
    AddResourceRef(source->m_drawResource);
    object->m_drawResource = source->m_drawResource;
  }
  return object;
}

void CEffectObject::Destroy() {
  for (u32 i = 0; i < m_containerCount; ++i) Containers()[i].SetMeshContainer(nullptr);
  // Joins the two neighbours in the list; either may be missing at an end.
  if (m_prev) m_prev->m_next = m_next;
  if (m_next) m_next->m_prev = m_prev;
  m_prev = m_next = nullptr;
  for (u32 i = 0; i < m_containerCount; ++i) {
    CEffectContainer& container = Containers()[i];
    container.PostDetachRequest(0);
    container.SetGPUParticleManager(nullptr);
    container.PostResetRequest(0, 0, 0, 3, 0, 0, 0, 1);
    container.Release();
  }
  SetDrawResource(nullptr);
  // The containers were built with placement new, so their destructors are called by hand. This
  // waits until each container has been released and the draw resource is gone.
  for (u32 i = 0; i < m_containerCount; ++i) Containers()[i].~CEffectContainer();
  // Copied out first, because the member may not be read once the destructor has run.
  IMemoryAllocator* allocator = m_allocator;
  this->~CEffectObject();
  allocator->Free(this);
}

void CEffectObject::SetDrawResource(CResource* resource) {
  if (m_drawResource) ReleaseResourceRef(m_drawResource);
  m_drawResource = resource;
  if (resource) AddResourceRef(resource);
}

void CEffectObject::SetVisible(bool visible) {
  for (u32 i = 0; i < m_containerCount; ++i)
    Containers()[i].SetVisibility(visible ? kContainerShown : kContainerHidden);
}

void CEffectObject::SetMeshContainer(CEffectMeshContainer* meshContainer) {
  for (u32 i = 0; i < m_containerCount; ++i) Containers()[i].SetMeshContainer(meshContainer);
}

// Not recursive: a thread that locks twice spins forever. That is why the clearing step exists as
// ClearRingLocked, for callers that already hold the lock.
void CEffectObject::LockRing() {
  u32 expected = 0;
  while (!m_ringLock.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
    // A failed exchange writes the value it found into expected. Without the reset the next try
    // would compare against 1 and appear to take a lock that another thread holds.
    expected = 0;
    plat::Sleep(0);
  }
}

void CEffectObject::UnlockRing() {
  u32 expected = 1;
  const bool held = m_ringLock.compare_exchange_strong(expected, 0, std::memory_order_release);
  assert(held);
  (void)held;
}

// The indices run on and are reduced modulo 4 only when a slot is accessed. Held steps go from
// m_oldest up to m_committed + m_pending, at most four. The returned count is of pushes, not
// slots: after five pushes into an empty ring it is 5.
u32 CEffectObject::PushTimeStep(f32 step) {
  LockRing();
  const u32 w = m_committed + m_pending;
  const u32 b = m_oldest;
  const u32 c = m_committed;
  if (w < b + kTimeStepRingSize) {
    m_steps[w % 4] = step;
    ++m_pending;
  } else if ((b + 1) % 4 != c % 4) {
    // Four held: the oldest folds into the next one.
    m_steps[(b + 1) % 4] += m_steps[b % 4];
    m_steps[w % 4] = step;
    ++m_oldest;
    ++m_pending;
  } else {
    // The slot after the oldest is the first uncommitted one: fold the two
    // oldest uncommitted entries and move the committed entry up.
    m_steps[(c + 1) % 4] += m_steps[c % 4];
    m_steps[c % 4] = m_steps[b % 4];
    m_steps[w % 4] = step;
    ++m_oldest;
    ++m_committed;
  }
  const u32 pending = m_pending;
  UnlockRing();
  return pending;
}

void CEffectObject::CommitTimeSteps() {
  LockRing();
  m_committed += m_pending;
  m_flags |= kEffectObjectCommitted;
  m_pending = 0;
  UnlockRing();
  // Called after the ring is unlocked, so a container that uses a ring method here does not wait
  // on its own thread.
  for (u32 i = 0; i < m_containerCount; ++i) Containers()[i].OnStepsCommitted();
}

void CEffectObject::TakeTimeSteps() {
  LockRing();
  u32 c = m_committed;
  // Five pushes without a commit leave m_oldest at 1 and m_committed at 0. The pending steps are
  // then committed on the spot, which gives 5 - 1 = 4 steps to take.
  if (c < m_oldest) {
    // Folding during pushes moved the oldest past the committed index.
    c += m_pending;
    m_flags |= kEffectObjectCommitted;
    m_pending = 0;
    m_committed = c;
    if (c < m_oldest) m_oldest = c;
  }
  m_takenCount = c - m_oldest;
  assert(m_takenCount <= kTimeStepRingSize);
  // Copied oldest first. Steps that are still pending are not part of the batch and stay in the
  // ring.
  for (u32 i = 0; i < m_takenCount; ++i) m_taken[i] = m_steps[(m_oldest + i) % 4];
  // Reducing the index keeps it on the same slot, so pending steps are still found behind it, and
  // the counters do not grow without end.
  m_committed %= 4;
  m_oldest = m_committed;
  UnlockRing();
  for (u32 i = 0; i < m_containerCount; ++i) Containers()[i].OnStepsTaken();
}

// The caller holds the ring lock. Drops pending and taken steps alike.
void CEffectObject::ClearRingLocked() {
  for (u32 i = 0; i < kTimeStepRingSize; ++i) m_steps[i] = m_taken[i] = 0.0f;
  m_pending = m_oldest = m_committed = m_takenCount = 0;
  m_flags &= ~kEffectObjectCommitted;
}

void CEffectObject::ResetTimeSteps() {
  LockRing();
  ClearRingLocked();
  UnlockRing();
}

void CEffectObject::ClearCommittedFlag() {
  LockRing();
  m_flags &= ~kEffectObjectCommitted;
  UnlockRing();
}

bool CEffectObject::IsCommittedFlagSet() {
  LockRing();
  const bool set = (m_flags & kEffectObjectCommitted) != 0;
  UnlockRing();
  return set;
}

u32 CEffectObject::GetPendingCount() {
  LockRing();
  const u32 pending = m_pending;
  UnlockRing();
  return pending;
}

// The caller provides room for kTimeStepRingSize values; committed and pending steps are both
// copied, oldest first, without being consumed.
u32 CEffectObject::CopyHeldSteps(f32* out) {
  LockRing();
  const u32 held = m_committed + m_pending - m_oldest;
  for (u32 i = 0; i < held; ++i) out[i] = m_steps[(m_oldest + i) % 4];
  UnlockRing();
  return held;
}

u32 CEffectObject::GetGPUParticleCapacity() const {
  u32 sum = 0;
  for (u32 i = 0; i < m_containerCount; ++i) {
    const CEffectContainer& container = Containers()[i];
    for (u32 e = 0; e < container.GetEffectCount(); ++e) sum += container.GetEffect(e)->GetGPUParticleCapacity();
  }
  return sum;
}

u32 CEffectObject::GetGPUParticleCapacityB() const {
  u32 sum = 0;
  for (u32 i = 0; i < m_containerCount; ++i) {
    const CEffectContainer& container = Containers()[i];
    for (u32 e = 0; e < container.GetEffectCount(); ++e) sum += container.GetEffect(e)->GetGPUParticleCapacityB();
  }
  return sum;
}

S_EFFECT_ELEMENT* CEffectObject::FindGroupElement(u32 containerIndex, u32 effectIndex, u32 elementIndex) const {
  const CEffectContainer* container = GetContainer(containerIndex);
  const IParticleEffectLoader* loader = GetParticleEffectLoader();
  CEffect* effect = container ? container->GetEffect(effectIndex) : nullptr;
  // The effect kind is checked before the loader is asked, so only particle effects reach
  // GetElement.
  if (!effect || !loader || effect->GetKind() != kEffectKindParticle) return nullptr;
  u32 kind = 0;
  S_EFFECT_ELEMENT* element = loader->GetElement(effect, elementIndex, &kind);
  return element && (kind == kElementKindGroup || kind == kElementKindGroupB) ? element : nullptr;
}

}  // namespace orgl
