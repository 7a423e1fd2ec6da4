/*
 * Checks gather and scatter on small hand-made skeletons, where the expected numbers can be worked
 * out, and on generated ones of 120 joints, where results are compared with each other. The
 * fixture lays the thread's scratch allocator over its own buffer before each test, which both
 * functions need. A matrix takes four row vectors, so joint j of a full gather starts at vector
 * 4j. Checks for a used size of 0 show that the cache went back to the arena.
 */
#include "game/rig/rig_joints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/rig/rig_test_support.h"

namespace rig_joints_test {

using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_VECTOR4;

JointPoseRecord Joint(i32 parent, f32 sx, f32 sy, f32 sz, S_FLOAT_VECTOR4 t) {
  JointPoseRecord r{};
  r.scale[0] = sx;
  r.scale[1] = sy;
  r.scale[2] = sz;
  r.parent = parent;
  r.rotation = {0, 0, 0, 1};
  r.translation = t;
  return r;
}

class RigJoints : public ::testing::Test {
 protected:
  void SetUp() override { RigBeginScratch(m_scratch->bytes, kRigScratchSize); }
  // `joint` is a slot in the output, which equals the skeleton's joint index only when the gather
  // began at joint 0.
  S_FLOAT_MATRIX44 MatrixAt(const std::vector<S_FLOAT_VECTOR4>& v, size_t joint) {
    S_FLOAT_MATRIX44 m;
    std::memcpy(&m, &v[4 * joint], sizeof m);
    return m;
  }
  static void ExpectNear(const S_FLOAT_MATRIX44& a, const S_FLOAT_MATRIX44& b, f32 tolerance, const char* what) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << what << " [" << r << "][" << c << "]";
  }
  // The same rotation whichever sign the quaternion has.
  static void ExpectSameRecord(const JointPoseRecord& a, const JointPoseRecord& b, f32 tolerance, u32 joint) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.scale[k], b.scale[k], tolerance) << joint;
    EXPECT_EQ(a.parent, b.parent);
    // A negative dot product means that the two quaternions hold opposite signs, so b's components
    // are flipped before they are compared.
    const f32 sign = a.rotation.x * b.rotation.x + a.rotation.y * b.rotation.y + a.rotation.z * b.rotation.z +
                                 a.rotation.w * b.rotation.w <
                             0.0f
                         ? -1.0f
                         : 1.0f;
    EXPECT_NEAR(a.rotation.x, sign * b.rotation.x, tolerance) << joint;
    EXPECT_NEAR(a.rotation.y, sign * b.rotation.y, tolerance) << joint;
    EXPECT_NEAR(a.rotation.z, sign * b.rotation.z, tolerance) << joint;
    EXPECT_NEAR(a.rotation.w, sign * b.rotation.w, tolerance) << joint;
    EXPECT_NEAR(a.translation.x, b.translation.x, tolerance) << joint;
    EXPECT_NEAR(a.translation.y, b.translation.y, tolerance) << joint;
    EXPECT_NEAR(a.translation.z, b.translation.z, tolerance) << joint;
    EXPECT_NEAR(a.translation.w, b.translation.w, tolerance) << joint;
  }

  std::unique_ptr<rig_test::RigScratchBuffer> m_scratch = std::make_unique<rig_test::RigScratchBuffer>();
};

