/*
 * Backs character visuals with fixed pools of models, model sets and pose buffers, and publishes
 * one shared instance through a global pointer. Init builds the pools from one allocator and may
 * stop halfway, and Term undoes a whole or a partial build. Callers hold plain pointers into pool
 * slots, so each release first finds the slot from the address before giving it back. The
 * per-frame update walks the taken model sets and, for each, records last frame's matrices before
 * binding new ones. That order matters, because binding replaces the pointer that recording reads.
 */
#include "game/battle/model/model_pools.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>


CModelPoolSet* g_pModelPoolSet = nullptr;

namespace {

static_assert(std::is_standard_layout_v<SPooledPoseBuffer> && offsetof(SPooledPoseBuffer, pose) == 0,
              "the pools hand out the pose record's address and find the buffer from it");

// The slot of an element of a pool's array, or null when it is not one.
template <typename Slot, typename Element, typename Pool>
Slot* FindModelPoolSlot(Pool& pool, const Element* element, Element Slot::*member) {
  // A capacity of 0 has to be turned away here, since the next line already reads slot 0.
  if (!element || pool.Capacity() == 0) return nullptr;
  const auto base = reinterpret_cast<std::uintptr_t>(&(pool.At(0).*member));
  const auto at = reinterpret_cast<std::uintptr_t>(element);
  if (at < base) return nullptr;
  // The division rounds down, so a pointer into the middle of slot 2 also gives index 2. The final
  // address comparison turns such a pointer away, as only the exact member address counts.
  const std::uintptr_t index = (at - base) / sizeof(Slot);
  if (index >= pool.Capacity()) return nullptr;
  Slot* slot = &pool.At(static_cast<u32>(index));
  return &(slot->*member) == element ? slot : nullptr;
}

}  // namespace

bool CModelPoolSet::Init(orgl::IMemoryAllocator* allocator, const SModelPoolSizes& sizes) {
  assert(allocator);
  Term();
  m_allocator = allocator;
  if (!m_modelPool.Init(sizes.models, allocator)) return false;
  if (!m_modelSetPool.Init(sizes.modelSets, allocator)) return false;
  // Each set points at a word inside this object, so the pool set must stay at one address while
  // its sets are in use.
  for (u32 i = 0; i < sizes.modelSets; ++i) m_modelSetPool.At(i).set.parity = &m_sharedParityWord;
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  for (u32 p = 0; p < 3; ++p) {
    TNodePool<SPooledPoseBuffer>& pool = m_posePools[p];
    if (!pool.Init(sizes.poseBuffers[p], allocator)) return false;
    for (u32 i = 0; i < pool.Capacity(); ++i) pool.At(i).poolIndex = p;
    const u64 bytes = u64{kPosePoolJoints[p]} * sizeof(PoseJoint);
    for (u32 i = 0; i < pool.Capacity(); ++i) {
      SPooledPoseBuffer& b = pool.At(i);
      b.pose.parents = b.parentTable;
      b.pose.capacity = kPosePoolJoints[p];
      // Both arrays get the pool's full joint count, whatever a later caller asks for. That lets a
      // buffer be reused for any skeleton its pool accepts, with no new allocation.
      b.pose.working = static_cast<PoseJoint*>(allocator->AllocAlignedZeroed(bytes, 16, &info));
      if (!b.pose.working) return false;
      b.pose.stored = static_cast<PoseJoint*>(allocator->AllocAlignedZeroed(bytes, 16, &info));
      if (!b.pose.stored) return false;
    }
  }
  return true;
}

void CModelPoolSet::Term() {
  // The joint arrays go first, because the only pointers to them sit in the slots that pool.Term()
  // gives up. The null checks cover a build that stopped between the two allocations of a buffer.
  for (TNodePool<SPooledPoseBuffer>& pool : m_posePools) {
    for (u32 i = 0; i < pool.Capacity(); ++i) {
      SPooledPoseBuffer& b = pool.At(i);
      if (b.pose.working) m_allocator->Free(b.pose.working);
      if (b.pose.stored) m_allocator->Free(b.pose.stored);
      b.pose.working = b.pose.stored = nullptr;
    }
    pool.Term();
  }
  m_modelSetPool.Term();
  m_modelPool.Term();
  m_allocator = nullptr;
}

CGameCharaModel* CModelPoolSet::AcquireModel(orgl::CModelData* data, orgl::CResource* second, CGameCharaModel* body) {
  SPooledModel* slot = m_modelPool.Take();
  if (!slot) return nullptr;
  slot->takenFromPool = 0;
  if (data) {
    // The result of Init is dropped, so takenFromPool records that model data was given, not that
    // Init succeeded. Without data the model is handed out with no Init at all.
    static_cast<void>(slot->model.Init(data, second, m_allocator, body));
    slot->takenFromPool = 1;
  }
  return &slot->model;
}

void CModelPoolSet::ReleaseModel(CGameCharaModel** model) {
  assert(model);
  // Where asserts are compiled out, a pointer from outside the pool is only cleared and no slot is
  // touched. A null model is accepted in either build.
  SPooledModel* slot = SlotOf(*model);
  assert((slot || !*model) && "a model of these pools");
  if (slot) {
    slot->model.ReleaseModelData();
    slot->takenFromPool = 0;
    static_cast<void>(m_modelPool.Release(slot));
  }
  *model = nullptr;
}

CCharaModelSet* CModelPoolSet::AcquireModelSet() {
  SPooledModelSet* slot = m_modelSetPool.Take();
  if (!slot) return nullptr;
  // The reset happens on taking, not on release, so a released set keeps its old contents until
  // its slot is used again.
  slot->set.Reset();
  return &slot->set;
}

