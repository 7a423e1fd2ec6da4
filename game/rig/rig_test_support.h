#pragma once
// Tests' heaps and skeletons for the rig.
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
  struct AlignedDelete {
    void operator()(u8* p) const { ::operator delete[](p, std::align_val_t{16}); }
  };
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

}  // namespace rig_test
