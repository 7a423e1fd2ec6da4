#pragma once
// A heap, and model data and motions loaded into it from fixture files, for
// the model-object tests, fuzz targets and benchmarks.
#include <memory>
#include <vector>

#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/scene/model_data.h"
#include "engine/scene/model_object.h"
#include "engine/scene/motion_data.h"
#include "tools/fixtures/model_rig.h"

namespace talv::testing {

class CRigHeap {
 public:
  CRigHeap() {
    m_ok = m_heap.Initialize(m_block.get(), kSize, orgl::kHeapAlignLog2, orgl::kHeapClassShift, orgl::kHeapClassCount);
  }
  bool Ok() const { return m_ok; }
  orgl::CMemoryAllocator* Heap() { return &m_heap; }
  u64 Used() { return m_heap.GetUsedSize(); }

  template <class M>
  M* Load(const std::vector<u8>& bytes) {
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    return M::LoadFromStream(&stream, &m_heap);
  }
  orgl::CModelData* LoadModel(const talv::fixtures::RigSpec& spec) {
    const std::vector<u8> bytes = talv::fixtures::WriteModelFile(talv::fixtures::McRigModel(spec));
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    return orgl::CModelData::Load(&stream, nullptr, &m_heap);
  }

 private:
  static constexpr u64 kSize = 4u << 20;
  std::unique_ptr<u8[]> m_block{new u8[kSize]};
  orgl::CMemoryAllocator m_heap;
  bool m_ok = false;
};

// Bone matrices with the root slot in front: Bones() is local bone 0.
class CBoneArray {
 public:
  explicit CBoneArray(u32 bones) : m_matrices(bones + 1) {
    for (orgl::S_FLOAT_MATRIX44& m : m_matrices) m = Identity();
  }
  orgl::S_FLOAT_MATRIX44* Bones() { return m_matrices.data() + 1; }
  orgl::S_FLOAT_MATRIX44& Root() { return m_matrices[0]; }
  static orgl::S_FLOAT_MATRIX44 Identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

 private:
  std::vector<orgl::S_FLOAT_MATRIX44> m_matrices;
};

}  // namespace talv::testing

namespace talv::testing {

// A plain object over `data` and `bones` (no references taken).
inline orgl::S_MODEL_OBJECT RigObject(orgl::CModelData* data, CBoneArray* bones) {
  orgl::S_MODEL_OBJECT object;
  object.modelData = data;
  object.boneMatrices = bones->Bones();
  return object;
}

}  // namespace talv::testing
