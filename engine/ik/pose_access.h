#pragma once
// Moving a pose's transforms between model space and parent space, setting a
// node's model-space transform without dragging its descendants, reparenting,
// and the whole-pose import and export of a model object's pose records.
//
// The pose's per-joint words (CPose::m_jointWords) are the local-stale flags
// here: non-zero means the parent-relative transform must be rebuilt from the
// model-space ones before it is read.
#include <span>

#include "engine/core/pose.h"

namespace orgl {

// A model object's per-node pose record: scale (w neither read nor written),
// rotation quaternion, translation.
struct alignas(16) S_IK_POSE_RECORD {
  S_FLOAT_VECTOR4 scale;
  S_FLOAT_QUATERNION rotation;
  S_FLOAT_VECTOR4 translation;
};
static_assert(sizeof(S_IK_POSE_RECORD) == 48);

// Caller-owned bump area for ImportPose; reset `used` to 0 before each import.
struct S_IK_SCRATCH {
  u8* base;
  u64 used;
  u64 capacity;
};

// t becomes relative to the parent transform: t = parent⁻¹ ∘ t.
void MakeTransformLocal(S_JOINT_TRANSFORM* t, const S_JOINT_TRANSFORM* parent);
// Rebuilds the node's local transform when its local-stale flag is set.
void RefreshLocalTransform(CPose* pose, u32 node);
// RefreshLocalTransform for every stale descendant of the node.
void RefreshDescendantLocals(CPose* pose, u32 node);
// The node takes the model-space transform; its descendants keep their local
// transforms and follow it when next brought up to date.
void SetModelTransform(CPose* pose, u32 node, const S_JOINT_TRANSFORM& transform);
// Reparents the node keeping its model-space transform. Refuses (false,
// nothing changed) a parent that is not kNoParentJoint or an earlier node:
// that keeps the parent-first order every other operation relies on.
[[nodiscard]] bool SetNodeParent(CPose* pose, u32 node, u32 newParent);

// Loads the pose's local transforms and parent table from the records (whose
// rotations are normalised in place). With moveRootOffset, node 1's (x, z) go
// to *rootOffset and node 0's other children are shifted back by it; the
// offset is zero otherwise. False, with nothing imported, when the spans are
// shorter than the pose, a parent is not an earlier node, or the scratch area
// has no room for the working arrays.
[[nodiscard]] bool ImportPose(std::span<S_IK_POSE_RECORD> records, std::span<const u32> parents, S_IK_SCRATCH* scratch,
                              bool moveRootOffset, S_FLOAT_VECTOR4* rootOffset, CPose* pose);
// ImportPose, then SetNodeParent(node, newParent); *previousParent is the
// node's parent after the import.
[[nodiscard]] bool ImportPoseWithParent(std::span<S_IK_POSE_RECORD> records, std::span<const u32> parents, u32 node,
                                        u32 newParent, S_IK_SCRATCH* scratch, bool moveRootOffset,
                                        S_FLOAT_VECTOR4* rootOffset, CPose* pose, u32* previousParent);
// Writes every node's local transform; false (nothing written) when the span
// is shorter than the pose.
[[nodiscard]] bool ExportPose(CPose* pose, std::span<S_IK_POSE_RECORD> records);
// ExportPose with the node temporarily under another parent; the parent
// table is left as found.
[[nodiscard]] bool ExportPoseWithParent(CPose* pose, u32 node, u32 temporaryParent,
                                        std::span<S_IK_POSE_RECORD> records);

}  // namespace orgl
