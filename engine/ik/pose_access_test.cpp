// Pose access: model-space writes that keep descendants' locals, reparenting
// that keeps the parent-first order, and the pose-record import and export.
#include "engine/ik/pose_access.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/ik/ik_test_skeleton.h"

namespace {
using namespace orgl;
using namespace orgl::ik_test;

void ExpectNear(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b, f32 tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(IkPoseAccess, SetModelTransformKeepsChildLocalsAndMovesThem) {
  TestPose pose;
  const S_JOINT_TRANSFORM kneeLocal = pose->m_local[kKnee];
  S_JOINT_TRANSFORM hip = *GetWorldMatrix(pose.get(), kHip);
  hip.translation.x += 30.0f;
  hip.rotation = {0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f)};  // 0.5 rad about z
  SetModelTransform(pose.get(), kHip, hip);
  EXPECT_EQ(pose->m_local[kKnee].translation.x, kneeLocal.translation.x);
  EXPECT_EQ(pose->m_local[kKnee].translation.y, kneeLocal.translation.y);
  S_FLOAT_VECTOR4 expected;
  QuatRotateVector(&expected, &hip.rotation, &kneeLocal.translation);
  ExpectNear(pose.World(kKnee), {hip.translation.x + expected.x, hip.translation.y + expected.y, 0.0f, 0.0f});
  // The hip's own local transform is rebuilt against the root on demand.
  RefreshLocalTransform(pose.get(), kHip);
  ExpectNear(pose->m_local[kHip].translation, {30.0f, 100.0f, 0.0f, 0.0f});
}

TEST(IkPoseAccess, SetNodeParentRefusesBreakingParentFirstOrder) {
  struct Case {
    u32 node, newParent;
    bool accepted;
  };
  const Case cases[] = {
      {kKnee, kAnkle, false},   // own child
      {kKnee, kKnee, false},    // itself
      {kKnee, kToe, false},     // a later node
      {kAnkle, kRoot, true},    // an unrelated earlier node
      {kAnkle, kNoParentJoint, true},
  };
  for (const Case& c : cases) {
    TestPose pose;
    const S_FLOAT_VECTOR4 before = pose.World(c.node);
    const u32 oldParent = pose->m_parents[c.node];
    EXPECT_EQ(SetNodeParent(pose.get(), c.node, c.newParent), c.accepted) << c.node << " under " << c.newParent;
    EXPECT_EQ(pose->m_parents[c.node], c.accepted ? c.newParent : oldParent);
    // The model-space place is kept, also once the local is rebuilt and a
    // later refresh recomputes the node from it.
    RefreshLocalTransform(pose.get(), c.node);
    pose->m_dirty[c.node] = 1;
    ExpectNear(pose.World(c.node), before);
  }
}

TEST(IkPoseAccess, ExportWithTemporaryParentRestoresTheParentTable) {
  TestPose pose;
  std::vector<S_IK_POSE_RECORD> records(kNodeCount);
  records[kAnkle].scale.w = 7.0f;
  ASSERT_TRUE(ExportPoseWithParent(pose.get(), kAnkle, kRoot, records));
  for (u32 j = 0; j < kNodeCount; ++j) EXPECT_EQ(pose->m_parents[j], kLeg[j].parent);
  // The ankle was written relative to the root; its fourth scale float kept.
  ExpectNear(records[kAnkle].translation, pose.World(kAnkle));
  EXPECT_EQ(records[kAnkle].scale.w, 7.0f);
  ExpectNear(records[kKnee].translation, kLeg[kKnee].local);
  EXPECT_FALSE(ExportPose(pose.get(), std::span(records).first(3)));
}

TEST(IkPoseAccess, ImportMovesRootOffsetAndNormalisesRotations) {
  TestPose pose;
  std::vector<S_IK_POSE_RECORD> records(kNodeCount);
  for (u32 j = 0; j < kNodeCount; ++j) {
    records[j] = {{2.0f, 2.0f, 2.0f, 9.0f}, {0.0f, 0.0f, 0.0f, 3.0f}, kLeg[j].local};
  }
  records[1].translation = {5.0f, 90.0f, -7.0f, 0.0f};
  const u32 parents[kNodeCount] = {kNoParentJoint, 0, 0, 2, 0, 4};  // nodes 2 and 4 also hang off the root
  alignas(16) u8 memory[512];
  S_IK_SCRATCH scratch{memory, 3, sizeof memory};
  S_FLOAT_VECTOR4 offset;
  ASSERT_TRUE(ImportPose(records, parents, &scratch, true, &offset, pose.get()));
  ExpectNear(offset, {5.0f, 0.0f, -7.0f, 0.0f});
  ExpectNear(pose->m_local[1].translation, {0.0f, 90.0f, 0.0f, 0.0f});
  ExpectNear(pose->m_local[2].translation, {2.0f - 5.0f, -45.0f, 7.0f, 0.0f});
  ExpectNear(pose->m_local[3].translation, kLeg[3].local);  // not a child of the root
  ExpectNear(pose->m_local[4].translation, {10.0f - 5.0f, -8.0f, 7.0f, 0.0f});
  EXPECT_EQ(records[0].rotation.w, 1.0f);
  EXPECT_EQ(pose->m_local[0].scale.w, 1.0f);
  for (u32 j = 0; j < kNodeCount; ++j) {
    EXPECT_EQ(pose->m_parents[j], parents[j]);
    EXPECT_NE(pose->m_dirty[j], 0u);
    EXPECT_EQ(pose->m_jointWords[j], 0u);
  }
}

TEST(IkPoseAccess, ImportWithoutScratchRoomImportsNothing) {
  TestPose pose;
  std::vector<S_IK_POSE_RECORD> records(kNodeCount);
  for (auto& r : records) r = {{1, 1, 1, 0}, {0, 0, 0, 1}, {1, 2, 3, 0}};
  const u32 parents[kNodeCount] = {kNoParentJoint, 0, 1, 2, 3, 4};
  alignas(16) u8 memory[kNodeCount * 48 + 16];  // room for the transforms only
  S_IK_SCRATCH scratch{memory, 0, sizeof memory};
  S_FLOAT_VECTOR4 offset;
  EXPECT_FALSE(ImportPose(records, parents, &scratch, false, &offset, pose.get()));
  EXPECT_EQ(scratch.used, 0u);
  ExpectNear(pose->m_local[kKnee].translation, kLeg[kKnee].local);
  const u32 badParents[kNodeCount] = {kNoParentJoint, 0, 3, 2, 3, 4};
  alignas(16) u8 room[1024];
  S_IK_SCRATCH enough{room, 0, sizeof room};
  EXPECT_FALSE(ImportPose(records, badParents, &enough, false, &offset, pose.get()));
  u32 previous = 99;
  ASSERT_TRUE(ImportPoseWithParent(records, parents, kAnkle, kRoot, &enough, false, &offset, pose.get(), &previous));
  EXPECT_EQ(previous, 2u);
  EXPECT_EQ(pose->m_parents[kAnkle], kRoot);
}

}  // namespace
