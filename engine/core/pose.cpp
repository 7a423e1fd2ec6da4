/*
 * Holds joint hierarchies whose world transforms are computed only when asked for, and a pair of
 * frame buffers that hand out memory by bumping an offset. Setting a local transform flags the
 * joint and its descendants; reading a world transform recomputes the flagged chain from the top
 * down and clears the flags on the way. Both rest on one rule: a parent's index is lower than its
 * child's.
 */
#include "engine/core/pose.h"

#include <cmath>
#include <cstring>

#include "engine/core/system.h"

namespace orgl {

namespace {

constexpr S_JOINT_TRANSFORM kIdentityTransform{{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}};

// Bytes of the five arrays of an n-joint pose, the transforms first so they
// stay 16-byte aligned.
u64 PoseArrayBytes(u32 jointCount) {
  // Each joint takes 2 * 48 + 3 * 4 = 108 bytes. Widening first keeps the product from wrapping in
  // 32 bits.
  return u64{jointCount} * (2 * sizeof(S_JOINT_TRANSFORM) + 3 * sizeof(u32));
}

// The parent's world transform must already be current. Clearing the flag also erases the link
// that UpdateHierarchyMatrix stores there.
void ComputeWorld(CPose* pose, u32 joint) {
  const u32 parent = pose->m_parents[joint];
  if (parent == kNoParentJoint) pose->m_world[joint] = pose->m_local[joint];
  else ComposeTransform(&pose->m_world[joint], &pose->m_world[parent], &pose->m_local[joint]);
  pose->m_dirty[joint] = 0;
}

}  // namespace

void CPose::Destroy() {
  // Copied out first, because the member may not be read once the destructor has run. m_world is
  // the start of the shared block, so one Free releases all five arrays.
  IMemoryAllocator* allocator = m_allocator;
  if (m_world) allocator->Free(m_world);
  this->~CPose();
  allocator->Free(this);
}

CPose* CreatePose(u32 jointCount, IMemoryAllocator* allocator) {
  if (!allocator) {
    if (!g_pSystem) return nullptr;
    allocator = g_pSystem->GetAllocator();
  }
  CPose* pose = NewObject<CPose>(allocator, kAllocTagPose);
  if (!pose) return nullptr;
  pose->m_allocator = allocator;
  pose->m_refCount = 1;
  if (jointCount == 0) return pose;
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagPose);
  void* arrays = allocator->AllocAligned(PoseArrayBytes(jointCount), 16, &info);
  if (!arrays) {
    DeleteObject(allocator, pose);
    return nullptr;
  }
  pose->m_jointCount = jointCount;
  // For three joints the arrays start at bytes 0, 144, 288, 300 and 312, and end at 324.
  pose->m_world = static_cast<S_JOINT_TRANSFORM*>(arrays);
  pose->m_local = pose->m_world + jointCount;
  pose->m_dirty = reinterpret_cast<u32*>(pose->m_local + jointCount);
  pose->m_jointWords = pose->m_dirty + jointCount;
  pose->m_parents = pose->m_jointWords + jointCount;
  for (u32 j = 0; j < jointCount; ++j) {
    pose->m_world[j] = kIdentityTransform;
    pose->m_local[j] = kIdentityTransform;
    pose->m_dirty[j] = 1;
    pose->m_jointWords[j] = 0;
    pose->m_parents[j] = kNoParentJoint;
  }
  return pose;
}

bool SetPoseParents(CPose* pose, const u32* parents) {
  // Checked in full before anything is written, so a refusal leaves the pose as it was. Requiring
  // a lower index also rules out cycles, and joint 0 can only be a root.
  for (u32 j = 0; j < pose->m_jointCount; ++j) {
    if (parents[j] != kNoParentJoint && parents[j] >= j) return false;
  }
  for (u32 j = 0; j < pose->m_jointCount; ++j) {
    pose->m_parents[j] = parents[j];
    pose->m_dirty[j] = 1;
  }
  return true;
}

void SetLocalTransform(CPose* pose, u32 joint, const S_JOINT_TRANSFORM& local) {
  if (joint >= pose->m_jointCount) return;
  pose->m_local[joint] = local;
  pose->m_dirty[joint] = 1;
  // Parents precede their children, so one forward pass reaches every descendant.
  for (u32 j = joint + 1; j < pose->m_jointCount; ++j) {
    const u32 parent = pose->m_parents[j];
    if (parent != kNoParentJoint && parent >= joint && pose->m_dirty[parent]) pose->m_dirty[j] = 1;
  }
}

void UpdateHierarchyMatrix(CPose* pose, u32 joint) {
  if (joint >= pose->m_jointCount || pose->m_dirty[joint] == 0) return;
  // Walk up over the stale ancestors, leaving in each one's dirty flag the
  // way back down (child index + 2, still non-zero; 1 marks the joint asked
  // for), then compute downwards. No recursion: chains come from files.
  u32 top = joint;
  // The flag may hold any non-zero value, so it is set to 1 to end the way down here.
  pose->m_dirty[joint] = 1;
  for (;;) {
    const u32 parent = pose->m_parents[top];
    // Stopping at the first clean ancestor relies on changes having flagged everything below them.
    if (parent == kNoParentJoint || pose->m_dirty[parent] == 0) break;
    pose->m_dirty[parent] = top + 2;
    top = parent;
  }
  for (;;) {
    // Read before ComputeWorld zeroes it. For a stale chain 0, 1, 2 asked for joint 2, the flags
    // hold 3, 4 and 1, leading from 0 to 1 to 2.
    const u32 next = pose->m_dirty[top];
    ComputeWorld(pose, top);
    if (next == 1) break;
    top = next - 2;
  }
}

