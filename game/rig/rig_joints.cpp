/*
 * Converts joints between local poses and model-space matrices. Both directions go through their
 * range in increasing order with one JointCache, which climbs from a joint to the nearest resolved
 * ancestor and composes back down. Rotation and translation travel in a matrix free of scale, with
 * the accumulated scale beside it, so that the matrix can be inverted as orthonormal. Scatter
 * writes into the same records the cache reads, so a child handled later is placed against its
 * parent's new pose.
 */
#include "game/rig/rig_joints.h"

#include <cassert>
#include <cmath>
#include <cstring>

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_QUATERNION;
using orgl::S_FLOAT_VECTOR4;

namespace {

// Marks a cache record as unresolved, in its parent field. A real parent is negative or a lower
// joint index, so the two can't be confused.
constexpr i32 kUnresolved = 0x7fffffff;

// A joint's model-space state in the layout of its pose record: accumulated
// scale, parent, model rotation, model position (w the record's).
using ResolvedJoint = JointPoseRecord;

void NormalizeQuaternion(S_FLOAT_QUATERNION* q) {
  const f32 inv = 1.0f / std::sqrt(((q->x * q->x + q->y * q->y) + q->z * q->z) + q->w * q->w);
  q->x *= inv;
  q->y *= inv;
  q->z *= inv;
  q->w *= inv;
}

// The per-call cache: one record per joint index 0..last, then a walk stack.
class JointCache {
 public:
  JointCache(const JointPoseRecord* joints, i32 count, i32 firstJoint) : m_joints(joints) {
    // Slots start at joint 0 because ancestors may lie below firstJoint. Joints 62 to 87 (count
    // 26) give 89 slots of 48 + 4 bytes, 4628 in all; a negative count is taken as 0.
    m_size = (count > 0 ? count : 0) + firstJoint + 1;
    m_block = RigAllocScratch(nullptr, static_cast<u64>(m_size) * (sizeof(ResolvedJoint) + sizeof(i32)));
    if (!m_block) return;
    m_records = static_cast<ResolvedJoint*>(m_block);
    m_stack = reinterpret_cast<i32*>(m_records + m_size);
    for (i32 i = 0; i < m_size; ++i) m_records[i].parent = kUnresolved;
  }
  ~JointCache() { RigScratchAllocator().Free(m_block); }
  JointCache(const JointCache&) = delete;
  JointCache& operator=(const JointCache&) = delete;

  bool Valid() const { return m_block != nullptr; }
  const ResolvedJoint& Record(i32 j) const { return m_records[j]; }
  void Forget(i32 j) { m_records[j].parent = kUnresolved; }

  // Resolves the chain above j and, unless `stopBeforeJoint`, j itself,
  // working in *frame. When `scale` is given, leaves the last resolved
  // joint's frame in *frame and its accumulated scale in `scale`.
  void Resolve(i32 j, bool stopBeforeJoint, S_FLOAT_MATRIX44* frame, f32 scale[3]) {
    assert(j >= 0 && j < m_size);
    i32 depth = 0;
    i32 base = j;
    // Climbs to a cached joint or a root. A root's local pose already is its model pose, so it is
    // cached unchanged, without normalising its rotation.
    while (m_records[base].parent == kUnresolved) {
      const i32 parent = m_joints[base].parent;
      if (parent < 0) {
        m_records[base] = m_joints[base];
        break;
      }
      assert(parent < base);
      m_stack[depth++] = base;
      base = parent;
    }
    // The joint was cached or is a root, and the caller wants only its record, so *frame is left
    // unset.
    if (depth == 0 && !scale) return;
    const ResolvedJoint& b = m_records[base];
    f32 s[3] = {b.scale[0], b.scale[1], b.scale[2]};
    QuaternionTranslationToMatrix(frame, &b.rotation, &b.translation);
    // The joint itself is at the bottom of the stack, so ending at 1 keeps it out of both frame
    // and cache. A root pushes nothing, and the frame is then its own.
    const i32 last = stopBeforeJoint && depth > 0 && m_stack[0] == j ? 1 : 0;
    for (i32 k = depth - 1; k >= last; --k) {
      const i32 c = m_stack[k];
      const JointPoseRecord& local = m_joints[c];
      // The offset takes the parent's accumulated scale before the joint's own scale joins it.
      // Under a parent scale of 2, a local x of 1 lands 2 along the parent's x axis, whatever the
      // child's scale.
      const S_FLOAT_VECTOR4 t = {s[0] * local.translation.x, s[1] * local.translation.y,
                                 s[2] * local.translation.z, 0.0f};
      for (int a = 0; a < 3; ++a) s[a] *= local.scale[a];
      S_FLOAT_MATRIX44 l;
      QuaternionTranslationToMatrix(&l, &local.rotation, &t);
      Mat44Multiply(frame, &l, frame);
      ResolvedJoint& r = m_records[c];
      r.scale[0] = s[0];
      r.scale[1] = s[1];
      r.scale[2] = s[2];
      r.parent = local.parent;
      MatrixToQuaternion(&r.rotation, frame);
      NormalizeQuaternion(&r.rotation);
      r.translation = {frame->m[3][0], frame->m[3][1], frame->m[3][2], local.translation.w};
    }
    if (!scale) return;
    scale[0] = s[0];
    scale[1] = s[1];
    scale[2] = s[2];
  }

