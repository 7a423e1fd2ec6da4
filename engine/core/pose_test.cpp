// Poses: lazy world transforms over validated hierarchies, copies, the
// transform composition, the affine inverse and the frame double buffer.
#include "engine/core/pose.h"
#include "engine/core/maths_test_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using orgl::CPose;
using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_QUATERNION;
using orgl::S_FLOAT_VECTOR4;
using orgl::S_JOINT_TRANSFORM;

// Gives each test a small heap of its own over a 1 MiB block and fails the test if any block is
// still in use at the end, so every pose and buffer must be released in the test body.
class Poses : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(heap_.Initialize(memory_.data(), memory_.size(), 4, 4, 16)); }
  void TearDown() override { EXPECT_EQ(heap_.CountUsedBlocks(), 0u) << "leaked"; }

  CPose* Make(u32 joints) {
    CPose* pose = orgl::CreatePose(joints, &heap_);
    EXPECT_NE(pose, nullptr);
    return pose;
  }

  // Declared before heap_, so it is destroyed after the heap that works inside it.
  std::vector<u8> memory_ = std::vector<u8>(1 << 20);
  orgl::CMemoryAllocator heap_;
};

// Quaternions hold the half angle, hence the division by 2.
S_FLOAT_QUATERNION AboutY(f32 angle) { return {0, std::sin(angle / 2), 0, std::cos(angle / 2)}; }

S_JOINT_TRANSFORM Transform(S_FLOAT_VECTOR4 t, S_FLOAT_QUATERNION r, S_FLOAT_VECTOR4 s) { return {t, r, s}; }

using talv::testing::ExpectVectorNear;

TEST_F(Poses, CreationTagsAndIdentity) {
  CPose* pose = Make(3);
  EXPECT_EQ(pose->GetRefCount(), 1u);
  // A lower bound of 288 bytes for the transforms alone; the other arrays and the pose object come
  // on top.
  EXPECT_GT(heap_.GetUsedSizeByTag(orgl::kAllocTagPose), 3 * 2 * sizeof(S_JOINT_TRANSFORM));
  const S_JOINT_TRANSFORM* world = orgl::GetWorldMatrix(pose, 2);
  ExpectVectorNear(world->rotation, {0, 0, 0, 1}, 0);
  ExpectVectorNear(world->scale, {1, 1, 1, 1}, 0);
  // Index 3 is the first one past the end.
  EXPECT_EQ(orgl::GetWorldMatrix(pose, 3), nullptr);
  orgl::ReleaseOwnedResource(pose);
}

TEST_F(Poses, WorldChainsThroughParentsAndReadsTwiceComputeOnce) {
  CPose* pose = Make(3);
  const u32 parents[3] = {orgl::kNoParentJoint, 0, 1};
  ASSERT_TRUE(orgl::SetPoseParents(pose, parents));
  const f32 quarter = 1.5707964f;
  orgl::SetLocalTransform(pose, 0, Transform({10, 0, 0, 1}, AboutY(quarter), {2, 2, 2, 1}));
  orgl::SetLocalTransform(pose, 1, Transform({1, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}));
  orgl::SetLocalTransform(pose, 2, Transform({0, 0, 3, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}));

  // Root turned a quarter about y maps +x to -z and +z to +x; its scale doubles offsets.
  const S_JOINT_TRANSFORM* tip = orgl::GetWorldMatrix(pose, 2);
  // The middle joint's offset 1 doubles to 2 and turns to -z, giving (10, 0, -2); the tip's offset
  // 3 along z doubles to 6 and turns to +x. The w of 1 comes from the root.
  ExpectVectorNear(tip->translation, {10 + 6, 0, -2, 1}, 1e-5f);
  // Reading the tip cleared the whole chain, not just the joint asked for.
  EXPECT_EQ(pose->m_dirty[0] | pose->m_dirty[1] | pose->m_dirty[2], 0u);

  // A local change that nobody flagged is not seen: the second read computes nothing.
  pose->m_local[2].translation = {0, 0, 100, 0};
  ExpectVectorNear(orgl::GetWorldMatrix(pose, 2)->translation, {16, 0, -2, 1}, 1e-5f);

  // Changing the middle joint flags the tip again.
  orgl::SetLocalTransform(pose, 1, Transform({0, 1, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}));
  EXPECT_NE(pose->m_dirty[2], 0u);
  EXPECT_EQ(pose->m_dirty[0], 0u);
  // The 100 written earlier without a flag counts now, because the tip is recomputed: 100 * 2
  // turns to +x and adds 200, while the middle joint's 1 along y becomes 2.
  ExpectVectorNear(orgl::GetWorldMatrix(pose, 2)->translation, {10 + 200, 2, 0, 1}, 1e-4f);
  orgl::ReleaseOwnedResource(pose);
}

