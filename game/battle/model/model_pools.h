#pragma once
// The fixed pools behind every character visual: model objects, model sets
// and pose buffers of three joint sizes. Built once when the game starts,
// never grown; building and tearing down a battle's visuals takes and gives
// back from here without touching the heap.
#include "engine/core/memory.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/chara_model_set.h"
#include "game/battle/model/model_recording.h"
#include "game/battle/node_pool.h"
#include "platform/types.h"

namespace orgl {
class CModelData;
class CResource;
}  // namespace orgl

// A pose buffer of the pools: the pose record the pose step uses, over a
// parent table and two pose arrays sized for its pool.
struct SPooledPoseBuffer {
  static constexpr u32 kMaxJoints = 192;
  static constexpr u32 kLogicalJoints = 512;

  SPoseBuffer pose;  // first: the pools hand out its address
  i16 parentTable[kMaxJoints] = {};
  u16 logicalJoints[kLogicalJoints] = {};  // the visual's named joints; 65535 none
  u32 poolIndex = 0;  // 0, 1 or 2
  u32 jointsInUse = 0;  // parent table entries the skeleton filled
  SPooledPoseBuffer* next = nullptr;
  SPooledPoseBuffer* prev = nullptr;
};

struct SPooledModel {
  CGameCharaModel model;
  u8 takenFromPool = 0;  // initialised by the pool with model data
  SPooledModel* next = nullptr;
  SPooledModel* prev = nullptr;
};

struct SPooledModelSet {
  CCharaModelSet set;
  SPooledModelSet* next = nullptr;
  SPooledModelSet* prev = nullptr;
};

// Pool sizes; the game's are the defaults.
struct SModelPoolSizes {
  u32 models = 12288;
  u32 modelSets = 768;
  u32 poseBuffers[3] = {656, 72, 40};
};

class CModelPoolSet {
 public:
  static constexpr u32 kPosePoolJoints[3] = {74, 128, 192};

  CModelPoolSet() = default;
  CModelPoolSet(const CModelPoolSet&) = delete;
  CModelPoolSet& operator=(const CModelPoolSet&) = delete;
  ~CModelPoolSet() { Term(); }

  // Builds every pool from `allocator` (Term first). False at the first
  // allocation that fails; what was built stays until Term.
  [[nodiscard]] bool Init(orgl::IMemoryAllocator* allocator, const SModelPoolSizes& sizes = {});
  // Frees everything; nothing when never initialised.
  void Term();

  // A free model, or null. With data the model is initialised over it
  // (with the second data and, for a part, the body model).
  [[nodiscard]] CGameCharaModel* AcquireModel(orgl::CModelData* data, orgl::CResource* second, CGameCharaModel* body);
  // Its model data let go, back to the pool; the caller's pointer cleared.
  void ReleaseModel(CGameCharaModel** model);
  // A free model set, reset, its parity on the shared parity word; or null.
  [[nodiscard]] CCharaModelSet* AcquireModelSet();
  void ReleaseModelSet(CCharaModelSet** set);
  // A buffer of the smallest pool for the joint count (no fall-back to a
  // larger pool), parent table and both pose arrays zeroed; null past 192
  // joints or when that pool is empty.
  [[nodiscard]] SPoseBuffer* AcquirePoseBuffer(u32 jointCount);
  // Whether AcquirePoseBuffer(jointCount) would give a buffer now.
  [[nodiscard]] bool HasFreePoseBuffer(u32 jointCount) const;
  void ReleasePoseBuffer(SPoseBuffer** buffer);

  // Whether a model came from the pool with model data.
  [[nodiscard]] bool IsInitialisedFromPool(const CGameCharaModel* model) const;
  // The parity word every pooled model set reads its view block from.
  u32* GetSharedParityWord() { return &m_sharedParityWord; }

  // The active lists in take order, for the model update system's walk.
  SPooledModelSet* GetActiveModelSets() const { return m_modelSetPool.ActiveHead(); }
  SPooledModel* GetActiveModels() const { return m_modelPool.ActiveHead(); }
  u32 GetActiveModelCount() const { return m_modelPool.ActiveCount(); }
  u32 GetActiveModelSetCount() const { return m_modelSetPool.ActiveCount(); }
  u32 GetActivePoseBufferCount(u32 pool) const { return pool < 3 ? m_posePools[pool].ActiveCount() : 0; }
  u32 GetPoseBufferCapacity(u32 pool) const { return pool < 3 ? m_posePools[pool].Capacity() : 0; }
  bool IsInitialised() const { return m_allocator != nullptr; }
  // The allocator the pools were built from (the main heap in the game).
  orgl::IMemoryAllocator* GetAllocator() const { return m_allocator; }
  // The allocator the set itself came from; it is freed through it.
  void SetOwnerAllocator(orgl::IMemoryAllocator* owner) { m_ownerAllocator = owner; }
  orgl::IMemoryAllocator* GetOwnerAllocator() const { return m_ownerAllocator; }

 private:
  SPooledModel* SlotOf(const CGameCharaModel* model) const;
  SPooledModelSet* SlotOf(const CCharaModelSet* set) const;

  orgl::IMemoryAllocator* m_ownerAllocator = nullptr;
  orgl::IMemoryAllocator* m_allocator = nullptr;
  u32 m_sharedParityWord = 0;
  TNodePool<SPooledModel> m_modelPool;
  TNodePool<SPooledPoseBuffer> m_posePools[3];
  TNodePool<SPooledModelSet> m_modelSetPool;
};

// The pooled buffer a pose record of the pools belongs to.
inline SPooledPoseBuffer* PooledPoseBufferOf(SPoseBuffer* pose) { return reinterpret_cast<SPooledPoseBuffer*>(pose); }

// The model update's walk: every taken model set in take order whose state
// bit 5 and flags bit 15 are clear and whose layer mask meets `layerMask`
// (with `visibleOnly`, also only sets with flags bit 0).
template <typename Fn>
void ForEachUpdatableModelSet(const CModelPoolSet& pools, u32 layerMask, bool visibleOnly, Fn&& fn) {
  for (SPooledModelSet* slot = pools.GetActiveModelSets(); slot; slot = slot->next) {
    CCharaModelSet& set = slot->set;
    if ((set.stateBits & kModelSetStateExcluded) || (set.flags & kModelSetNoUpdate) || !(set.layerMask & layerMask)) continue;
    if (visibleOnly && !(set.flags & kModelSetDrawn)) continue;
    fn(set);
  }
}
// Records the channel work of every such set that has joint matrices and
// hands it this frame's matrix buffers from the arena.
void UpdatePooledModelSets(const CModelPoolSet& pools, IModelBlockSink* sink, orgl::S_FRAME_BUFFER* arena, f32 dt,
                           u32 layerMask, bool visibleOnly, bool thirtyFps);

// The game's pools; null before CreateModelPoolSet and after
// DestroyModelPoolSet.
extern CModelPoolSet* g_pModelPoolSet;
// Allocates (tag 45), builds and publishes the pools; on a failed build
// everything is freed and false returned. An existing set is kept (true).
[[nodiscard]] bool CreateModelPoolSet(orgl::IMemoryAllocator* allocator, const SModelPoolSizes& sizes = {});
void DestroyModelPoolSet();