const S_JOINT_TRANSFORM* GetWorldMatrix(CPose* pose, u32 joint) {
  if (joint >= pose->m_jointCount) return nullptr;
  UpdateHierarchyMatrix(pose, joint);
  return &pose->m_world[joint];
}

bool CopyPose(CPose* destination, const CPose* source) {
  if (destination->m_jointCount != source->m_jointCount) return false;
  if (destination != source && source->m_jointCount != 0) {
    // Equal joint counts mean equal layouts, so one copy from m_world takes all five arrays, flags
    // included. Reference count and allocator stay the destination's own.
    std::memcpy(destination->m_world, source->m_world, PoseArrayBytes(source->m_jointCount));
  }
  return true;
}

void ComposeTransform(S_JOINT_TRANSFORM* out, const S_JOINT_TRANSFORM* parent, const S_JOINT_TRANSFORM* local) {
  // The local translation's w is dropped here. All results are built in locals before out is
  // written, which is what lets out be an input.
  const S_FLOAT_VECTOR4 scaled{local->translation.x * parent->scale.x, local->translation.y * parent->scale.y,
                               local->translation.z * parent->scale.z, 0.0f};
  S_FLOAT_VECTOR4 turned;
  QuatRotateVector(&turned, &parent->rotation, &scaled);
  S_FLOAT_QUATERNION rotation;
  QuatMultiply(&rotation, &parent->rotation, &local->rotation);
  const f32 length = std::sqrt(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                               rotation.w * rotation.w);
  // Renormalising stops rounding error from growing along a chain; a zero quaternion stays zero
  // instead of being divided by 0.
  if (length > 0.0f) {
    const f32 inv = 1.0f / length;
    rotation = {rotation.x * inv, rotation.y * inv, rotation.z * inv, rotation.w * inv};
  }
  const S_FLOAT_VECTOR4 scale{parent->scale.x * local->scale.x, parent->scale.y * local->scale.y,
                              parent->scale.z * local->scale.z, parent->scale.w * local->scale.w};
  out->translation = {turned.x + parent->translation.x, turned.y + parent->translation.y,
                      turned.z + parent->translation.z, turned.w + parent->translation.w};
  out->rotation = rotation;
  out->scale = scale;
}

bool IsNearUnitLength(const S_FLOAT_VECTOR4* v, f32 tolerance) {
  return std::fabs(Vec3Length(v) - 1.0f) <= tolerance;
}

// ---- Double buffer --------------------------------------------------------

bool InitDoubleBuffer(S_DOUBLE_BUFFER* pair, IMemoryAllocator* allocator, u64 size) {
  const S_ALLOCATION_INFO info = AllocInfo(kAllocTagGame);
  // Both entries are cleared first so that a failed first allocation does not make
  // FreeDoubleBuffer free a stale pointer. Buffers already held would be forgotten, so the pair
  // must be empty on entry.
  for (S_FRAME_BUFFER& b : pair->buffers) b = {nullptr, 0, 0};
  for (S_FRAME_BUFFER& b : pair->buffers) {
    b.buffer = static_cast<u8*>(allocator->AllocAlignedZeroed(size, 16, &info));
    if (!b.buffer) {
      FreeDoubleBuffer(pair, allocator);
      return false;
    }
    b.capacity = size;
  }
  return true;
}

void FreeDoubleBuffer(S_DOUBLE_BUFFER* pair, IMemoryAllocator* allocator) {
  for (S_FRAME_BUFFER& b : pair->buffers) {
    if (b.buffer) allocator->Free(b.buffer);
    b = {nullptr, 0, 0};
  }
}

S_FRAME_BUFFER* CurrentFrameBuffer(S_DOUBLE_BUFFER* pair) {
  return &pair->buffers[pair->flipWord ? (*pair->flipWord & 1) : 0];
}

void* TakeFrameBytes(S_DOUBLE_BUFFER* pair, u64 size) {
  S_FRAME_BUFFER* b = CurrentFrameBuffer(pair);
  const u64 start = (b->used + 15) & ~u64{15};
  // Testing start first keeps the subtraction from wrapping. With 212 of 256 bytes used, start is
  // 224, so 32 bytes remain; a refused request leaves used unchanged.
  if (!b->buffer || start > b->capacity || size > b->capacity - start) return nullptr;
  b->used = start + size;
  return b->buffer + start;
}

void FlipDoubleBuffer(S_DOUBLE_BUFFER* pair) {
  if (pair->flipWord) *pair->flipWord ^= 1;
  // Only the buffer switched to is emptied, so bytes taken before one flip last until the next.
  // Without a flip word, buffer 0 is emptied each time.
  CurrentFrameBuffer(pair)->used = 0;
}

}  // namespace orgl
