/*
 * Supplies rig tests with memory, input and a way to run one evaluator directly. MakeRig builds a
 * posed skeleton and a block from a seed, Evaluate runs an entry on copies of them, and the byte
 * comparisons tell which joints or floats changed.
 */
#pragma once
// Tests' heaps and skeletons for the rig.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/memory.h"
#include "game/rig/rig_frame.h"
#include "tools/fixtures/rig_data.h"

namespace rig_test {

// A boundary-tag heap over a buffer of its own.
class CRigTestHeap {
 public:
  explicit CRigTestHeap(u64 size = u64{1} << 20) : m_buffer(new (std::align_val_t{16}) u8[size]) {
    const bool ok = m_heap.Initialize(m_buffer.get(), size, 4, 4, 16);
    (void)ok;
  }
  orgl::CMemoryAllocator* Get() { return &m_heap; }

 private:
  // Memory from the aligned new must go back through the aligned delete.
  struct AlignedDelete {
    void operator()(u8* p) const { ::operator delete[](p, std::align_val_t{16}); }
  };
  // Declared before the heap, so it is destroyed after it and the heap never outlives its memory.
  std::unique_ptr<u8[], AlignedDelete> m_buffer;
  orgl::CMemoryAllocator m_heap;
};

inline std::vector<JointPoseRecord> Skeleton(u32 jointCount, u32 seed) {
  const std::vector<u8> bytes = talv::fixtures::BuildRigSkeleton(jointCount, seed);
  std::vector<JointPoseRecord> joints(jointCount);
  std::memcpy(joints.data(), bytes.data(), bytes.size());
  return joints;
}

// A 16-byte aligned scratch buffer of the size every evaluator gets.
struct alignas(16) RigScratchBuffer {
  u8 bytes[kRigScratchSize];
};

// A block copy as the evaluators take it.
struct alignas(16) RigBlockCopy {
  f32 floats[kRigBlockCopySize / 4];
};

// One rig: a posed skeleton and a plausible block.
struct Rig {
  std::vector<JointPoseRecord> joints;
  std::vector<u8> block;
};

inline Rig MakeRig(u32 seed, u32 jointCount) {
  Rig rig;
  const std::vector<u8> bytes =
      talv::fixtures::PoseRigSkeleton(talv::fixtures::BuildRigSkeleton(jointCount, seed), seed);
  rig.joints.resize(jointCount);
  std::memcpy(rig.joints.data(), bytes.data(), bytes.size());
  rig.block = talv::fixtures::BuildPlausibleRigBlock(seed);
  return rig;
}

// `index` counts floats: 1076 writes bytes 4304-4307. The block must already reach that far.
inline void SetFloat(std::vector<u8>* block, u32 index, f32 value) {
  std::memcpy(block->data() + 4 * index, &value, 4);
}

// The skeleton and block copy after one evaluation of `entry`.
struct Outcome {
  std::vector<JointPoseRecord> joints;
  std::unique_ptr<RigBlockCopy> block = std::make_unique<RigBlockCopy>();
};

inline Outcome Evaluate(i32 entry, const Rig& rig) {
  Outcome out;
  out.joints = rig.joints;
  // The rig stays unchanged, so one can serve several runs; its block must not exceed the copy's
  // size.
  std::memcpy(out.block->floats, rig.block.data(), rig.block.size());
  auto scratch = std::make_unique<RigScratchBuffer>();
  EvaluateSupportJointRig* evaluate = GetSupportJointRig(entry);
  EXPECT_NE(evaluate, nullptr) << entry;
  // EXPECT does not stop the test, so a null evaluator is skipped here and the inputs come back
  // unevaluated.
  if (evaluate) evaluate(out.joints.data(), scratch->bytes, kRigScratchSize, out.block->floats);
  return out;
}

// Compares bits, not values: 0 and -0 differ, while identical NaNs match.
inline bool SameJoints(const JointPoseRecord* a, const JointPoseRecord* b, u32 first, u32 count) {
  return std::memcmp(a + first, b + first, count * sizeof(JointPoseRecord)) == 0;
}
inline bool SameFloats(const f32* a, const f32* b, u32 first, u32 count) {
  return std::memcmp(a + first, b + first, count * sizeof(f32)) == 0;
}
// Covers the record's eleven floats; the parent index is an integer and has no such check.
inline bool Finite(const JointPoseRecord& j) {
  const f32 values[11] = {j.scale[0],    j.scale[1],    j.scale[2],      j.rotation.x,    j.rotation.y,   j.rotation.z,
                          j.rotation.w,  j.translation.x, j.translation.y, j.translation.z, j.translation.w};
  for (f32 v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace rig_test
