#pragma once
// The common base of the simulated cloth kinds: the root frame the points
// live in, gravity and wind, the state flags and their lock, the teleport
// limits, the colliders bound from the model's groups, the variant mask and
// the snapshot double buffer a worker reads the model's joints through.
// Units: centimetres and seconds; matrices are row-vector transforms.
#include <atomic>

#include "engine/core/maths.h"
#include "engine/core/resource.h"
#include "engine/scene/model_attachment.h"
#include "engine/scene/model_data.h"
#include "engine/scene/model_object.h"
#include "platform/sync.h"

namespace orgl {

class CClothObjectSet;

// Collider shape kinds, each a unit shape in the collider's own space.
enum eCLOTH_COLLIDER_KIND : u32 {
  eCLOTH_COLLIDER_SPHERE = 0,
  eCLOTH_COLLIDER_CYLINDER = 1,
  eCLOTH_COLLIDER_NONE = 2,
  eCLOTH_COLLIDER_PLANE = 3,
  eCLOTH_COLLIDER_INNER_SPHERE = 4,
};

// A collider record of a model's collider group (96 bytes).
struct ColliderRecord {
  u32 kind;
  u32 joint;  // bit 31: the sub-model's joint
  u32 unused0[2];
  f32 radius[3];
  u32 unused1;
  S_FLOAT_MATRIX44 local;  // relative to the joint; rows 0-2 scaled by the radii
};
static_assert(sizeof(ColliderRecord) == 96);
static_assert(sizeof(S_MODEL_COLLISION_BOX) == sizeof(ColliderRecord));

// Cloth objects bind only the colliders of groups of this kind.
constexpr u32 kClothColliderGroupKind = 1;

struct ClothColliderBinding {
  const ColliderRecord* record;
  const IModelAttachment* pose;
  u32 enabled;
  S_FLOAT_MATRIX44 frame;  // in the object's root space
};

// What a worker reads of the model: joint arrays and maps of model and
// sub-model, the root joint's matrix and each bound collider's joint matrix.
struct ClothSnapshot {
  const S_FLOAT_MATRIX44* modelJoints;
  const S_FLOAT_MATRIX44* subJoints;
  const u16* modelMap;
  const u16* subMap;
  i32 modelJointCount;
  i32 subJointCount;
  u32 modelLocalCount;  // matrices the joint arrays hold
  u32 subLocalCount;
  const S_FLOAT_MATRIX44* rootMatrix;
  const S_FLOAT_MATRIX44** Colliders() { return reinterpret_cast<const S_FLOAT_MATRIX44**>(this + 1); }
  const S_FLOAT_MATRIX44* const* Colliders() const {
    return reinterpret_cast<const S_FLOAT_MATRIX44* const*>(this + 1);
  }
  // The joint matrix of a reference, or null when the snapshot's map lacks it.
  const S_FLOAT_MATRIX44* Joint(u32 reference) const;
  // The same slot for writing the simulated joints back.
  S_FLOAT_MATRIX44* JointSlot(u32 reference) const { return const_cast<S_FLOAT_MATRIX44*>(Joint(reference)); }
};

// The joint matrix slot of a reference in a binding's current variant (bit
// 31: the sub-model binding); null when the variant lacks the joint.
S_FLOAT_MATRIX44* ClothJointSlot(const S_MODEL_OBJECT& binding, u32 reference);
// The cloth skin list of a record's index (null when the model has none).
const S_MODEL_JOINT_PALETTE* FindClothSkinList(const CModelData* data, i32 list);

// State flags.
constexpr u32 kClothResetPending = 0x1;
constexpr u32 kClothDisabled = 0x2;
constexpr u32 kClothWarpCheck = 0x4;
constexpr u32 kClothMotionLimit = 0x8;
constexpr u32 kClothRootFresh = 0x10;
constexpr u32 kClothSnap = 0x40;
constexpr u32 kClothSettling = 0x100;

// The root-space frame one step of a kind works in.
struct ClothStepFrame {
  S_FLOAT_VECTOR4 rootVelocity;
  S_FLOAT_VECTOR4 rootAcceleration;
  S_FLOAT_VECTOR4 rootAngularVelocity;
  S_FLOAT_VECTOR4 rootAngularAcceleration;
  S_FLOAT_VECTOR4 gravity;  // effective: gravity minus the root acceleration
  S_FLOAT_VECTOR4 wind;
};

class CClothBaseObject : public CResource {
 public:
  // The bytes a kind adds to its allocation for its collider groups plus
  // `extra` bindings.
  static u64 CalcColliderAreaSize(u32 groupCount, const i32* groups, const CModelData* data, u32 extra,
                                  bool doubleBuffered);

