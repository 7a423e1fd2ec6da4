#pragma once
// A 16-node humanoid for the full-body IK tests, fuzz target and benchmarks:
// hips (root), spine, chest, head, two arms (shoulder ball, elbow hinge,
// wrist universal) and two legs (hip ball, knee hinge, ankle universal): a
// link on every node, 39 DOFs. Rest frames are the identity, every joint at
// its node's origin; masses are boxes along each bone.
#include <memory>
#include <vector>

#include "engine/core/memory.h"
#include "engine/ik/fbik_dynamic.h"

namespace orgl::fbik_test {

enum : u32 {
  kHips, kSpine, kChest, kHead, kLShoulder, kLElbow, kLWrist, kRShoulder, kRElbow, kRWrist,
  kLHip, kLKnee, kLAnkle, kRHip, kRKnee, kRAnkle, kHumanoidNodes
};
inline constexpr i32 kHumanoidDofs = 39;

struct HumanoidNode {
  u32 parent;
  S_FLOAT_VECTOR4 local;
  FbIkJointKind kind;
};

inline const HumanoidNode kHumanoid[kHumanoidNodes] = {
    {kNoParentJoint, {0, 100, 0, 0}, kFbIkFree}, {kHips, {0, 12, 0, 0}, kFbIkBall},
    {kSpine, {0, 15, 0, 0}, kFbIkBall},          {kChest, {0, 22, 0, 0}, kFbIkBall},
    {kChest, {16, 16, 0, 0}, kFbIkBall},         {kLShoulder, {28, 0, 0, 0}, kFbIkHinge},
    {kLElbow, {25, 0, 0, 0}, kFbIkUniversal},    {kChest, {-16, 16, 0, 0}, kFbIkBall},
    {kRShoulder, {-28, 0, 0, 0}, kFbIkHinge},    {kRElbow, {-25, 0, 0, 0}, kFbIkUniversal},
    {kHips, {9, -6, 0, 0}, kFbIkBall},           {kLHip, {0, -42, 2, 0}, kFbIkHinge},
    {kLKnee, {0, -42, -2, 0}, kFbIkUniversal},   {kHips, {-9, -6, 0, 0}, kFbIkBall},
    {kRHip, {0, -42, 2, 0}, kFbIkHinge},         {kRKnee, {0, -42, -2, 0}, kFbIkUniversal},
};

inline FbIkJointRecord HumanoidJoint(u32 link) {
  FbIkJointRecord r{};
  r.kind = kHumanoid[link].kind;
  r.linkOrdinal = link;
  r.parentSide = r.childSide = {0, 0, 0, 1};
  r.weight = 1.0f;
  switch (r.kind) {
    case kFbIkHinge: r.limits[0] = -2.6f, r.limits[1] = 2.6f; break;
    case kFbIkUniversal: r.limits[0] = r.limits[2] = -1.0f, r.limits[1] = r.limits[3] = 1.0f; break;
    default:
      for (f32& l : r.limits) l = 1.4f;
      for (u32 i = 0; i < 5; ++i) r.twistLower[i] = -1.0f, r.twistUpper[i] = 1.0f;
      break;
  }
  return r;
}

inline FbIkLinkMass HumanoidMass(u32 link) {
  // The centre halfway down the bone to the first child, or a little out.
  S_FLOAT_VECTOR4 offset{0, 5, 0, 0};
  for (u32 c = link + 1; c < kHumanoidNodes; ++c) {
    if (kHumanoid[c].parent == link) {
      offset = {kHumanoid[c].local.x * 0.5f, kHumanoid[c].local.y * 0.5f, kHumanoid[c].local.z * 0.5f, 0};
      break;
    }
  }
  const f32 mass = link == kHips ? 12.0f : 2.0f + 0.25f * static_cast<f32>(link % 5);
  return {link, mass, offset, {mass * 40.0f, mass * 25.0f, mass * 40.0f}};
}

inline FbIkLinkTreeParams HumanoidParams() {
  return {300.0f, 50.0f, 1.0f, {2.0f, 2.0f, 2.0f}, {0, 0, 0, 1}, {0, 0, 0, 1}};
}

// A heap, the pose, and the link table of the humanoid.
class Humanoid {
 public:
  Humanoid() {
    heap_.Initialize(memory_.data(), memory_.size(), 4, 4, 16);
    pose_ = CreatePose(kHumanoidNodes, &heap_);
    u32 parents[kHumanoidNodes];
    for (u32 j = 0; j < kHumanoidNodes; ++j) parents[j] = kHumanoid[j].parent;
    [[maybe_unused]] const bool ok = SetPoseParents(pose_, parents);
    for (u32 j = 0; j < kHumanoidNodes; ++j) {
      SetLocalTransform(pose_, j, {kHumanoid[j].local, {0, 0, 0, 1}, {1, 1, 1, 1}});
      nodes[j] = static_cast<i32>(j);
      masses[j] = HumanoidMass(j);
      if (j > 0) joints[j - 1] = HumanoidJoint(j);
    }
  }
  ~Humanoid() { ReleaseResourceRef(pose_); }
  Humanoid(const Humanoid&) = delete;
  Humanoid& operator=(const Humanoid&) = delete;

  IMemoryAllocator* heap() { return &heap_; }
  CPose* pose() const { return pose_; }
  S_FLOAT_VECTOR4 World(u32 node) const { return GetWorldMatrix(pose_, node)->translation; }

  // A dynamic tree over every node (worker running); null on failure.
  CFbIkDynamicLinkTree* MakeTree(u32 links = kHumanoidNodes) {
    CFbIkDynamicLinkTree* tree = CFbIkDynamicLinkTree::Create(&heap_);
    if (tree && !tree->Build(pose_, nodes, static_cast<i32>(links), HumanoidParams(), joints, masses)) {
      ReleaseResourceRef(tree);
      return nullptr;
    }
    return tree;
  }

  i32 nodes[kHumanoidNodes];
  FbIkJointRecord joints[kHumanoidNodes - 1];
  FbIkLinkMass masses[kHumanoidNodes];

 private:
  std::vector<u8> memory_ = std::vector<u8>(1 << 20);
  CMemoryAllocator heap_;
  CPose* pose_ = nullptr;
};

// Releases a tree at scope end.
struct TreeRelease {
  void operator()(CFbIkLinkTree* tree) const { ReleaseResourceRef(tree); }
};
using TreeHandle = std::unique_ptr<CFbIkDynamicLinkTree, TreeRelease>;

}  // namespace orgl::fbik_test
