/*
 * Keeps a pose's model-space and parent-relative transforms consistent while nodes are moved,
 * reparented, loaded and written out. m_dirty marks a model-space transform that must be
 * recomputed, and m_jointWords marks a local one that must be rebuilt, so whichever side was
 * written last is the source for the other. Model-space writes first settle the locals of
 * descendants, and reparenting first settles the node's model-space transform. Import fills the
 * locals and marks the model side out of date, while export rebuilds stale locals before copying
 * them. The code depends on parents having lower indices than their children.
 */
#include "engine/ik/pose_access.h"

#include <cassert>

#include "engine/ik/ik_vector.h"

namespace orgl {
using namespace ik;

void MakeTransformLocal(S_JOINT_TRANSFORM* t, const S_JOINT_TRANSFORM* parent) {
  const Q4 inverse = Conj(parent->rotation);
  StoreNormalised(&t->rotation, Mul(inverse, t->rotation));
  t->scale.x /= parent->scale.x;
  t->scale.y /= parent->scale.y;
  t->scale.z /= parent->scale.z;
  // The scale is divided out after the rotation is undone. For a parent at (10, 0, 0), turned 90
  // degrees about z with scale 2, a point at (10, 6, 0) becomes (0, 6, 0), then (6, 0, 0), then
  // (3, 0, 0). No component of the parent's scale may be zero.
  const V4 p = Rotate(inverse, Sub(t->translation, parent->translation));
  t->translation = {p.x / parent->scale.x, p.y / parent->scale.y, p.z / parent->scale.z, 0.0f};
}

void RefreshLocalTransform(CPose* pose, u32 node) {
  assert(node < pose->m_jointCount);
  if (pose->m_jointWords[node] == 0) return;
  // A set word means that m_world holds the node's current transform, so it is read directly,
  // while the parent is fetched through GetWorldMatrix.
  S_JOINT_TRANSFORM local = pose->m_world[node];
  const u32 parent = pose->m_parents[node];
  // A node without a parent keeps its model-space transform as its local one.
  if (parent != kNoParentJoint) MakeTransformLocal(&local, GetWorldMatrix(pose, parent));
  pose->m_local[node] = local;
  pose->m_jointWords[node] = 0;
}

namespace {
// Parents precede children, so a walk up from j that drops below `node`
// without meeting it cannot reach it.
bool IsDescendant(const CPose* pose, u32 j, u32 node) {
  u32 p = pose->m_parents[j];
  while (p != kNoParentJoint && p > node) p = pose->m_parents[p];
  // The node is not its own descendant: its parent has a lower index, so the walk ends below it.
  return p == node;
}
}  // namespace

void RefreshDescendantLocals(CPose* pose, u32 node) {
  for (u32 j = node + 1; j < pose->m_jointCount; ++j) {
    if (pose->m_jointWords[j] != 0 && IsDescendant(pose, j, node)) RefreshLocalTransform(pose, j);
  }
}

void SetModelTransform(CPose* pose, u32 node, const S_JOINT_TRANSFORM& transform) {
  assert(node < pose->m_jointCount);
  // Must come before the write. A stale local is derived from its parent's present transform;
  // rebuilt afterwards, it would absorb the move and the child would stay where it was.
  RefreshDescendantLocals(pose, node);
  pose->m_world[node] = transform;
  // The new transform is current, and clearing the mark keeps it from being recomputed out of the
  // node's old local.
  pose->m_dirty[node] = 0;
  pose->m_jointWords[node] = 1;
  for (u32 j = node + 1; j < pose->m_jointCount; ++j) {
    if (IsDescendant(pose, j, node)) pose->m_dirty[j] = 1;
  }
}

bool SetNodeParent(CPose* pose, u32 node, u32 newParent) {
  if (node >= pose->m_jointCount) return false;
  if (newParent != kNoParentJoint && newParent >= node) return false;
  // Settles the model-space transform while the old parent is still in the table. After the
  // switch, the old local would be applied to the wrong parent.
  UpdateHierarchyMatrix(pose, node);
  pose->m_parents[node] = newParent;
  pose->m_jointWords[node] = 1;
  return true;
}

bool ImportPose(std::span<S_IK_POSE_RECORD> records, std::span<const u32> parents, S_IK_SCRATCH* scratch,
                bool moveRootOffset, S_FLOAT_VECTOR4* rootOffset, CPose* pose) {
  const u32 n = pose->m_jointCount;
  *rootOffset = {0.0f, 0.0f, 0.0f, 0.0f};
  if (records.size() < n || parents.size() < n) return false;
  for (u32 k = 0; k < n; ++k) {
    if (parents[k] != kNoParentJoint && parents[k] >= k) return false;
  }
  // Both working arrays must fit before anything is touched.
  auto take = [scratch](u64 bytes) -> u8* {
    const uintptr_t base = reinterpret_cast<uintptr_t>(scratch->base);
    // Rounds the address, not the offset, up to 16 bytes. For an aligned base, used = 3 and six
    // joints, the transforms start at 16 and end at 304, and the indices end at 328.
    const uintptr_t at = (base + scratch->used + 15) & ~uintptr_t{15};
    const u64 end = (at - base) + bytes;
    if (scratch->base == nullptr || end > scratch->capacity) return nullptr;
    scratch->used = end;
    return reinterpret_cast<u8*>(at);
  };
  // The working arrays are reserved (callers size their area by them) but the
  // pose is filled in place: every check is behind us, and one pass over the
  // joints is cheaper than staging them.
  const u64 usedBefore = scratch->used;
  const u8* transforms = take(u64{n} * sizeof(S_JOINT_TRANSFORM));
  const u8* indices = take(u64{n} * sizeof(u32));
  if (n != 0 && (transforms == nullptr || indices == nullptr)) {
    // Gives back the first reservation when the second one doesn't fit.
    scratch->used = usedBefore;
    return false;
  }
  for (u32 k = 0; k < n; ++k) {
    S_IK_POSE_RECORD& r = records[k];
    StoreNormalised(&r.rotation, r.rotation);
    pose->m_local[k] = {r.translation, r.rotation, {r.scale.x, r.scale.y, r.scale.z, 1.0f}};
    // The locals are now the source for every joint, so each model-space transform is marked for
    // recomputing.
    pose->m_dirty[k] = 1;
    pose->m_jointWords[k] = 0;
    pose->m_parents[k] = parents[k];
  }
  if (moveRootOffset && n > 1) {
    const V4 p = pose->m_local[1].translation;
    *rootOffset = {p.x, 0.0f, p.z, p.w};
    pose->m_local[1].translation = {0.0f, p.y, 0.0f, 0.0f};
    for (u32 k = 2; k < n; ++k) {
      // Deeper nodes follow their parent, so shifting them too would count the offset twice. With
      // an offset of (5, -7), a child of node 0 at x = 2, z = 0 moves to x = -3, z = 7.
      if (pose->m_parents[k] != 0) continue;
      V4& t = pose->m_local[k].translation;
      t = {t.x - p.x, t.y, t.z - p.z, 0.0f};
    }
  }
  return true;
}

bool ImportPoseWithParent(std::span<S_IK_POSE_RECORD> records, std::span<const u32> parents, u32 node, u32 newParent,
                          S_IK_SCRATCH* scratch, bool moveRootOffset, S_FLOAT_VECTOR4* rootOffset, CPose* pose,
                          u32* previousParent) {
  // Checked before the import so that a bad node leaves the pose untouched.
  if (node >= pose->m_jointCount) return false;
  if (!ImportPose(records, parents, scratch, moveRootOffset, rootOffset, pose)) return false;
  *previousParent = pose->m_parents[node];
  // A refused parent leaves the imported one in place; the caller restores
  // *previousParent either way.
  (void)SetNodeParent(pose, node, newParent);
  return true;
}

bool ExportPose(CPose* pose, std::span<S_IK_POSE_RECORD> records) {
  const u32 n = pose->m_jointCount;
  if (records.size() < n) return false;
  for (u32 k = 0; k < n; ++k) {
    RefreshLocalTransform(pose, k);
    const S_JOINT_TRANSFORM& local = pose->m_local[k];
    S_IK_POSE_RECORD& r = records[k];
    // The record's fourth scale float is kept.
    r.scale = {local.scale.x, local.scale.y, local.scale.z, r.scale.w};
    r.rotation = local.rotation;
    r.translation = local.translation;
  }
  return true;
}

bool ExportPoseWithParent(CPose* pose, u32 node, u32 temporaryParent, std::span<S_IK_POSE_RECORD> records) {
  if (node >= pose->m_jointCount || records.size() < pose->m_jointCount) return false;
  const u32 remembered = pose->m_parents[node];
  // A refused temporary parent doesn't stop the export: the node is written under its present
  // parent, and there is nothing to restore.
  const bool moved = SetNodeParent(pose, node, temporaryParent);
  const bool exported = ExportPose(pose, records);
  if (moved) {
    [[maybe_unused]] const bool restored = SetNodeParent(pose, node, remembered);
    assert(restored);
  }
  return exported;
}

}  // namespace orgl