  bool IsSafe() const override { return false; }
  // Tells the set, runs the destructor and frees the allocation.
  void Destroy() override;
  virtual void UpdateVariantMask();

  void SetEnable(bool enable);
  void RequestReset();
  void CheckWarpVelocity(const S_FLOAT_VECTOR4& velocity);
  void BeginSettle();
  void ResetRootFrame(const ClothSnapshot* snapshot);
  void ApplyReset(const ClothSnapshot* snapshot);
  void SyncColliders();
  void SetColliderGroups(u32 count, const i32* groups);
  bool AddCollider(const ColliderRecord* record, const IModelAttachment* pose);
  [[nodiscard]] bool ReserveColliders(u32 n);
  void ReleaseColliders();
  bool HasActiveColliders() const;
  void ExcludeJointVariants(u32 reference);
  void SetSubModel(CModelData* subModel);
  void CaptureSnapshot(const S_MODEL_OBJECT& binding);
  ClothSnapshot* AcquireSnapshot();
  void RefreshSnapshotColliders();

  // Root frame (the shared step routines).
  void TrackRootFrame(f32 dt, const ClothSnapshot* snapshot);
  [[nodiscard]] bool BuildStepFrame(ClothStepFrame* frame, f32 dt, f32 invDt, const ClothSnapshot* snapshot,
                                    u8* snapped);

  // Group operations of the set.
  void SetFlagsLocked(u32 bits, bool on);
  void SetWarpLimits(f32 linear, f32 angular);
  void SetWind(const S_FLOAT_VECTOR4& wind);
  void RequestSnap(f32 scale);
  void AddVariantBits(u32 bits) { m_variantMask |= bits; }

  u32 GetFlags() const { return m_flags.load(std::memory_order_acquire); }
  u32 GetVariantMask() const { return m_variantMask; }
  bool IsDoubleBuffered() const { return m_snapshots[0] != m_snapshots[1]; }
  bool IsLocked() const { return m_lock != nullptr; }
  const S_FLOAT_MATRIX44& GetRootMatrix() const { return m_root; }
  const S_FLOAT_MATRIX44& GetRootInverse() const { return m_rootInverse; }
  const S_FLOAT_VECTOR4& GetRootVelocity() const { return m_rootVelocity; }
  const S_FLOAT_VECTOR4& GetRootAngularVelocity() const { return m_rootAngularVelocity; }
  const S_FLOAT_VECTOR4& GetGravity() const { return m_gravity; }
  S_FLOAT_VECTOR4 GetWind() const;
  f32 GetWarpLinearLimit() const { return m_warpLinear; }
  f32 GetWarpAngularLimit() const { return m_warpAngular; }
  f32 GetMotionLinearLimit() const { return m_motionLinear; }
  f32 GetMotionAngularLimit() const { return m_motionAngular; }
  u32 GetColliderCount() const { return m_colliderCount; }
  u32 GetColliderCapacity() const { return m_colliderCapacity; }
  ClothColliderBinding* GetColliders() const { return m_colliders; }
  bool CollidersInObject() const;
  u32 GetSolverMode() const { return m_solverMode; }
  void SetSolverMode(u32 mode) { m_solverMode = mode; }
  void SetCollisionsOn(bool on) { m_collisionsOn = on ? 1 : 0; }
  u32 GetRootJoint() const { return m_rootJoint; }
  f32 GetSettleTimeScale() const { return m_settleTimeScale; }
  CClothObjectSet* GetSet() const { return m_set; }
  const IModelAttachment* GetPoseSource() const { return m_pose; }
  CModelData* GetModelData() const { return m_modelData; }
  CModelData* GetSubModelData() const { return m_subModelData; }
  const ClothSnapshot* GetSnapshot(u32 i) const { return m_snapshots[i]; }

  // Holds the object's lock when it has one (recursive).
  class Guard {
   public:
    explicit Guard(const CClothBaseObject* object) : m_lock(object->m_lock) {
      if (m_lock) plat::EnterCriticalSection(m_lock);
    }
    ~Guard() {
      if (m_lock) plat::LeaveCriticalSection(m_lock);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    plat::CRITICAL_SECTION* m_lock;
  };

