#pragma once
// Test helpers for the model steps: a hand-built skeleton with its pose
// buffers, and motions written as "_A2G" files and loaded from memory.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/memory.h"
#include "engine/core/stream.h"
#include "engine/scene/model_object_test_support.h"
#include "game/battle/model/chara_model.h"
#include "game/battle/model/chara_model_set.h"
#include "tools/fixtures/motion_file.h"

namespace test {

// A model set whose pose view is a chain of `joints` joints (joint i hangs
// from i - 1) with the given bind pose; no models.
struct PoseRig {
  explicit PoseRig(u32 joints) : bind(joints), working(joints), stored(joints), parents(joints), matrices(joints) {
    for (u32 i = 0; i < joints; ++i) {
      bind[i] = {{1, 1, 1}, -7, {0, 0, 0, 1}, {0, 0, 0}, 1};
      parents[i] = static_cast<i16>(i32(i) - 1);
    }
    working = stored = bind;
    record.parents = parents.data();
    record.working = working.data();
    record.stored = stored.data();
    record.capacity = joints;
    set.poseRecord = &record;
    set.poseView.bindPose = bind.data();
    set.poseView.bindJointCount = joints;
    set.poseView.jointCount = joints;
    set.poseView.poseRecord = &record;
    set.poseView.jointMatrices = matrices.data();
    set.poseView.block = &set.blocks[0];
    set.blocks[0].root = orgl::kIdentityMatrix;
  }
  std::vector<PoseJoint> bind, working, stored;
  std::vector<i16> parents;
  std::vector<orgl::S_FLOAT_MATRIX44> matrices;
  SPoseBuffer record;
  CCharaModelSet set;
};

// The set's body: a model object over a chain skeleton of the rig's joints
// (one root run), its bones the rig's joint matrices, so the engine's pose
// path places them as the rig's parents do.
struct PoseBody {
  explicit PoseBody(PoseRig* rig) {
    const u32 joints = static_cast<u32>(rig->matrices.size());
    data = heap.LoadModel(talv::fixtures::RigChain(joints));
    EXPECT_NE(data, nullptr);
    body.SetModelData(data, nullptr, nullptr, nullptr);
    body.boneMatrices = rig->matrices.data();
    rig->set.parts[0] = &body;
    rig->set.partCount = 1;
  }
  ~PoseBody() {
    body.ReleaseModelData();
    if (data) orgl::ReleaseResourceRef(data);
  }
  PoseBody(const PoseBody&) = delete;
  PoseBody& operator=(const PoseBody&) = delete;
  talv::testing::CRigHeap heap;
  orgl::CModelData* data = nullptr;
  CGameCharaModel body;
};

// Loads "_A2G" motions into a private heap and frees them at the end.
class MotionHeap {
 public:
  MotionHeap() {
    EXPECT_TRUE(m_heap.Initialize(m_block.get(), kSize, orgl::kHeapAlignLog2, orgl::kHeapClassShift,
                                  orgl::kHeapClassCount));
  }
  ~MotionHeap() {
    for (orgl::CMotionData2* m : m_loaded) orgl::ReleaseOwnedResource(m);
  }
  const orgl::CMotionData2* Load(const talv::fixtures::A2gFile& file) {
    const std::vector<u8> bytes = talv::fixtures::WriteA2g(file);
    orgl::CByteArrayInputStream stream;
    stream.Open(bytes.data(), 0, bytes.size());
    orgl::CMotionData2* m = orgl::CMotionData2::LoadFromStream(&stream, &m_heap);
    EXPECT_NE(m, nullptr);
    if (m) m_loaded.push_back(m);
    return m;
  }

 private:
  static constexpr u64 kSize = 4u << 20;
  std::unique_ptr<u8[]> m_block{new u8[kSize]};
  orgl::CMemoryAllocator m_heap;
  std::vector<orgl::CMotionData2*> m_loaded;
};

// A key holding (x, y, z) over its whole interval, and one running from a
// to b over it.
inline talv::fixtures::A2gKey ConstantKey(f32 x, f32 y, f32 z) {
  talv::fixtures::A2gKey k;
  k.c[0] = {x, y, z};
  return k;
}
inline talv::fixtures::A2gKey RampKey(std::array<f32, 3> a, std::array<f32, 3> b) {
  talv::fixtures::A2gKey k;
  k.c[0] = a;
  k.c[1] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  return k;
}
// A track of one group (0 rotation vector, 1 translation, 2 scale) holding v.
inline talv::fixtures::A2gTrack ConstantTrack(u32 joint, u16 type, f32 x, f32 y, f32 z) {
  return {joint, {{type, {0}, {ConstantKey(x, y, z)}}}};
}

}  // namespace test