 private:
  const JointPoseRecord* m_joints;
  void* m_block = nullptr;
  ResolvedJoint* m_records = nullptr;
  i32* m_stack = nullptr;
  i32 m_size = 0;
};

// Calls handle(cache, i, j) for each joint j = firstJoint + i of the range
// that the mask selects, in increasing order, with the call's cache; false
// when the arena cannot hold the cache.
template <typename Handle>
bool ForEachHandledJoint(const JointPoseRecord* joints, i32 count, i32 firstJoint, const u8* mask, Handle handle) {
  JointCache cache(joints, count, firstJoint);
  if (!cache.Valid()) return false;
  for (i32 i = 0; i < count; ++i) {
    const i32 j = firstJoint + i;
    // A masked-out joint isn't handled, but it can still be resolved and cached as another joint's
    // ancestor.
    if (!mask || mask[j] != 0) handle(cache, i, j);
  }
  return true;
}

f32 RowLength(const f32* row) { return std::sqrt((row[0] * row[0] + row[1] * row[1]) + row[2] * row[2]); }

}  // namespace

bool RigGatherJoints(i32 count, S_FLOAT_VECTOR4* destination, i32 destStart, const JointPoseRecord* joints,
                     i32 firstJoint, const u8* mask) {
  return ForEachHandledJoint(joints, count, firstJoint, mask, [&](JointCache& cache, i32 i, i32 j) {
    S_FLOAT_MATRIX44 frame;
    cache.Resolve(j, false, &frame, nullptr);
    const ResolvedJoint& r = cache.Record(j);
    S_FLOAT_MATRIX44 m;
    MatrixFromScaleRotTrans(&m, r.scale, &r.rotation, &r.translation);
    std::memcpy(destination + destStart + 4 * i, &m, sizeof m);
  });
}

bool RigScatterJoints(i32 count, JointPoseRecord* joints, i32 firstJoint, const S_FLOAT_VECTOR4* source,
                      i32 sourceStart, const u8* mask) {
  return ForEachHandledJoint(joints, count, firstJoint, mask, [&](JointCache& cache, i32 i, i32 j) {
    JointPoseRecord& record = joints[j];
    const bool hasParent = record.parent >= 0;
    S_FLOAT_MATRIX44 parentFrame;
    f32 parentScale[3];
    // Stopping before j keeps its old pose out of the cache, so later children read the record
    // written below.
    cache.Resolve(j, true, &parentFrame, parentScale);

    S_FLOAT_MATRIX44 a;
    std::memcpy(&a, source + sourceStart + 4 * i, sizeof a);
    const f32 lengths[3] = {RowLength(a.m[0]), RowLength(a.m[1]), RowLength(a.m[2])};
    S_FLOAT_QUATERNION rotation;
    if (hasParent) {
      S_FLOAT_MATRIX44 n = a;
      for (int r = 0; r < 3; ++r) {
        // The row lengths are the model-space scale and must be nonzero; dividing them out leaves
        // a plain rotation.
        const f32 inv = 1.0f / lengths[r];
        for (int c = 0; c < 4; ++c) n.m[r][c] *= inv;
      }
      S_FLOAT_MATRIX44 inverse, local;
      Mat44InverseOrthonormal(&inverse, &parentFrame);
      // Undoes the parent's frame, then its scale. With an unrotated parent at x 10 and scale 2, a
      // matrix at x 12 with rows of length 2 gives a local x of (12 - 10) / 2 = 1 and a scale of 2
      // / 2 = 1.
      Mat44Multiply(&local, &n, &inverse);
      const f32 inv[3] = {1.0f / parentScale[0], 1.0f / parentScale[1], 1.0f / parentScale[2]};
      for (int k = 0; k < 3; ++k) record.scale[k] = lengths[k] * inv[k];
      record.translation = {local.m[3][0] * inv[0], local.m[3][1] * inv[1], local.m[3][2] * inv[2], local.m[3][3]};
      MatrixToQuaternion(&rotation, &local);
    } else {
      for (int k = 0; k < 3; ++k) record.scale[k] = lengths[k];
      record.translation.x = a.m[3][0];
      record.translation.y = a.m[3][1];
      record.translation.z = a.m[3][2];
      MatrixToQuaternion(&rotation, &a);
      // The walk cached the root's old pose; its descendants need the new one.
      cache.Forget(j);
    }
    NormalizeQuaternion(&rotation);
    record.rotation = rotation;
  });
}
