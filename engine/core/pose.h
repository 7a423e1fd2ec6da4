#pragma once
// Joint hierarchies with lazily updated world transforms, the composition of
// joint transforms, and the per-frame double buffer.
#include "engine/core/maths.h"
#include "engine/core/memory.h"
#include "engine/core/resource.h"

namespace orgl {

// Translation (w carried along), rotation (unit quaternion x, y, z, w), scale.
struct alignas(16) S_JOINT_TRANSFORM {
  S_FLOAT_VECTOR4 translation;
  S_FLOAT_QUATERNION rotation;
  S_FLOAT_VECTOR4 scale;
};
static_assert(sizeof(S_JOINT_TRANSFORM) == 48);

constexpr u32 kNoParentJoint = 0xFFFFFFFFu;

// A joint hierarchy. The five arrays live in one allocation (tag 18) from the
// pose's allocator, in the order below. Used by one thread at a time.
class CPose : public CResource {
 public:
  // Frees the arrays and the pose through its allocator.
  void Destroy() override;

  IMemoryAllocator* m_allocator = nullptr;
  u32 m_jointCount = 0;
  S_JOINT_TRANSFORM* m_world = nullptr;
  S_JOINT_TRANSFORM* m_local = nullptr;
  // Non-zero: world is stale. A set flag implies set flags below the joint
  // when the transforms are changed through SetLocalTransform.
  u32* m_dirty = nullptr;
  // Non-zero: the local transform is stale and must be rebuilt from the world
  // ones before it is read (engine/ik/pose_access.h sets and clears these).
  u32* m_jointWords = nullptr;
  u32* m_parents = nullptr;     // kNoParentJoint or a lower joint index
};

// Identity transforms, every joint dirty and without a parent. Null when
// memory cannot be had; the system allocator when none is given.
[[nodiscard]] CPose* CreatePose(u32 jointCount, IMemoryAllocator* allocator);

// Parents as read from a model file: each must be kNoParentJoint or below
// its joint's index. False (and nothing changed) otherwise. Marks every
// joint dirty.
bool SetPoseParents(CPose* pose, const u32* parents);

// Replaces a joint's local transform and marks it and its descendants dirty.
void SetLocalTransform(CPose* pose, u32 joint, const S_JOINT_TRANSFORM& local);

// Recomputes the joint's world transform, and its stale ancestors' first,
// when its dirty flag is set; nothing otherwise.
void UpdateHierarchyMatrix(CPose* pose, u32 joint);
// The joint's world transform, brought up to date; null for a joint out of range.
const S_JOINT_TRANSFORM* GetWorldMatrix(CPose* pose, u32 joint);

// False, with nothing changed, when the joint counts differ; otherwise every
// array is copied.
bool CopyPose(CPose* destination, const CPose* source);

// out = parent ∘ local: the local translation scaled by the parent's scale,
// turned by its rotation and moved by its translation; the rotations
// multiplied and renormalised; the scales multiplied. out may be an input.
void ComposeTransform(S_JOINT_TRANSFORM* out, const S_JOINT_TRANSFORM* parent, const S_JOINT_TRANSFORM* local);

// | |(x, y, z)| - 1 | <= tolerance.
bool IsNearUnitLength(const S_FLOAT_VECTOR4* v, f32 tolerance);

// ---- Per-frame double buffer -----------------------------------------------

struct S_FRAME_BUFFER {
  u8* buffer;
  u64 used;
  u64 capacity;
};

// Two frame buffers; bit 0 of the owner's flip word picks the current one
// (buffer 0 while no flip word is set).
struct S_DOUBLE_BUFFER {
  S_FRAME_BUFFER buffers[2];
  u32* flipWord;
};

// Both buffers allocated 16-byte aligned (tag 45) and zeroed, used 0,
// capacity `size`. False, with nothing held, when either cannot be had.
[[nodiscard]] bool InitDoubleBuffer(S_DOUBLE_BUFFER* pair, IMemoryAllocator* allocator, u64 size);
void FreeDoubleBuffer(S_DOUBLE_BUFFER* pair, IMemoryAllocator* allocator);
S_FRAME_BUFFER* CurrentFrameBuffer(S_DOUBLE_BUFFER* pair);
// `size` bytes, 16-byte aligned, from the current buffer; null when they do not fit.
void* TakeFrameBytes(S_DOUBLE_BUFFER* pair, u64 size);
// Toggles the flip word's bit 0 and empties the now current buffer.
void FlipDoubleBuffer(S_DOUBLE_BUFFER* pair);

}  // namespace orgl