TEST_F(RigJoints, GatherBuildsModelSpaceFromTheChain) {
  std::vector<JointPoseRecord> joints = {Joint(-1, 2, 1, 1, {0, 0, 0, 1}), Joint(0, 1, 1, 1, {1, 1, 1, 1}),
                                         Joint(-1, 1, 2, 3, {4, 5, 6, 7})};
  joints[2].rotation = {0, 0, 0.6f, 1.6f};  // not unit: a root keeps it as it is
  std::vector<S_FLOAT_VECTOR4> out(12, S_FLOAT_VECTOR4{7, 7, 7, 7});
  ASSERT_TRUE(RigGatherJoints(3, out.data(), 0, joints.data(), 0, nullptr));

  // The parent's x scale of 2 stretches the child's offset (1, 1, 1) to (2, 1, 1) and carries over
  // to the child's first row.
  const S_FLOAT_MATRIX44 child = {{{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {2, 1, 1, 1}}};
  ExpectNear(MatrixAt(out, 1), child, 1e-6f, "child of a scaled parent");
  S_FLOAT_MATRIX44 root;
  MatrixFromScaleRotTrans(&root, joints[2].scale, &joints[2].rotation, &joints[2].translation);
  // The tolerance is 0 because a root's record is cached unchanged, so the gather builds its
  // matrix from the very same values.
  ExpectNear(MatrixAt(out, 2), root, 0.0f, "unnormalised root");
  // Vector 11 is the last row of joint 2, whose translation w is 7; that w doesn't reach the
  // matrix.
  EXPECT_EQ(out[11].w, 1.0f);

  // A masked-out joint's slot keeps what it held.
  std::vector<S_FLOAT_VECTOR4> masked(12, S_FLOAT_VECTOR4{7, 7, 7, 7});
  const u8 mask[3] = {1, 0, 1};
  ASSERT_TRUE(RigGatherJoints(3, masked.data(), 0, joints.data(), 0, mask));
  for (int v = 4; v < 8; ++v) EXPECT_EQ(masked[v].x, 7.0f);
  ExpectNear(MatrixAt(masked, 2), root, 0.0f, "masked gather");
  EXPECT_EQ(RigScratchAllocator().GetUsedSize(), 0u);
}

TEST_F(RigJoints, CachedAncestorsGiveWhatAGatherAloneGives) {
  const std::vector<JointPoseRecord> joints = rig_test::Skeleton(120, 7);
  std::vector<S_FLOAT_VECTOR4> all(4 * 120);
  ASSERT_TRUE(RigGatherJoints(120, all.data(), 0, joints.data(), 0, nullptr));
  for (u32 j : {63u, 87u, 119u}) {
    std::vector<S_FLOAT_VECTOR4> alone(4);
    // Gathered alone, a joint composes its whole chain in one running matrix. In the full gather
    // it starts from its parent's cached quaternion, so the two round differently and need a
    // tolerance.
    ASSERT_TRUE(RigGatherJoints(1, alone.data(), 0, joints.data(), static_cast<i32>(j), nullptr));
    ExpectNear(MatrixAt(all, j), MatrixAt(alone, 0), 1e-4f, "cached");
  }
}

TEST_F(RigJoints, ScatterOfGatheredMatricesRestoresTheRecords) {
  const std::vector<JointPoseRecord> before = rig_test::Skeleton(120, 11);
  std::vector<JointPoseRecord> joints = before;
  std::vector<S_FLOAT_VECTOR4> gathered(4 * 120);
  ASSERT_TRUE(RigGatherJoints(120, gathered.data(), 0, joints.data(), 0, nullptr));
  // Writes back joints 62 to 87. Source vector 248 is 4 * 62, where joint 62's matrix starts in
  // the full gather.
  ASSERT_TRUE(RigScatterJoints(26, joints.data(), 62, gathered.data(), 248, nullptr));
  for (u32 j = 0; j < 120; ++j) {
    if (j >= 62 && j < 88) {
      ExpectSameRecord(joints[j], before[j], 1e-5f, j);
    } else {
      // Joints outside the range must stay the same byte for byte, even where they were resolved
      // as ancestors.
      EXPECT_EQ(std::memcmp(&joints[j], &before[j], sizeof(JointPoseRecord)), 0) << j;
    }
  }
  EXPECT_EQ(RigScratchAllocator().GetUsedSize(), 0u);
}

TEST_F(RigJoints, ScatteredChildrenFollowTheirParentsNewPose) {
  std::vector<JointPoseRecord> joints = rig_test::Skeleton(120, 5);
  // The test depends on 63 hanging directly from 62.
  ASSERT_EQ(joints[63].parent, 62);
  std::vector<S_FLOAT_VECTOR4> gathered(4 * 120);
  ASSERT_TRUE(RigGatherJoints(120, gathered.data(), 0, joints.data(), 0, nullptr));
  // Joint 62 turns a quarter about Z and moves; joint 63 keeps its matrix.
  const S_FLOAT_MATRIX44 turn = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {3, -2, 1, 1}}};
  S_FLOAT_MATRIX44 moved = MatrixAt(gathered, 62);
  // With row vectors, multiplying on the right applies the turn in model space, after the joint's
  // own transform.
  Mat44Multiply(&moved, &moved, &turn);
  std::memcpy(&gathered[4 * 62], &moved, sizeof moved);
  const S_FLOAT_MATRIX44 kept = MatrixAt(gathered, 63);
  // Joint 62 is written first and 63 is then solved against it. Solved against the old pose, 63
  // would come out of the next gather moved by the turn as well.
  ASSERT_TRUE(RigScatterJoints(2, joints.data(), 62, gathered.data(), 248, nullptr));

  std::vector<S_FLOAT_VECTOR4> again(8);
  // This gather begins at joint 62, so slots 0 and 1 hold joints 62 and 63.
  ASSERT_TRUE(RigGatherJoints(2, again.data(), 0, joints.data(), 62, nullptr));
  ExpectNear(MatrixAt(again, 0), moved, 1e-4f, "joint 62");
  ExpectNear(MatrixAt(again, 1), kept, 1e-4f, "joint 63 against 62's new pose");
}