 protected:
  CClothBaseObject(u32 allocationSize, u32 kindPartSize, CClothObjectSet* set, CModelData* data,
                   const IModelAttachment* pose, u32 rootJoint, CModelData* subModel, bool doubleBuffered);
  ~CClothBaseObject() override;

  // The new root matrix: the snapshot's, or the pose source's.
  void ReadRootMatrix(S_FLOAT_MATRIX44* out, const ClothSnapshot* snapshot) const;
  void SetFlagBits(u32 bits) { m_flags.fetch_or(bits, std::memory_order_acq_rel); }
  void ClearFlagBits(u32 bits) { m_flags.fetch_and(~bits, std::memory_order_acq_rel); }
  void ClearFlagsLocked(u32 bits);
  // The joint matrix of a reference without a snapshot (null when missing).
  const S_FLOAT_MATRIX44* LiveJoint(u32 reference) const;
  // The inverse of the root joint's matrix: the snapshot's, or the pose
  // source's, or the tracked root's.
  void ReadRootInverse(S_FLOAT_MATRIX44* out, const ClothSnapshot* snapshot) const;
  // Per skin-list entry: bind matrix x joint matrix x root inverse.
  void CalcSkinMatrices(const S_MODEL_JOINT_PALETTE& skins, const ClothSnapshot* snapshot,
                        S_FLOAT_MATRIX44* out) const;
  // Both joint references of every skin-list entry into the variant mask.
  void ExcludeSkinListVariants(const S_MODEL_JOINT_PALETTE* skins);
  // Prepares the bound colliders for a settle (one step over a second) and
  // hands f (count, records) the active ones, under the lock.
  template <class F>
  void WithRestColliders(const ClothSnapshot* snapshot, F&& f);
  // The settle's warm-up time: scaled by the snap scale when asked.
  f32 SettleDuration(f32 time, bool scaled) const {
    return scaled && m_settleTimeScale >= 0 ? time * m_settleTimeScale : time;
  }
  // A joint's current matrix (snapshot or pose source); false when missing.
  bool ReadJointMatrix(u32 reference, const ClothSnapshot* snapshot, S_FLOAT_MATRIX44* out) const;

  u32 m_allocationSize;
  u32 m_variantMask = 0;
  S_FLOAT_MATRIX44 m_root = kIdentityMatrix;
  S_FLOAT_MATRIX44 m_rootInverse = kIdentityMatrix;
  S_FLOAT_VECTOR4 m_rootVelocity{0, 0, 0, 0};
  S_FLOAT_VECTOR4 m_rootAngularVelocity{0, 0, 0, 0};
  std::atomic<u32> m_flags{kClothResetPending | kClothMotionLimit};
  u32 m_rootJoint;
  u32 m_solverMode = 2;
  u32 m_collisionsOn = 1;
  plat::CRITICAL_SECTION* m_lock = nullptr;
  u32 m_snapshotIndices = 0;
  ClothSnapshot* m_snapshots[2] = {nullptr, nullptr};
  ClothSnapshot* m_areaSnapshots[2] = {nullptr, nullptr};  // the in-object buffers
  S_FLOAT_VECTOR4 m_gravity{0, -980, 0, 0};
  S_FLOAT_VECTOR4 m_wind{0, 0, 0, 0};  // under the lock
  const IModelAttachment* m_pose;
  CModelData* m_modelData;
  CModelData* m_subModelData;
  ClothColliderBinding* m_colliders = nullptr;
  f32 m_warpLinear = 1.296e11f;
  f32 m_warpAngular = 3.1977518e7f;
  f32 m_motionLinear = 5.184e7f;
  f32 m_motionAngular = 15791.368f;
  u32 m_colliderCount = 0;
  f32 m_settleTimeScale = -1;
  u32 m_colliderCapacity = 0;
  u32 m_groupCount = 0;
  CClothObjectSet* m_set;
  const i32* m_groups = nullptr;
};

// The model's collider group table (null without one).
const TModelTable<S_MODEL_COLLISION_LIST>* ClothColliderGroups(const CModelData* data);
// A record's collider group list: present when counted, every index a group
// of the model.
bool ValidateColliderGroupList(u32 count, const i32* groups, const CModelData* data);

}  // namespace orgl
