/*
 * Manages what the cloth kinds share: memory laid out behind the object, state flags, root frame,
 * bound colliders and snapshots of joint pointers. The constructor carves bindings, a lock and one
 * or two snapshots out of the object's own allocation; ReserveColliders moves bindings and
 * snapshots to an allocator block when they outgrow it. CaptureSnapshot fills the buffers in turn
 * and AcquireSnapshot hands them out in the same order. Methods that take a snapshot read the
 * model through it, and a null snapshot makes them ask the pose source instead. ApplyReset takes
 * over the current root first and then, if a reset is pending, re-syncs the colliders.
 */
#include "engine/cloth/cloth_base_object.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

#include "engine/cloth/cloth_object_set.h"

namespace orgl {

namespace {

constexpr S_ALLOCATION_INFO kClothInfo = AllocInfo(kAllocTagCloth);

// Adds 15 and clears the low four bits: 1 becomes 16, 16 stays 16, 17 becomes 32. Each part of the
// area is rounded this way so that the next part starts on a 16-byte boundary.
constexpr u64 Align16(u64 n) { return (n + 15) & ~u64{15}; }
constexpr u64 kBindingBytes = Align16(sizeof(ClothColliderBinding));
constexpr u64 kLockBytes = Align16(sizeof(plat::CRITICAL_SECTION));
// One collider matrix pointer per binding follows the snapshot directly, which is where
// ClothSnapshot::Colliders() looks for them.
constexpr u64 SnapshotBytes(u64 capacity) { return Align16(sizeof(ClothSnapshot) + capacity * sizeof(void*)); }
// The memory order is bindings, lock, snapshots. The constructor and ReserveColliders both derive
// their pointers from that order, so a change here must be repeated in both. The lock's bytes are
// counted even when there is one buffer.
constexpr u64 AreaBytes(u64 capacity, bool doubleBuffered) {
  return capacity * kBindingBytes + kLockBytes + (doubleBuffered ? 2 : 1) * SnapshotBytes(capacity);
}

// The map of a model binding's current variant (group): entries and count.
void VariantMap(const S_MODEL_OBJECT& binding, const u16** map, i32* count, u32* local) {
  // Without a skeleton the map is null and both counts are zero, which makes ClothSnapshot::Joint
  // return null for any reference.
  const S_MODEL_SKELETON* skeleton = GetObjectSkeleton(binding);
  *map = skeleton ? skeleton->Map() : nullptr;
  *count = skeleton ? skeleton->mapCountA : 0;
  *local = skeleton ? skeleton->localBoneCount : 0;
}

}  // namespace

const TModelTable<S_MODEL_COLLISION_LIST>* ClothColliderGroups(const CModelData* data) {
  return data ? data->GetCollision() : nullptr;
}

// An empty list passes even with null groups or no model, since nothing would be read. Otherwise,
// in a table of 4 groups, the indices 0 to 3 pass; negative ones are caught before the cast to
// unsigned.
bool ValidateColliderGroupList(u32 count, const i32* groups, const CModelData* data) {
  if (count == 0) return true;
  const TModelTable<S_MODEL_COLLISION_LIST>* table = ClothColliderGroups(data);
  if (!groups || !table) return false;
  for (u32 g = 0; g < count; ++g)
    if (groups[g] < 0 || static_cast<u32>(groups[g]) >= table->count) return false;
  return true;
}

// Resolves in two steps: the reference without its top bit indexes the map, and the map entry
// indexes the joint array. With 0x80000002 and subMap[2] holding 5, the result is &subJoints[5].
const S_FLOAT_MATRIX44* ClothSnapshot::Joint(u32 reference) const {
  const bool sub = (reference & kParentBoneBit) != 0;
  const u32 index = reference & ~kParentBoneBit;
  const u16* map = sub ? subMap : modelMap;
  const i32 count = sub ? subJointCount : modelJointCount;
  const S_FLOAT_MATRIX44* joints = sub ? subJoints : modelJoints;
  const u32 local = sub ? subLocalCount : modelLocalCount;
  // The index is tested before map[index] is read. The entry is then tested against the local
  // count, because the map and the joint array have separate lengths.
  if (!map || !joints || index >= static_cast<u32>(count) || map[index] == kUnmappedBone || map[index] >= local)
    return nullptr;
  return &joints[map[index]];
}

// Resolves like ClothSnapshot::Joint, but from the binding as it is now and with a writable
// result.
S_FLOAT_MATRIX44* ClothJointSlot(const S_MODEL_OBJECT& binding, u32 reference) {
  const S_MODEL_OBJECT* owner = &binding;
  if (reference & kParentBoneBit) {
    owner = binding.parent;
    if (!owner) return nullptr;
  }
  const S_MODEL_SKELETON* skeleton = GetObjectSkeleton(*owner);
  const u32 index = reference & ~kParentBoneBit;
  if (!skeleton || !owner->boneMatrices || index >= skeleton->mapCountA) return nullptr;
  const u16 entry = skeleton->Map()[index];
  if (entry == kUnmappedBone || entry >= skeleton->localBoneCount) return nullptr;
  return owner->boneMatrices + entry;
}

const S_MODEL_JOINT_PALETTE* FindClothSkinList(const CModelData* data, i32 list) {
  if (!data) return nullptr;
  // The table is shifted by one: list -1 is entry 0 and list 0 is entry 1. The sum is done in 64
  // bits so that the largest i32 cannot overflow.
  const i64 at = i64{list} + 1;
  const auto& palettes = data->GetJointPalettes();
  return at >= 0 && at < palettes.count ? palettes.items[at] : nullptr;
}

// Counts every box of each valid group, including groups of a kind that SetColliderGroups does not
// bind, so the size can exceed the need. Groups of 3 and 5 boxes with an extra of 2 give room for
// 10 bindings. Invalid indices add nothing.
u64 CClothBaseObject::CalcColliderAreaSize(u32 groupCount, const i32* groups, const CModelData* data, u32 extra,
                                           bool doubleBuffered) {
  const TModelTable<S_MODEL_COLLISION_LIST>* table = ClothColliderGroups(data);
  u64 bindings = extra;
  for (u32 g = 0; g < groupCount; ++g)
    if (table && groups[g] >= 0 && static_cast<u32>(groups[g]) < table->count)
      bindings += table->items[groups[g]].boxCount;
  return AreaBytes(bindings, doubleBuffered);
}

CClothBaseObject::CClothBaseObject(u32 allocationSize, u32 kindPartSize, CClothObjectSet* set, CModelData* data,
                                   const IModelAttachment* pose, u32 rootJoint, CModelData* subModel,
                                   bool doubleBuffered)
    : m_allocationSize(allocationSize),
      m_rootJoint(rootJoint),
      m_pose(pose),
      m_modelData(data),
      m_subModelData(subModel),
      m_set(set) {
  // The object holds one reference on each model; the destructor drops them and SetSubModel
  // exchanges the second.
  if (data) AddResourceRef(data);
  if (subModel) AddResourceRef(subModel);
  // The concrete kind's own members must fit in kindPartSize, or the bindings that start here
  // would overlap them.
  u8* area = reinterpret_cast<u8*>(this) + Align16(kindPartSize);
  const u64 free = allocationSize > Align16(kindPartSize) ? allocationSize - Align16(kindPartSize) : 0;
  const u32 buffers = doubleBuffered ? 2 : 1;
  const u64 fixed = kLockBytes + buffers * SnapshotBytes(0);
  // Divides what the fixed parts leave by the cost of one more collider: a binding plus a pointer
  // in each snapshot. The comparison first keeps the unsigned subtraction from wrapping when the
  // space is too small.
  u64 capacity = free > fixed ? (free - fixed) / (kBindingBytes + buffers * sizeof(void*)) : 0;
  // The guess ignores the snapshots' alignment: settle on the largest fit.
  while (capacity > 0 && AreaBytes(capacity, doubleBuffered) > free) --capacity;
  while (AreaBytes(capacity + 1, doubleBuffered) <= free) ++capacity;
  assert(AreaBytes(capacity, doubleBuffered) <= free);
  m_colliderCapacity = static_cast<u32>(capacity);
  m_colliders = reinterpret_cast<ClothColliderBinding*>(area);
  u8* lock = area + capacity * kBindingBytes;
  u8* snapshots = lock + kLockBytes;
  // Only a double-buffered object gets a lock. Otherwise m_lock stays null and Guard does nothing.
  if (doubleBuffered) {
    m_lock = new (lock) plat::CRITICAL_SECTION;
    plat::InitializeCriticalSection(m_lock);
  }
  // With one buffer both slots hold the same pointer, and that equality is what IsDoubleBuffered
  // tests.
  m_snapshots[0] = reinterpret_cast<ClothSnapshot*>(snapshots);
  m_snapshots[1] = doubleBuffered ? reinterpret_cast<ClothSnapshot*>(snapshots + SnapshotBytes(capacity))
                                  : m_snapshots[0];
  // Kept so that ReleaseColliders can return to these buffers after a move to a block.
  m_areaSnapshots[0] = m_snapshots[0];
  m_areaSnapshots[1] = m_snapshots[1];
  // Zeroed so that a snapshot read before the first capture has no maps and no root matrix, which
  // the readers handle as missing.
  std::memset(static_cast<void*>(m_snapshots[0]), 0, SnapshotBytes(capacity));
  if (doubleBuffered) std::memset(static_cast<void*>(m_snapshots[1]), 0, SnapshotBytes(capacity));
}

CClothBaseObject::~CClothBaseObject() {
  // Has to come before the lock is deleted, because it enters the lock through Guard.
  ReleaseColliders();
  if (m_modelData) ReleaseResourceRef(m_modelData);
  if (m_subModelData) ReleaseResourceRef(m_subModelData);
  if (m_lock) plat::DeleteCriticalSection(m_lock);
}

void CClothBaseObject::Destroy() {
  // The set and the allocator are fetched while the object still exists; after the destructor call
  // only its address may be used.
  CClothObjectSet* set = m_set;
  IMemoryAllocator* allocator = set->GetAllocator();
  set->GetScratch().Unreserve();
  this->~CClothBaseObject();
  allocator->Free(this);
}

// Tells by address whether the bindings lie in the object's own allocation. If they don't, they
// are a separate block that must be freed. Null also gives false, so callers test m_colliders
// first.
bool CClothBaseObject::CollidersInObject() const {
  const u8* self = reinterpret_cast<const u8*>(this);
  const u8* array = reinterpret_cast<const u8*>(m_colliders);
  return array >= self && array < self + m_allocationSize;
}

void CClothBaseObject::ClearFlagsLocked(u32 bits) {
  Guard guard(this);
  ClearFlagBits(bits);
}

void CClothBaseObject::SetFlagsLocked(u32 bits, bool on) {
  // The flag word is atomic by itself; the lock makes the change wait for longer sections such as
  // SetEnable.
  Guard guard(this);
  if (on) SetFlagBits(bits);
  else ClearFlagBits(bits);
}

void CClothBaseObject::SetEnable(bool enable) {
  Guard guard(this);
  if (!enable) {
    SetFlagBits(kClothDisabled);
    return;
  }
  if (!(GetFlags() & kClothDisabled)) return;
  // With a reset pending the sync is left to ApplyReset. Otherwise the colliders are brought to
  // the current pose before the flag is cleared. SyncColliders enters the lock again, which works
  // because it is recursive.
  if (!(GetFlags() & kClothResetPending)) SyncColliders();
  ClearFlagBits(kClothDisabled);
}

void CClothBaseObject::RequestReset() { SetFlagsLocked(kClothResetPending, true); }

void CClothBaseObject::CheckWarpVelocity(const S_FLOAT_VECTOR4& v) {
  // Compares squared length with the squared limit, so no root is needed.
  if ((GetFlags() & kClothWarpCheck) && Vec3Dot(&v, &v) > m_warpLinear) SetFlagBits(kClothResetPending);
}

void CClothBaseObject::BeginSettle() { SetFlagsLocked(kClothSettling, true); }

void CClothBaseObject::SetWarpLimits(f32 linear, f32 angular) {
  Guard guard(this);
  // Limits are stored squared: 10 is kept as 100. Code that reads them must compare squared
  // values.
  m_warpLinear = linear * linear;
  m_warpAngular = angular * angular;
}

void CClothBaseObject::SetWind(const S_FLOAT_VECTOR4& wind) {
  Guard guard(this);
  // The caller's w is dropped, so the stored wind is a pure direction vector.
  m_wind = {wind.x, wind.y, wind.z, 0};
}

S_FLOAT_VECTOR4 CClothBaseObject::GetWind() const {
  Guard guard(this);
  return m_wind;
}

void CClothBaseObject::RequestSnap(f32 scale) {
  Guard guard(this);
  SetFlagBits(kClothSnap);
  // SettleDuration applies the scale only when it is zero or more; a negative one leaves the time
  // as it is.
  m_settleTimeScale = scale;
}

// A snapshot without a root matrix falls back to the last tracked root, not to the pose source.
// Only a null snapshot reads the pose source.
void CClothBaseObject::ReadRootMatrix(S_FLOAT_MATRIX44* out, const ClothSnapshot* snapshot) const {
  if (snapshot && snapshot->rootMatrix) {
    *out = *snapshot->rootMatrix;
    // The last column is forced to 0, 0, 0, 1, whatever the source matrix holds there, so the
    // result is a proper affine transform.
    out->m[0][3] = out->m[1][3] = out->m[2][3] = 0;
    out->m[3][3] = 1;
  } else if (!snapshot && m_pose) {
    m_pose->GetAttachMatrix(m_rootJoint, out);
  } else {
    *out = m_root;
  }
}

const S_FLOAT_MATRIX44* CClothBaseObject::LiveJoint(u32 reference) const {
  return m_pose ? m_pose->GetMatrixPointer(reference) : nullptr;
}

// Chooses its source by the same conditions as ReadRootMatrix, so both describe the same root
// within a step. A snapshot root that cannot be inverted gives identity.
void CClothBaseObject::ReadRootInverse(S_FLOAT_MATRIX44* out, const ClothSnapshot* snapshot) const {
  if (snapshot && snapshot->rootMatrix) {
    S_FLOAT_MATRIX44 root = *snapshot->rootMatrix;
    root.m[0][3] = root.m[1][3] = root.m[2][3] = 0;
    root.m[3][3] = 1;
    if (!InverseAffineMatrix(out, &root)) *out = kIdentityMatrix;
  } else if (!snapshot && m_pose) {
    m_pose->GetAttachMatrix2(m_rootJoint, out);
  } else {
    *out = m_rootInverse;
  }
}

// Has no fallback to a tracked value: on false, out is left untouched.
bool CClothBaseObject::ReadJointMatrix(u32 reference, const ClothSnapshot* snapshot, S_FLOAT_MATRIX44* out) const {
  if (snapshot) {
    const S_FLOAT_MATRIX44* j = snapshot->Joint(reference);
    if (!j) return false;
    *out = *j;
    out->m[0][3] = out->m[1][3] = out->m[2][3] = 0;
    out->m[3][3] = 1;
    return true;
  }
  if (!m_pose) return false;
  m_pose->GetAttachMatrix(reference, out);
  return true;
}

// The caller provides room for skins.count matrices in out. With row vectors the product order
// means that a point passes through the bind matrix, then the joint, then the root inverse.
void CClothBaseObject::CalcSkinMatrices(const S_MODEL_JOINT_PALETTE& skins, const ClothSnapshot* snapshot,
                                        S_FLOAT_MATRIX44* out) const {
  S_FLOAT_MATRIX44 rootInverse;
  ReadRootInverse(&rootInverse, snapshot);
  for (u32 k = 0; k < skins.count; ++k) {
    const S_MODEL_JOINT_ENTRY& e = skins.Entries()[k];
    // matrixIndex and word2 are separate references, each with its own sub-model bit, so the bind
    // matrix and the joint may come from different models.
    const CModelData* bindSource = (e.matrixIndex & kParentBoneBit) ? m_subModelData : m_modelData;
    const u32 bindIndex = e.matrixIndex & ~kParentBoneBit;
    const S_FLOAT_MATRIX44& b = bindSource && bindIndex < bindSource->GetInverseBindMatrices().count
                                    ? bindSource->GetInverseBindMatrices().items[bindIndex]
                                    : kIdentityMatrix;
    S_FLOAT_MATRIX44 bj;
    if (snapshot) {
      const S_FLOAT_MATRIX44* j = snapshot->Joint(e.word2);
      // A joint the snapshot lacks leaves the bind matrix alone in place of the product.
      if (j) Mat44Multiply(&bj, &b, j);
      else bj = b;
    } else if (m_pose) {
      m_pose->MultiplyByAttachMatrix(e.word2, &bj, &b);
    } else {
      bj = b;
    }
    Mat44Multiply(&out[k], &bj, &rootInverse);
  }
}

void CClothBaseObject::ResetRootFrame(const ClothSnapshot* snapshot) {
  // Cleared because the root is about to jump to a new place, and that jump must not count as
  // motion.
  m_rootVelocity = {0, 0, 0, 0};
  m_rootAngularVelocity = {0, 0, 0, 0};
  S_FLOAT_MATRIX44 n;
  ReadRootMatrix(&n, snapshot);
  m_root = n;
  if (!InverseAffineMatrix(&m_rootInverse, &m_root)) m_rootInverse = kIdentityMatrix;
  SetFlagsLocked(kClothRootFresh, true);
}

// The root frame is reset on each call, the colliders only when a reset is pending. The flag is
// cleared after the sync has run.
void CClothBaseObject::ApplyReset(const ClothSnapshot* snapshot) {
  ResetRootFrame(snapshot);
  if (!(GetFlags() & kClothResetPending)) return;
  SyncColliders();
  ClearFlagsLocked(kClothResetPending);
}

// Each frame is local x joint x inverse root. With an identity local, the root at the origin and
// the joint 50 up, frame.m[3][1] becomes 50. A root that cannot be inverted counts as identity.
void CClothBaseObject::SyncColliders() {
  Guard guard(this);
  if (m_colliderCount == 0 || !m_pose) return;
  S_FLOAT_MATRIX44 root, inverse;
  m_pose->GetBoneWorldMatrix(m_rootJoint, &root);
  if (!InverseAffineMatrix(&inverse, &root)) inverse = kIdentityMatrix;
  for (u32 i = 0; i < m_colliderCount; ++i) {
    ClothColliderBinding& b = m_colliders[i];
    S_FLOAT_MATRIX44 joint, relative;
    b.pose->GetBoneWorldMatrix(b.record->joint, &joint);
    Mat44Multiply(&relative, &joint, &inverse);
    Mat44Multiply(&b.frame, &b.record->local, &relative);
    if (b.record->kind == eCLOTH_COLLIDER_PLANE) {
      // Works on a copy because b.frame is also the output. A plane's frame is rebuilt from its
      // forward row, up row and position.
      const S_FLOAT_MATRIX44 f = b.frame;
      const S_FLOAT_VECTOR4 forward{f.m[2][0], f.m[2][1], f.m[2][2], 0};
      const S_FLOAT_VECTOR4 up{f.m[1][0], f.m[1][1], f.m[1][2], 0};
      const S_FLOAT_VECTOR4 at{f.m[3][0], f.m[3][1], f.m[3][2], 1};
      MatrixLookAt(&b.frame, &forward, &up, &at);
    }
  }
}

void CClothBaseObject::SetColliderGroups(u32 count, const i32* groups) {
  // Only the pointer is kept, so the caller's array must outlive its use here; UpdateVariantMask
  // reads it again later.
  m_groupCount = count;
  m_groups = groups;
  const TModelTable<S_MODEL_COLLISION_LIST>* table = ClothColliderGroups(m_modelData);
  if (!table) return;
  u32 total = 0;
  for (u32 g = 0; g < count; ++g)
    if (groups[g] >= 0 && static_cast<u32>(groups[g]) < table->count) total += table->items[groups[g]].boxCount;
  // Reserving the total up front avoids repeated moves while binding. A failure is ignored here
  // because AddCollider tries to grow by itself.
  if (m_colliderCapacity < total) (void)ReserveColliders(total);
  if (!m_pose) return;
  for (u32 g = 0; g < count; ++g) {
    if (groups[g] < 0 || static_cast<u32>(groups[g]) >= table->count) continue;
    const S_MODEL_COLLISION_LIST& group = table->items[groups[g]];
    if (group.word != kClothColliderGroupKind) continue;
    const ColliderRecord* records = reinterpret_cast<const ColliderRecord*>(group.boxes);
    for (u32 c = 0; c < group.boxCount; ++c) AddCollider(&records[c], m_pose);
  }
}

// The pair of record and pose identifies a binding. False means either that the pair is already
// bound or that growing failed.
bool CClothBaseObject::AddCollider(const ColliderRecord* record, const IModelAttachment* pose) {
  Guard guard(this);
  for (u32 i = 0; i < m_colliderCount; ++i)
    if (m_colliders[i].record == record && m_colliders[i].pose == pose) return false;
  // Doubles, but to no less than 16: a capacity of 3 grows to 16, one of 20 to 40.
  if (m_colliderCount >= m_colliderCapacity && !ReserveColliders(std::max(m_colliderCapacity * 2, 16u))) return false;
  ClothColliderBinding& b = m_colliders[m_colliderCount++];
  b.record = record;
  b.pose = pose;
  b.enabled = 1;
  // The frame stays identity until SyncColliders or other code computes it.
  b.frame = kIdentityMatrix;
  return true;
}

bool CClothBaseObject::ReserveColliders(u32 n) {
  Guard guard(this);
  if (n < m_colliderCapacity) return true;
  // Growth at least doubles: with a capacity of 8, a request for 10 gives 16 and one for 40 gives
  // 40.
  const u32 capacity = std::max(n, m_colliderCapacity * 2);
  const bool doubled = IsDoubleBuffered();
  u8* block = static_cast<u8*>(m_set->GetAllocator()->AllocAligned(AreaBytes(capacity, doubled), 16, &kClothInfo));
  if (!block) return false;
  auto* bindings = reinterpret_cast<ClothColliderBinding*>(block);
  if (m_colliderCount) std::memcpy(static_cast<void*>(bindings), m_colliders, sizeof(ClothColliderBinding) * m_colliderCount);
  // Skips the lock's bytes to keep the common layout; the lock itself stays in the object.
  u8* snapshots = block + capacity * kBindingBytes + kLockBytes;
  ClothSnapshot* moved[2];
  moved[0] = reinterpret_cast<ClothSnapshot*>(snapshots);
  moved[1] = doubled ? reinterpret_cast<ClothSnapshot*>(snapshots + SnapshotBytes(capacity)) : moved[0];
  for (u32 i = 0; i < (doubled ? 2u : 1u); ++i) {
    std::memset(static_cast<void*>(moved[i]), 0, SnapshotBytes(capacity));
    std::memcpy(static_cast<void*>(moved[i]), m_snapshots[i],
                sizeof(ClothSnapshot) + m_colliderCount * sizeof(void*));
  }
  // The old block also holds the old snapshots, so it may be freed only after both copies are
  // done.
  if (m_colliders && !CollidersInObject()) m_set->GetAllocator()->Free(m_colliders);
  m_colliders = bindings;
  m_snapshots[0] = moved[0];
  m_snapshots[1] = moved[1];
  m_colliderCapacity = capacity;
  return true;
}

void CClothBaseObject::ReleaseColliders() {
  Guard guard(this);
  if (m_colliders && !CollidersInObject()) {
    m_set->GetAllocator()->Free(m_colliders);
    m_colliders = nullptr;
    // The snapshots moved with the block: back to the in-object buffers.
    m_snapshots[0] = m_areaSnapshots[0];
    m_snapshots[1] = m_areaSnapshots[1];
  }
  m_colliderCount = 0;
  // Zero even when the bindings are in the object, so the next AddCollider goes through
  // ReserveColliders.
  m_colliderCapacity = 0;
}

bool CClothBaseObject::HasActiveColliders() const {
  if (!m_collisionsOn || m_colliderCount == 0) return false;
  for (u32 i = 0; i < m_colliderCount; ++i)
    if (m_colliders[i].enabled) return true;
  return false;
}

// Sets the bit of each variant that lacks the joint, because it has no skeleton, a map that is too
// short or an unmapped entry. Bits are only added, never cleared.
void CClothBaseObject::ExcludeJointVariants(u32 reference) {
  const CModelData* data = (reference & kParentBoneBit) ? m_subModelData : m_modelData;
  if (!data) return;
  const S_MODEL_MESH_GROUPS* groups = data->GetMeshGroups();
  if (!groups || !groups->firstKind0) return;
  const u32 index = reference & ~kParentBoneBit;
  u32 v = 0;
  for (S_MODEL_MESH_GROUP* const* g = groups->firstKind0; g < groups->groups + groups->count; ++g) {
    // Only groups of kind 0 are numbered. With kinds 0, 2, 0 the last group is variant 1, not 2.
    if ((*g)->kind != 0) continue;
    const S_MODEL_SKELETON* skeleton = (*g)->skeleton;
    if (!skeleton || skeleton->mapCountA <= index || skeleton->Map()[index] == kUnmappedBone)
      m_variantMask |= 1u << (v % 32);
    ++v;
  }
}

void CClothBaseObject::ExcludeSkinListVariants(const S_MODEL_JOINT_PALETTE* skins) {
  if (!skins) return;
  for (u32 k = 0; k < skins->count; ++k) {
    ExcludeJointVariants(skins->Entries()[k].word1);
    ExcludeJointVariants(skins->Entries()[k].word2);
  }
}

void CClothBaseObject::UpdateVariantMask() {
  ExcludeJointVariants(m_rootJoint);
  const TModelTable<S_MODEL_COLLISION_LIST>* table = ClothColliderGroups(m_modelData);
  if (!table) return;
  for (u32 g = 0; g < m_groupCount; ++g) {
    // Applies the same tests as SetColliderGroups, so only joints of colliders it would bind
    // affect the mask.
    if (m_groups[g] < 0 || static_cast<u32>(m_groups[g]) >= table->count) continue;
    const S_MODEL_COLLISION_LIST& group = table->items[m_groups[g]];
    if (group.word != kClothColliderGroupKind) continue;
    const ColliderRecord* records = reinterpret_cast<const ColliderRecord*>(group.boxes);
    for (u32 c = 0; c < group.boxCount; ++c) ExcludeJointVariants(records[c].joint);
  }
}

void CClothBaseObject::SetSubModel(CModelData* subModel) {
  if (subModel == m_subModelData) return;
  if (subModel) AddResourceRef(subModel);
  if (m_subModelData) ReleaseResourceRef(m_subModelData);
  m_subModelData = subModel;
  // The joints behind sub-model references have changed, so the cloth must start over.
  // UpdateVariantMask is virtual, so a kind's override runs as well.
  RequestReset();
  UpdateVariantMask();
}

void CClothBaseObject::CaptureSnapshot(const S_MODEL_OBJECT& binding) {
  ClothSnapshot* s;
  {
    Guard guard(this);
    // Bit 0 of m_snapshotIndices selects the buffer to write and bit 1 the one to read. From 0,
    // two captures fill buffers 0 and 1 and bring bit 0 back to 0.
    s = m_snapshots[m_snapshotIndices & 1];
    m_snapshotIndices ^= 1;
  }
  // Addresses are stored, not matrices, so the joint arrays must stay alive while the snapshot is
  // in use.
  s->modelJoints = binding.boneMatrices;
  VariantMap(binding, &s->modelMap, &s->modelJointCount, &s->modelLocalCount);
  if (binding.parent) {
    s->subJoints = binding.parent->boneMatrices;
    VariantMap(*binding.parent, &s->subMap, &s->subJointCount, &s->subLocalCount);
  } else {
    // Buffers are reused, so pointers from an earlier parent must be cleared here.
    s->subJoints = nullptr;
    s->subMap = nullptr;
    s->subJointCount = 0;
    s->subLocalCount = 0;
  }
  s->rootMatrix = m_pose ? m_pose->GetMatrixPointer(m_rootJoint) : nullptr;
  for (u32 i = 0; i < m_colliderCount; ++i)
    s->Colliders()[i] = m_colliders[i].pose->GetMatrixPointer(m_colliders[i].record->joint);
}

ClothSnapshot* CClothBaseObject::AcquireSnapshot() {
  Guard guard(this);
  // Flips only the read bit, so reads follow the capture order: buffer 0, then 1, then 0 again.
  // Nothing here checks that the buffer holds a new capture.
  ClothSnapshot* s = m_snapshots[(m_snapshotIndices >> 1) & 1];
  m_snapshotIndices ^= 2;
  return s;
}

void CClothBaseObject::RefreshSnapshotColliders() {
  if (!IsDoubleBuffered()) return;
  Guard guard(this);
  ClothSnapshot* s = m_snapshots[m_snapshotIndices & 1];
  for (u32 i = 0; i < m_colliderCount; ++i)
    s->Colliders()[i] = m_colliders[i].pose->GetMatrixPointer(m_colliders[i].record->joint);
}

}  // namespace orgl