TEST_F(Poses, ParentsMustPrecedeTheirChildren) {
  CPose* pose = Make(3);
  const u32 good[3] = {orgl::kNoParentJoint, 0, orgl::kNoParentJoint};
  ASSERT_TRUE(orgl::SetPoseParents(pose, good));
  // In turn: a root that names itself, a joint that names a later one, and a parent outside the
  // pose. The last two have valid entries ahead of or after the bad one, so a partial write would
  // show.
  const u32 bad[][3] = {{0, 0, 1}, {orgl::kNoParentJoint, 2, 0}, {orgl::kNoParentJoint, 0, 7}};
  for (const auto& parents : bad) {
    EXPECT_FALSE(orgl::SetPoseParents(pose, parents));
    EXPECT_EQ(pose->m_parents[1], 0u);
    EXPECT_EQ(pose->m_parents[2], orgl::kNoParentJoint);
  }
  orgl::ReleaseOwnedResource(pose);
}

TEST_F(Poses, DeepChainsUpdateWithoutRecursion) {
  constexpr u32 kJoints = 200000;
  // The arrays need 108 bytes per joint; 120 and the extra 64 KiB leave room for the heap's own
  // needs. The fixture's heap would be too small.
  std::vector<u8> big(kJoints * 120 + (1 << 16));
  orgl::CMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(big.data(), big.size(), 4, 4, 16));
  CPose* pose = orgl::CreatePose(kJoints, &heap);
  ASSERT_NE(pose, nullptr);
  std::vector<u32> parents(kJoints);
  for (u32 j = 0; j < kJoints; ++j) parents[j] = j - 1;  // joint 0 wraps to kNoParentJoint
  ASSERT_TRUE(orgl::SetPoseParents(pose, parents.data()));
  // Writing the locals directly works because SetPoseParents has just flagged every joint.
  // SetLocalTransform would scan all later joints on each call, about 20 billion steps here.
  for (u32 j = 0; j < kJoints; ++j) pose->m_local[j].translation = {1, 0, 0, 0};
  // Each joint adds 1 along x, so joint j ends at j + 1; these whole numbers are exact in a float.
  EXPECT_FLOAT_EQ(orgl::GetWorldMatrix(pose, kJoints - 1)->translation.x, static_cast<f32>(kJoints));
  // Read straight from the array to show that the walk for the last joint also filled in its
  // ancestors.
  EXPECT_FLOAT_EQ(pose->m_world[kJoints / 2].translation.x, static_cast<f32>(kJoints / 2 + 1));
  orgl::ReleaseOwnedResource(pose);
}

TEST_F(Poses, CopyNeedsMatchingJointCounts) {
  CPose* a = Make(2);
  CPose* b = Make(2);
  CPose* c = Make(3);
  const u32 parents[2] = {orgl::kNoParentJoint, 0};
  orgl::SetPoseParents(a, parents);
  orgl::SetLocalTransform(a, 1, Transform({5, 6, 7, 0}, AboutY(0.3f), {1, 2, 3, 1}));
  // An arbitrary marker that shows whether this array is copied too.
  a->m_jointWords[1] = 99;

  EXPECT_FALSE(orgl::CopyPose(c, a));
  EXPECT_EQ(c->m_jointCount, 3u);
  for (u32 j = 0; j < 3; ++j) {
    EXPECT_EQ(c->m_parents[j], orgl::kNoParentJoint);
    EXPECT_EQ(c->m_dirty[j], 1u);
    ExpectVectorNear(c->m_local[j].translation, {0, 0, 0, 0}, 0);
  }

  ASSERT_TRUE(orgl::CopyPose(b, a));
  EXPECT_EQ(b->m_parents[1], 0u);
  EXPECT_EQ(b->m_jointWords[1], 99u);
  ExpectVectorNear(b->m_local[1].translation, {5, 6, 7, 0}, 0);
  // The copy carries its stale flag along, so both poses compute from identical inputs and must
  // agree exactly.
  ExpectVectorNear(orgl::GetWorldMatrix(b, 1)->translation, orgl::GetWorldMatrix(a, 1)->translation, 0);
  for (CPose* p : {a, b, c}) orgl::ReleaseOwnedResource(p);
}

TEST(PoseMaths, ComposeMatchesMatrixProduct) {
  const f32 ps[3] = {2, 3, 0.5f};
  const f32 ls[3] = {1.5f, 1, 2};
  const S_FLOAT_QUATERNION pr = AboutY(0.7f);
  const S_FLOAT_QUATERNION lr{0, 0, std::sin(0.2f), std::cos(0.2f)};
  const S_JOINT_TRANSFORM parent = Transform({1, 2, 3, 1}, pr, {ps[0], ps[1], ps[2], 1});
  const S_JOINT_TRANSFORM local = Transform({-4, 5, 6, 0}, lr, {ls[0], ls[1], ls[2], 1});
  S_JOINT_TRANSFORM world;
  orgl::ComposeTransform(&world, &parent, &local);

  // The composed translation is where the local origin lands under the parent.
  S_FLOAT_MATRIX44 pm;
  MatrixFromScaleRotTrans(&pm, ps, &pr, &parent.translation);
  // A w of 1 makes the matrix apply the parent's translation to the point.
  const S_FLOAT_VECTOR4 origin{local.translation.x, local.translation.y, local.translation.z, 1};
  S_FLOAT_VECTOR4 expected;
  Vec4Transform(&expected, &pm, &origin);
  ExpectVectorNear({world.translation.x, world.translation.y, world.translation.z, 1}, expected, 1e-5f);

  S_FLOAT_QUATERNION product;
  QuatMultiply(&product, &pr, &lr);
  // The plain product is not renormalised, hence the small tolerance.
  ExpectVectorNear(world.rotation, product, 1e-6f);
  // Per axis: 2 * 1.5, 3 * 1 and 0.5 * 2.
  ExpectVectorNear(world.scale, {3, 3, 1, 1}, 0);

  // In place.
  S_JOINT_TRANSFORM again = local;
  orgl::ComposeTransform(&again, &parent, &again);
  ExpectVectorNear(again.translation, world.translation, 0);
}

