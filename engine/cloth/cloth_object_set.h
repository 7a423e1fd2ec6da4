#pragma once
// Every simulated secondary-motion object of one model instance, built in
// one go from the model data's cloth tables and stepped, reset, enabled and
// tuned as a group. Lists may hold null entries (records refused or objects
// not built); every operation skips them.
#include "engine/cloth/cloth_base_object.h"
#include "engine/cloth/scratch_stack.h"

namespace orgl {

class CClothObject;
class CPonytailObject;
class CSkinnedClothObject;
class CVerletClothObject;

class CClothObjectSet {
 public:
  // Null (nothing allocated) when the model has no cloth records or memory
  // runs out. A null allocator is the engine system's device heap.
  [[nodiscard]] static CClothObjectSet* Create(const S_MODEL_OBJECT* binding, const IModelAttachment* pose,
                                               IMemoryAllocator* allocator, u32 extraColliders, u8 doubleBuffered,
                                               u8 computeVariantMasks);
  // A set of Verlet cloths over records held outside a model's data (tools,
  // previews); `binding` may carry no model data. Null when memory runs out.
  [[nodiscard]] static CClothObjectSet* CreateFromVerletRecords(const S_MODEL_OBJECT* binding,
                                                                const IModelAttachment* pose,
                                                                IMemoryAllocator* allocator,
                                                                const S_MODEL_VERTEX_NODE_SET* records, u32 count,
                                                                u32 extraColliders, u8 doubleBuffered);
  static void Destroy(CClothObjectSet* set);

  void ReleaseObjects();
  void CalcVariantMask(CClothBaseObject* object, u32 recordIndex, u32 base) const;
  // Steps on the calling thread, reading the pose source live.
  void Update(f32 dt);
  // The worker form: each object steps from the snapshot it acquires.
  void UpdateBuffered(u32 variant, f32 dt);

  void RequestResetAll();
  void SetEnableAll(bool enable);
  // While paused neither update form steps an object.
  void SetPaused(bool paused) { m_paused = paused ? 1 : 0; }
  bool IsPaused() const { return m_paused != 0; }
  void SetWarpCheckAll(bool on);
  void SetWarpLimitsAll(f32 linear, f32 angular);
  void SetVectorAll(const S_FLOAT_VECTOR4& wind);
  void RequestSnapAll(f32 scale);
  void FlipOutputAll(u32 tag);
  void SetSubModelAll();
  // Captures a snapshot on every object the variant does not mask out
  // (the main thread, before queuing a buffered step).
  void CaptureSnapshots(u32 variant);
  // Node matrices of a ponytail into the binding's joint matrices (joints
  // the current variant lacks are left as they are).
  void WritePonytailJoints(const CPonytailObject* ponytail) const;

  ScratchStackHandle& GetScratch() { return m_scratch; }
  ScratchStack* GetScratchStack() const { return m_scratch.stack; }
  IMemoryAllocator* GetAllocator() const { return m_scratch.allocator; }
  u32 GetClothCount() const { return m_clothCount; }
  u32 GetPonytailCount() const { return m_ponytailCount; }
  u32 GetVerletCount() const { return m_verletCount; }
  u32 GetSkinnedCount() const { return m_skinnedCount; }
  CClothObject* GetCloth(u32 i) const { return m_cloth[i]; }
  CPonytailObject* GetPonytail(u32 i) const { return m_ponytails[i]; }
  CVerletClothObject* GetVerlet(u32 i) const { return m_verlet[i]; }
  CSkinnedClothObject* GetSkinned(u32 i) const { return m_skinned[i]; }
  const S_MODEL_OBJECT* GetBinding() const { return m_binding; }

 private:
  template <class F>
  void ForEach(F&& f) const;
  // Steps every object the variant does not mask out; `buffered` steps from
  // each object's acquired snapshot and writes joints through it.
  void StepObjects(u32 variant, f32 dt, bool buffered);
  static CClothObjectSet* Allocate(IMemoryAllocator* allocator, const S_MODEL_OBJECT* binding, u32 cloth,
                                   u32 verlet, u32 ponytails, u32 skinned);
  CClothObjectSet() = default;
  ~CClothObjectSet() = default;

  ScratchStackHandle m_scratch;
  u32 m_clothCount = 0;
  u32 m_ponytailCount = 0;
  u32 m_verletCount = 0;
  u32 m_skinnedCount = 0;
  CClothObject** m_cloth = nullptr;
  CVerletClothObject** m_verlet = nullptr;
  CPonytailObject** m_ponytails = nullptr;
  CSkinnedClothObject** m_skinned = nullptr;
  const S_MODEL_OBJECT* m_binding = nullptr;
  ScratchStack* m_channelPrevious = nullptr;  // the stack a channel worker bound the set away from
  u8 m_paused = 0;

  friend class CClothSimulation;
};

}  // namespace orgl