TEST_F(RigJoints, ScatteredRootsMoveTheirDescendants) {
  std::vector<JointPoseRecord> joints = {Joint(-1, 1, 1, 1, {0, 0, 0, 5}), Joint(0, 1, 1, 1, {1, 0, 0, 1})};
  const std::vector<S_FLOAT_VECTOR4> source = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {10, 20, 30, 1},
                                               {2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {12, 20, 30, 1}};
  // If the root's old pose, unscaled at the origin, stayed in the cache, the child would get
  // translation (12, 20, 30) and scale 2.
  ASSERT_TRUE(RigScatterJoints(2, joints.data(), 0, source.data(), 0, nullptr));
  // The root takes row 3 as its translation and keeps its own w.
  EXPECT_EQ(joints[0].translation.x, 10.0f);
  EXPECT_EQ(joints[0].translation.w, 5.0f);
  EXPECT_NEAR(joints[0].scale[1], 2.0f, 1e-6f);
  // The child is placed against the root's new pose: one unit out in the
  // parent's doubled frame, at unit scale of its own.
  EXPECT_NEAR(joints[1].translation.x, 1.0f, 1e-6f);
  EXPECT_NEAR(joints[1].translation.y, 0.0f, 1e-6f);
  EXPECT_NEAR(joints[1].scale[0], 1.0f, 1e-6f);
  EXPECT_NEAR(joints[1].rotation.w, 1.0f, 1e-6f);
}

TEST_F(RigJoints, NothingHappensForEmptyCountsOrAFullArena) {
  std::vector<JointPoseRecord> joints = rig_test::Skeleton(120, 2);
  const std::vector<JointPoseRecord> before = joints;
  std::vector<S_FLOAT_VECTOR4> out(4 * 120, S_FLOAT_VECTOR4{7, 7, 7, 7});
  // With no joints to handle, the cache is still taken and given back, and the call reports
  // success.
  for (i32 count : {0, -3}) {
    EXPECT_TRUE(RigGatherJoints(count, out.data(), 0, joints.data(), 0, nullptr));
    EXPECT_TRUE(RigScatterJoints(count, joints.data(), 62, out.data(), 0, nullptr));
  }
  EXPECT_EQ(RigScratchAllocator().GetUsedSize(), 0u);

  // An arena that cannot hold the cache ends the call with nothing written.
  alignas(16) u8 tiny[1024];
  // The gather needs 121 slots of 52 bytes, 6292 in all, and the scatter 89 slots, 4628, so
  // neither cache fits in 1024.
  RigBeginScratch(tiny, sizeof tiny);
  EXPECT_FALSE(RigGatherJoints(120, out.data(), 0, joints.data(), 0, nullptr));
  EXPECT_FALSE(RigScatterJoints(26, joints.data(), 62, out.data(), 0, nullptr));
  for (const S_FLOAT_VECTOR4& v : out) EXPECT_EQ(v.x, 7.0f);
  EXPECT_EQ(std::memcmp(joints.data(), before.data(), sizeof(JointPoseRecord) * joints.size()), 0);
}

}  // namespace rig_joints_test