TEST(PoseMaths, AffineInverseTimesMatrixIsIdentity) {
  // Three unequal, non-zero factors keep the matrix invertible and would expose scales applied to
  // the wrong axis.
  const f32 scale[3] = {2, 0.25f, 3};
  const f32 angles[3] = {0.4f, -1.1f, 2.5f};
  const S_FLOAT_VECTOR4 t{7, -3, 12, 1};
  S_FLOAT_MATRIX44 m, inverse, product;
  MatrixFromScaleEulerTranslation(&m, scale, angles, &t);
  ASSERT_EQ(InverseAffineMatrix(&inverse, &m), &inverse);
  Mat44Multiply(&product, &inverse, &m);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(product.m[r][c], r == c ? 1.0f : 0.0f, 2e-6f) << r << "," << c;
  }
}

TEST(PoseMaths, NearUnitLength) {
  // 0.36 + 0.64 gives length 1; the w of 5 must not count.
  const S_FLOAT_VECTOR4 unit{0, 0.6f, 0.8f, 5};
  const S_FLOAT_VECTOR4 longer{0, 1.01f, 0, 0};
  EXPECT_TRUE(orgl::IsNearUnitLength(&unit, 1e-6f));
  // The length is off by 0.01, which lies between the two tolerances tried.
  EXPECT_FALSE(orgl::IsNearUnitLength(&longer, 0.0011920929f));
  EXPECT_TRUE(orgl::IsNearUnitLength(&longer, 0.02f));
}

TEST_F(Poses, DoubleBufferTakesFromTheCurrentHalfUntilFull) {
  orgl::S_DOUBLE_BUFFER pair{};
  u32 flip = 0;
  pair.flipWord = &flip;
  ASSERT_TRUE(orgl::InitDoubleBuffer(&pair, &heap_, 256));
  // Two buffers of 256 bytes each.
  EXPECT_EQ(heap_.GetUsedSizeByTag(orgl::kAllocTagGame), 512u);
  for (const auto& b : pair.buffers) {
    EXPECT_EQ(reinterpret_cast<uptr>(b.buffer) % 16, 0u);
    EXPECT_EQ(b.buffer[255], 0);
  }

  u8* a = static_cast<u8*>(orgl::TakeFrameBytes(&pair, 100));
  u8* b = static_cast<u8*>(orgl::TakeFrameBytes(&pair, 100));
  EXPECT_EQ(a, pair.buffers[0].buffer);
  // The second request starts at 100 rounded up to a multiple of 16, which is 112.
  EXPECT_EQ(b, a + 112);
  EXPECT_EQ(orgl::TakeFrameBytes(&pair, 100), nullptr);  // 224 + 100 > 256
  // 112 + 100; the refused third request took nothing.
  EXPECT_EQ(pair.buffers[0].used, 212u);

  orgl::FlipDoubleBuffer(&pair);
  EXPECT_EQ(flip, 1u);
  // A request for the full capacity fits an empty buffer exactly.
  EXPECT_EQ(orgl::TakeFrameBytes(&pair, 256), pair.buffers[1].buffer);
  orgl::FlipDoubleBuffer(&pair);
  EXPECT_EQ(pair.buffers[0].used, 0u);
  // The buffer just left keeps its count, so last frame's bytes are not yet given out again.
  EXPECT_EQ(pair.buffers[1].used, 256u);

  orgl::FreeDoubleBuffer(&pair, &heap_);
  EXPECT_EQ(pair.buffers[0].buffer, nullptr);
}

TEST_F(Poses, DoubleBufferFailureHoldsNothing) {
  orgl::S_DOUBLE_BUFFER pair{};
  // One buffer of 614400 bytes fits into the 1 MiB heap but two do not, so the first must be given
  // back.
  EXPECT_FALSE(orgl::InitDoubleBuffer(&pair, &heap_, 600 << 10));  // the second does not fit
  EXPECT_EQ(pair.buffers[0].buffer, nullptr);
  EXPECT_EQ(heap_.CountUsedBlocks(), 0u);
}

}  // namespace
