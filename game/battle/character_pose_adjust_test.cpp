/*
 * Checks pose adjustment on small synthetic poses and reads the result straight from the joints
 * and the character. PoseFixture builds a chain of unturned joints, and its Inputs method wraps
 * that chain as the step's input. A test then fills override slots, height or scale fields, or
 * one-shot bits in m_stateA, and calls AdjustPose, ApplyBoneOverrides or ApplyChainRotation
 * directly. Expected numbers are small enough to work out by hand.
 */
#include "game/battle/character_pose_adjust.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/battle/character.h"

namespace {

// The inputs point into the two vectors, so the fixture must outlive them and the vectors must not
// be resized in between.
struct PoseFixture {
  std::vector<PoseJoint> joints;
  std::vector<i16> parents;
  explicit PoseFixture(u32 n) : joints(n), parents(n) {
    for (u32 i = 0; i < n; ++i) {
      // Joint i hangs from joint i - 1, so joint 0 gets parent -1 and ends the chain.
      joints[i] = PoseJoint{{1, 1, 1}, static_cast<i32>(i) - 1, {0, 0, 0, 1}, {0, 0, 0}, 1};
      parents[i] = static_cast<i16>(static_cast<i32>(i) - 1);
    }
  }
  // chainTable stays null, which means an identity lookup. The blend times and the action id keep
  // their defaults unless a test sets them.
  PoseAdjustInputs Inputs() {
    PoseAdjustInputs in;
    in.pose = joints.data();
    in.parents = parents.data();
    in.jointCount = static_cast<u32>(joints.size());
    return in;
  }
};

// An override needs both its own enabled flag and its bit in the mask, so both are set here.
// Translation and scale keep their defaults.
void EnableOverride(CCharacter& c, u32 slot, i32 bone, u32 flags, orgl::S_FLOAT_VECTOR4 angles) {
  BoneOverride& o = c.m_poseAdjust.boneOverrides[slot];
  o.boneIndex = bone;
  o.flags = kBoneOverrideEnabled | flags;
  o.angles = angles;
  c.m_poseAdjust.boneOverrideMask |= 1u << slot;
}

TEST(PoseAdjustTest, OwnAxisOverrideTurnsTheJointAndSkipsTinyAngles) {
  CCharacter c;
  PoseFixture p(8);
  EnableOverride(c, 3, 5, kBoneOverrideRotate | kBoneOverrideOwnAxes, {1e-6f, 0.5f, 0.0f, 0.0f});
  const PoseAdjustInputs in = p.Inputs();
  ApplyBoneOverrides(c, in);
  const f32* q = p.joints[5].rotation;
  EXPECT_NEAR(q[0], 0.0f, 1e-6f);  // the tiny x angle is skipped
  // A turn by 0.5 about y is the quaternion (0, sin 0.25, 0, cos 0.25), because a quaternion holds
  // half the angle.
  EXPECT_NEAR(q[1], std::sin(0.25f), 1e-4f);
  EXPECT_NEAR(q[2], 0.0f, 1e-6f);
  EXPECT_NEAR(q[3], std::cos(0.25f), 1e-4f);

  // With identity parents the world axes are the joint's own: both paths agree.
  PoseFixture w(8);
  CCharacter d;
  EnableOverride(d, 0, 5, kBoneOverrideRotate, {0.0f, 0.5f, 0.0f, 0.0f});
  ApplyBoneOverrides(d, w.Inputs());
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(w.joints[5].rotation[k], q[k], 1e-4f);
}

TEST(PoseAdjustTest, OverridesOutsideThePoseOrDisabledChangeNothing) {
  PoseFixture p(6);
  const std::vector<PoseJoint> before = p.joints;
  const u32 all = kBoneOverrideRotate | kBoneOverrideOwnAxes | kBoneOverrideScale | kBoneOverrideTranslate;
  CCharacter c;
  // Bone -1 means none, bone 6 is one past the last joint of a six-joint pose, and bone 2 is valid
  // but loses its mask bit below.
  EnableOverride(c, 0, -1, all, {0.3f, 0.3f, 0.3f, 0});
  EnableOverride(c, 1, 6, all, {0.3f, 0.3f, 0.3f, 0});
  EnableOverride(c, 2, 2, all, {0.3f, 0.3f, 0.3f, 0});
  c.m_poseAdjust.boneOverrideMask &= ~(1u << 2);  // flag set, mask clear
  for (BoneOverride& o : c.m_poseAdjust.boneOverrides) {
    // Translations and scales that would move a joint make a wrongly applied override show in the
    // byte comparison.
    o.translation = {5, 5, 5, 0};
    o.translationScale = {2, 2, 2, 2};
  }
  ApplyBoneOverrides(c, p.Inputs());
  EXPECT_EQ(0, std::memcmp(before.data(), p.joints.data(), before.size() * sizeof(PoseJoint)));
}

// Joint 2 has replace set, so its old x of 3 is dropped for 7. Joint 3 is scaled before the
// translation is added; the other order would give (3 + 1) x 2 = 8. The fourth scale component
// acts on w: 2 x 0.5 = 1.
TEST(PoseAdjustTest, ScaleThenReplaceOrAddTranslation) {
  PoseFixture p(4);
  p.joints[2].position[0] = 3.0f;
  p.joints[3].position[0] = 3.0f;
  p.joints[3].w = 2.0f;
  CCharacter c;
  EnableOverride(c, 0, 2, kBoneOverrideTranslate | kBoneOverrideReplace, {});
  EnableOverride(c, 1, 3, kBoneOverrideTranslate | kBoneOverrideScale, {});
  c.m_poseAdjust.boneOverrides[0].translation = {7, 8, 9, 0};
  c.m_poseAdjust.boneOverrides[1].translation = {1, 1, 1, 0};
  c.m_poseAdjust.boneOverrides[1].translationScale = {2, 1, 1, 0.5f};
  ApplyBoneOverrides(c, p.Inputs());
  EXPECT_FLOAT_EQ(p.joints[2].position[0], 7.0f);
  EXPECT_FLOAT_EQ(p.joints[2].position[2], 9.0f);
  EXPECT_FLOAT_EQ(p.joints[3].position[0], 7.0f);  // 3 x 2 + 1
  EXPECT_FLOAT_EQ(p.joints[3].w, 1.0f);
}

TEST(PoseAdjustTest, ChainStopsAtAnIndexOutsideThePose) {
  PoseFixture p(4);
  // The walk from joint 3 goes to joint 2 and then meets index 200 in a pose of four. It must end
  // there, and the turn about z is still applied in full.
  p.parents[2] = 200;  // broken link
  const f32 angles[3] = {0.0f, 0.0f, 0.4f};
  ApplyChainRotation(p.Inputs(), 3, angles);
  EXPECT_NEAR(p.joints[3].rotation[2], std::sin(0.2f), 1e-4f);
  ApplyChainRotation(p.Inputs(), 9, angles);  // joint outside: nothing
}

// The root height falls from 20 to 10, so the ground position rises by 10 while the character's
// own height stays at 20. Joint 1 supplies the new height.
TEST(PoseAdjustTest, KeepHeightRaisesTheBaseByTheRootDrop) {
  CCharacter c;
  PoseFixture p(4);
  c.m_poseAdjust.rootHeight = 20.0f;
  c.m_groundPosition.y = 0.0f;
  c.m_position.y = 20.0f;
  p.joints[1].position[1] = 10.0f;
  c.m_stateA |= kCharaStateAKeepHeight;
  AdjustPose(c, p.Inputs());
  EXPECT_FLOAT_EQ(c.m_groundPosition.y, 10.0f);
  EXPECT_FLOAT_EQ(c.m_position.y, 20.0f);
  EXPECT_FLOAT_EQ(c.m_poseAdjust.rootHeight, 10.0f);
  EXPECT_EQ(c.m_stateA & kCharaStateAKeepHeight, 0u);
}

TEST(PoseAdjustTest, VerticalScaleBlendsOverTheSlotBlend) {
  CCharacter c;
  PoseFixture p(4);
  c.m_poseAdjust.verticalScaleStart = 1.0f;
  c.m_poseAdjust.verticalScaleEnd = 3.0f;
  p.joints[1].position[1] = 10.0f;
  PoseAdjustInputs in = p.Inputs();
  in.slotBlendTime = 0.4f;
  // 0.1 of 0.4 is a quarter of the blend, so the scale is 1 + (3 - 1) x 0.25 = 1.5 and the root
  // goes from 10 to 15. The raw height stays unscaled.
  in.blendElapsed = 0.1f;
  AdjustPose(c, in);
  EXPECT_FLOAT_EQ(c.m_poseAdjust.rootHeightRaw, 10.0f);
  EXPECT_NEAR(p.joints[1].position[1], 15.0f, 1e-4f);
}

TEST(PoseAdjustTest, RootYawTurnsFacingOnceAndAStraightUpProbeKeepsIt) {
  CCharacter c;
  PoseFixture p(4);
  c.m_facing = {0.0f, 0.0f, 1.0f, 0.0f};
  c.m_stateA |= kCharaStateATurnByRootY;  // identity: the probe points straight up
  AdjustPose(c, p.Inputs());
  EXPECT_FLOAT_EQ(c.m_facing.z, 1.0f);
  // A probe pointing straight up has no horizontal length to normalise by; dividing by it would
  // put NaN into the facing.
  EXPECT_FALSE(std::isnan(c.m_facing.x));
  EXPECT_EQ(c.m_stateA & kCharaStateATurnByRootY, 0u);

  c.m_stateA |= kCharaStateATurnByRootX;  // probe (1, 0, 0): c = 0, s = -1
  AdjustPose(c, p.Inputs());
  EXPECT_NEAR(c.m_facing.x, -1.0f, 1e-6f);
  EXPECT_NEAR(c.m_facing.z, 0.0f, 1e-6f);
  EXPECT_EQ(c.m_stateA & kCharaStateATurnByRootX, 0u);
}

TEST(PoseAdjustTest, ModelKind56StretchesDuringAction900) {
  CCharacter c;
  // The corrections reach up to joint 21 here, so the pose needs more joints than the other tests
  // use.
  PoseFixture p(24);
  c.m_poseAdjust.modelKind = 56;
  PoseAdjustInputs in = p.Inputs();
  in.currentActionId = 900;
  AdjustPose(c, in);
  EXPECT_FLOAT_EQ(p.joints[17].scale[1], 1.4f);
  EXPECT_FLOAT_EQ(p.joints[17].scale[2], 1.2f);
  // Joint 19 gets the reciprocal of joint 17's stretch, so along the chain 1.4 x 1 / 1.4 comes
  // back to 1.
  EXPECT_FLOAT_EQ(p.joints[19].scale[1], 1.0f / 1.4f);
  EXPECT_FLOAT_EQ(p.joints[19].scale[2], 1.0f / 1.2f);
  EXPECT_FLOAT_EQ(p.joints[18].scale[1], 0.6f);
  EXPECT_FLOAT_EQ(p.joints[21].position[0], 0.0f);
}

TEST(PoseAdjustTest, SmallPoseIsLeftAlone) {
  CCharacter c;
  PoseFixture p(2);
  c.m_stateA |= kCharaStateAKeepHeight;
  AdjustPose(c, p.Inputs());
  // With two joints the step leaves before it handles the request, so the bit stays pending.
  EXPECT_NE(c.m_stateA & kCharaStateAKeepHeight, 0u);
}

// A zero quaternion has no length to divide by and comes out as zero. (0, 3, 0, 4) has length 5,
// hence 0.6 and 0.8.
TEST(PoseAdjustTest, QuatNormalizeKeepsAZeroQuaternion) {
  const orgl::S_FLOAT_QUATERNION zero{0, 0, 0, 0};
  orgl::S_FLOAT_QUATERNION out;
  QuatNormalize(&out, &zero);
  EXPECT_EQ(out.w, 0.0f);
  const orgl::S_FLOAT_QUATERNION q{0, 3, 0, 4};
  QuatNormalize(&out, &q);
  EXPECT_FLOAT_EQ(out.y, 0.6f);
  EXPECT_FLOAT_EQ(out.w, 0.8f);
}

}  // namespace