void CModelPoolSet::ReleaseModelSet(CCharaModelSet** set) {
  assert(set);
  SPooledModelSet* slot = SlotOf(*set);
  assert((slot || !*set) && "a model set of these pools");
  if (slot) static_cast<void>(m_modelSetPool.Release(slot));
  *set = nullptr;
}

namespace {
// The pose pool for a joint count; 3 past the largest.
u32 PosePoolFor(u32 jointCount) {
  // Takes the first pool whose limit is not below the count: 74 gives 0, 75 gives 1, 192 gives 2,
  // and 193 runs off the end to 3.
  u32 p = 0;
  while (p < 3 && jointCount > CModelPoolSet::kPosePoolJoints[p]) ++p;
  return p;
}
}  // namespace

bool CModelPoolSet::HasFreePoseBuffer(u32 jointCount) const {
  const u32 p = PosePoolFor(jointCount);
  return p < 3 && m_posePools[p].FreeHead() != nullptr;
}

SPoseBuffer* CModelPoolSet::AcquirePoseBuffer(u32 jointCount) {
  const u32 p = PosePoolFor(jointCount);
  if (p == 3) return nullptr;
  SPooledPoseBuffer* b = m_posePools[p].Take();
  if (!b) return nullptr;
  std::memset(b->parentTable, 0, sizeof(b->parentTable));
  b->jointsInUse = 0;
  // Clears the pool's whole capacity rather than jointCount entries, so nothing from a previous,
  // larger skeleton shows through.
  const u64 bytes = u64{kPosePoolJoints[p]} * sizeof(PoseJoint);
  std::memset(static_cast<void*>(b->pose.working), 0, bytes);
  std::memset(static_cast<void*>(b->pose.stored), 0, bytes);
  return &b->pose;
}

void CModelPoolSet::ReleasePoseBuffer(SPoseBuffer** buffer) {
  assert(buffer);
  if (SPoseBuffer* pose = *buffer) {
    // Only a record of these pools is read as a pooled buffer.
    auto* b = reinterpret_cast<SPooledPoseBuffer*>(pose);
    bool released = false;
    for (TNodePool<SPooledPoseBuffer>& pool : m_posePools) {
      // Contains compares the pointer with the pool before poolIndex is read, so memory outside
      // the pools is not interpreted as a pooled buffer.
      if (!pool.Contains(b)) continue;
      released = b->poolIndex < 3 && m_posePools[b->poolIndex].Release(b);
      break;
    }
    assert(released && "a pose buffer of these pools, taken");
    static_cast<void>(released);
  }
  *buffer = nullptr;
}

bool CModelPoolSet::IsInitialisedFromPool(const CGameCharaModel* model) const {
  const SPooledModel* slot = SlotOf(model);
  return slot && slot->takenFromPool != 0;
}

SPooledModel* CModelPoolSet::SlotOf(const CGameCharaModel* model) const {
  // The const_cast only lets the shared lookup call At on the pool. The lookup itself changes
  // nothing.
  auto& pool = const_cast<TNodePool<SPooledModel>&>(m_modelPool);
  return FindModelPoolSlot<SPooledModel>(pool, model, &SPooledModel::model);
}

SPooledModelSet* CModelPoolSet::SlotOf(const CCharaModelSet* set) const {
  auto& pool = const_cast<TNodePool<SPooledModelSet>&>(m_modelSetPool);
  return FindModelPoolSlot<SPooledModelSet>(pool, set, &SPooledModelSet::set);
}

void UpdatePooledModelSets(const CModelPoolSet& pools, IModelBlockSink* sink, orgl::S_FRAME_BUFFER* arena, f32 dt,
                           u32 layerMask, bool visibleOnly, bool thirtyFps) {
  // A set with no joint matrices yet, such as one just taken, is only bound this time. Binding
  // gives it matrices, and recording can start on the next update.
  ForEachUpdatableModelSet(pools, layerMask, visibleOnly, [&](CCharaModelSet& set) {
    if (set.poseView.jointMatrices) RecordModelSetUpdate(&set, sink, arena, dt, thirtyFps);
    BindModelSetFrameBuffers(&set, arena);
  });
}

bool CreateModelPoolSet(orgl::IMemoryAllocator* allocator, const SModelPoolSizes& sizes) {
  if (g_pModelPoolSet) return true;
  assert(allocator);
  const orgl::S_ALLOCATION_INFO info = orgl::AllocInfo(orgl::kAllocTagGame);
  void* block = allocator->AllocAligned(sizeof(CModelPoolSet), alignof(CModelPoolSet), &info);
  if (!block) return false;
  auto* set = new (block) CModelPoolSet();
  // On failure the destructor runs Term, which frees the partial build before the block holding
  // the set goes back. The global is assigned only after a full build, so a half-built set is not
  // visible through it.
  if (!set->Init(allocator, sizes)) {
    set->~CModelPoolSet();
    allocator->Free(block);
    return false;
  }
  set->SetOwnerAllocator(allocator);
  g_pModelPoolSet = set;
  return true;
}

void DestroyModelPoolSet() {
  CModelPoolSet* set = g_pModelPoolSet;
  if (!set) return;
  g_pModelPoolSet = nullptr;
  // The owner is read before the destructor runs, because it is a member of the object being
  // destroyed.
  orgl::IMemoryAllocator* owner = set->GetOwnerAllocator();
  set->~CModelPoolSet();
  owner->Free(set);
}
