#pragma once
// A small leg skeleton for the IK tests, fuzz target and benchmarks: a root,
// a hip-knee-ankle chain hanging down the y axis with the knee bent slightly
// forward (+x), a foot end ahead of the ankle, and a toe under the foot end.
// Every joint of the chain bends about z.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/memory.h"
#include "engine/core/pose.h"

namespace orgl::ik_test {

enum : u32 { kRoot = 0, kHip = 1, kKnee = 2, kAnkle = 3, kFootEnd = 4, kToe = 5, kNodeCount = 6 };

struct JointSpec {
  u32 parent;
  S_FLOAT_VECTOR4 local;
};

// The leg, parents first; an extra knee-to-ankle node can be asked for.
inline const JointSpec kLeg[kNodeCount] = {
    {kNoParentJoint, {0.0f, 0.0f, 0.0f, 0.0f}}, {kRoot, {0.0f, 100.0f, 0.0f, 0.0f}},
    {kHip, {2.0f, -45.0f, 0.0f, 0.0f}},          {kKnee, {-2.0f, -45.0f, 0.0f, 0.0f}},
    {kAnkle, {10.0f, -8.0f, 0.0f, 0.0f}},        {kFootEnd, {4.0f, -2.0f, 0.0f, 0.0f}},
};

// Two such legs side by side on one root, hips at nodes 1 and 5.
inline const JointSpec kTwoLegs[9] = {
    {kNoParentJoint, {0, 0, 0, 0}}, {0, {10, 100, 0, 0}}, {1, {2, -45, 0, 0}}, {2, {-2, -45, 0, 0}},
    {3, {10, -8, 0, 0}},            {0, {-10, 100, 0, 0}}, {5, {2, -45, 0, 0}}, {6, {-2, -45, 0, 0}},
    {7, {10, -8, 0, 0}},
};

// Owns a heap and one pose built from joint specs.
class TestPose {
 public:
  explicit TestPose(const JointSpec* joints = kLeg, u32 count = kNodeCount) {
    heap_.Initialize(memory_.data(), memory_.size(), 4, 4, 16);
    pose_ = CreatePose(count, &heap_);
    std::vector<u32> parents(count);
    for (u32 j = 0; j < count; ++j) parents[j] = joints[j].parent;
    [[maybe_unused]] const bool ok = SetPoseParents(pose_, parents.data());
    for (u32 j = 0; j < count; ++j) {
      SetLocalTransform(pose_, j, {joints[j].local, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}});
      pose_->m_jointWords[j] = 0;
    }
  }
  ~TestPose() { pose_->Destroy(); }
  TestPose(const TestPose&) = delete;
  TestPose& operator=(const TestPose&) = delete;

  CPose* get() const { return pose_; }
  CPose* operator->() const { return pose_; }
  const S_FLOAT_VECTOR4& World(u32 node) const { return GetWorldMatrix(pose_, node)->translation; }

 private:
  std::vector<u8> memory_ = std::vector<u8>(1 << 16);
  CMemoryAllocator heap_;
  CPose* pose_ = nullptr;
};

inline f32 Distance(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

}  // namespace orgl::ik_test
