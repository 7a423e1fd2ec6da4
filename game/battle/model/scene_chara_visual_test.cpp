#include "game/battle/model/scene_chara_visual.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/effect/effect_test_support.h"
#include "game/battle/model/model_test_support.h"

namespace {

struct RecordingBatches : ISceneDrawBatches {
  void TakeModelSet(CCharaModelSet* set) override { taken.push_back(set); }
  std::vector<CCharaModelSet*> taken;
};

TEST(SceneCharaVisualTest, StartsWithTheSceneDefaultsAndNoModel) {
  CSceneCharaVisual v;
  EXPECT_EQ(v.sceneWord0, 0u);
  EXPECT_EQ(v.sceneWord1, 1u);
  EXPECT_EQ(v.shown, 1u);
  EXPECT_EQ(v.sceneWord2, 1u);
  EXPECT_EQ(v.scenePointers[3], nullptr);
  EXPECT_EQ(v.modelIdentity[0], 6u);
  EXPECT_EQ(v.modelIdentity[1], 1612u);
  EXPECT_EQ(v.modelIdentity[2], 12u);
  EXPECT_FALSE(v.HasModelIdentity());
  EXPECT_EQ(v.modelSet, nullptr);
  EXPECT_EQ(v.springEnabled, 1u);  // the battle visual's own defaults stay
  // Any component at its none value refuses the identity.
  v.modelIdentity[0] = 0;
  v.modelIdentity[1] = 5;
  EXPECT_FALSE(v.HasModelIdentity());
  v.modelIdentity[2] = 0;
  EXPECT_TRUE(v.HasModelIdentity());
}

TEST(SceneCharaVisualTest, SubmitsOnlyAVisibleModelSet) {
  CSceneCharaVisual v;
  RecordingBatches batches;
  v.SubmitForDraw(&batches);  // no model set
  CCharaModelSet set;
  v.modelSet = &set;
  set.flags &= ~1u;
  v.SubmitForDraw(&batches);
  EXPECT_TRUE(batches.taken.empty());
  set.flags |= 1u;
  ISceneDrawBatches* asBase = &batches;
  static_cast<CSceneCharaVisual&>(v).SubmitForDraw(asBase);
  EXPECT_EQ(batches.taken, std::vector<CCharaModelSet*>{&set});
}

TEST(SceneCharaVisualTest, MadeAndFreedOnTheGivenHeap) {
  orgl::test::CTestHeap heap;
  ASSERT_NE(heap.Get(), nullptr);
  const u64 before = heap.Used();
  CSceneCharaVisual* v = CreateSceneCharaVisual(heap.Get());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->shown, 1u);
  DestroySceneCharaVisual(v, heap.Get());
  EXPECT_EQ(heap.Used(), before);
}

}  // namespace

// ---- posing

namespace {

// A skeleton header whose role map sends head 204 to bone 0, eye 306 to
// bone 1 and eye 297 past the bones.
struct RoleSkeleton {
  orgl::S_MODEL_SKELETON head{};
  u16 map[kRoleEyeLeft + 1];
  RoleSkeleton() {
    std::fill(std::begin(map), std::end(map), orgl::kUnmappedBone);
    map[kRoleHead] = 0;
    map[kRoleEyeLeft] = 1;
    map[kRoleEyeRight] = 5;
    head.mapCountA = kRoleEyeLeft + 1;
  }
};
static_assert(offsetof(RoleSkeleton, map) == sizeof(orgl::S_MODEL_SKELETON));

struct PosedVisual {
  PosedVisual() : rig(2), body(&rig) {
    rig.set.poseView.skeleton = &roles.head;
    visual.modelSet = &rig.set;
  }
  test::PoseRig rig;
  test::PoseBody body;
  RoleSkeleton roles;
  CSceneCharaVisual visual;
};

void ExpectNear(const orgl::S_FLOAT_MATRIX44& a, const orgl::S_FLOAT_MATRIX44& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << r << "," << c;
}

TEST(SceneCharaVisualPose, EyesAndHeadTurnTheirRoleBones) {
  PosedVisual p;
  CSceneCharaVisual& v = p.visual;
  v.SetEyeYaw(0.3f, 0.9f);
  v.SetEyePitch(-0.2f, 0.1f);
  v.SetHeadYaw(0.5f);
  v.SetHeadPitch(std::nanf(""));
  EXPECT_EQ(v.headPitch, 0.0f);
  EXPECT_EQ(v.RoleBone(kRoleEyeLeft), 1u);
  EXPECT_EQ(v.RoleBone(kRoleEyeRight), 5u);
  EXPECT_EQ(v.RoleBone(400), kNoRoleBone);
  SSceneVisualPose pose;
  ASSERT_TRUE(v.UpdatePose(pose));
  ASSERT_EQ(v.GetBoneCount(), 2u);
  orgl::S_FLOAT_MATRIX44 eye, head;
  MatrixRotateLocalY(&eye, &orgl::kIdentityMatrix, 0.3f);
  MatrixRotateLocalX(&eye, &eye, -0.2f);
  MatrixRotateLocalY(&head, &orgl::kIdentityMatrix, 0.5f);
  MatrixRotateLocalZ(&head, &head, 0.0f);
  // The eye turns in its own frame (yaw, then pitch) and then rides on the
  // turned head, its parent.
  orgl::S_FLOAT_MATRIX44 eyeOnHead;
  Mat44Multiply(&eyeOnHead, &eye, &head);
  ExpectNear(*v.GetBoneMatrix(1), eyeOnHead);
  ExpectNear(*v.GetBoneMatrix(0), head);
  EXPECT_EQ(v.GetBoneMatrix(2), nullptr);

  // Pitch of the head turns about its own Z.
  v.SetHeadPitch(0.4f);
  ASSERT_TRUE(v.UpdatePose(pose));
  MatrixRotateLocalY(&head, &orgl::kIdentityMatrix, 0.5f);
  MatrixRotateLocalZ(&head, &head, 0.4f);
  ExpectNear(*v.GetBoneMatrix(0), head);
}

TEST(SceneCharaVisualPose, TheBodyModelObjectPlacesTheBones) {
  PosedVisual p;
  p.rig.bind[0].position[0] = 2.0f;
  p.rig.bind[1].position[1] = 3.0f;
  p.rig.bind[0].rotation[2] = std::sin(0.25f);  // half a radian about z
  p.rig.bind[0].rotation[3] = std::cos(0.25f);
  SSceneVisualPose pose;
  pose.world.m[3][2] = 5.0f;
  ASSERT_TRUE(p.visual.UpdatePose(pose));
  // Bone 1 is three up its turned parent, which stands two along x.
  const orgl::S_FLOAT_MATRIX44& child = *p.visual.GetBoneMatrix(1);
  EXPECT_NEAR(child.m[3][0], 2.0f - 3.0f * std::sin(0.5f), 1e-5f);
  EXPECT_NEAR(child.m[3][1], 3.0f * std::cos(0.5f), 1e-5f);
  EXPECT_NEAR(child.m[3][2], 5.0f, 1e-5f);
  EXPECT_FLOAT_EQ(p.visual.rootPose.translation.x, 2.0f);

  // The body's bones are the joint matrices posed, whichever it held.
  orgl::S_FLOAT_MATRIX44 last[2];
  p.body.body.boneMatrices = last;
  ASSERT_TRUE(p.visual.UpdatePose(pose));
  EXPECT_EQ(p.body.body.boneMatrices, p.rig.matrices.data());
  // Without a body model object nothing is posed.
  p.rig.set.parts[0] = nullptr;
  EXPECT_FALSE(p.visual.UpdatePose(pose));
}

TEST(SceneCharaVisualPose, MotionMovesTheBonesAndTheWorldPlacesThem) {
  PosedVisual p;
  test::MotionHeap heap;
  talv::fixtures::A2gFile file;  // 30 frames at 30 a second; joint 1 runs x from 0 to 3
  file.tracks = {{1, {{1, {0}, {test::RampKey({0, 0, 0}, {3, 0, 0})}}}},
                 {7, {{1, {0}, {test::ConstantKey(9, 9, 9)}}}}};  // past the skeleton: passed by
  const orgl::CMotionData2* motion = heap.Load(file);
  ASSERT_NE(motion, nullptr);
  SSceneVisualPose pose;
  pose.motion = motion;
  pose.world.m[3][2] = 5.0f;
  pose.partMask = 0x7;
  ASSERT_TRUE(p.visual.UpdatePose(pose));
  const f32 x0 = p.visual.GetBoneMatrix(1)->m[3][0];
  pose.time = 0.5f;
  ASSERT_TRUE(p.visual.UpdatePose(pose));
  EXPECT_NEAR(p.visual.GetBoneMatrix(1)->m[3][0] - x0, 1.5f, 1e-3f);
  EXPECT_FLOAT_EQ(p.visual.GetBoneMatrix(1)->m[3][2], 5.0f);
  pose.time = 9.0f;  // held on the last frame
  ASSERT_TRUE(p.visual.UpdatePose(pose));
  EXPECT_NEAR(p.visual.GetBoneMatrix(1)->m[3][0] - x0, 3.0f, 1e-3f);
  EXPECT_FLOAT_EQ(p.rig.set.blocks[0].root.m[3][2], 5.0f);
  EXPECT_EQ(p.visual.partMasks[0], 0x1u);  // parts the set does not hold lose their bit
}

TEST(SceneCharaVisualPose, LayeredPosingStartsFromTheBindPoseWithoutAStoredOne) {
  PosedVisual p;
  // A stale stored pose is not read until one was kept.
  p.rig.stored[1].position[1] = 40.0f;
  p.visual.keepsPose = 1;
  SSceneVisualPose pose;
  ASSERT_TRUE(p.visual.UpdatePoseLayered(pose, nullptr, 0));
  EXPECT_FLOAT_EQ(p.visual.GetBoneMatrix(1)->m[3][1], 0.0f);
  EXPECT_EQ(p.visual.hasStoredPose, 1u);
  EXPECT_FLOAT_EQ(p.rig.stored[1].position[1], 0.0f);  // the result is the stored pose
  // Without a model set nothing is posed.
  CSceneCharaVisual bare;
  EXPECT_FALSE(bare.UpdatePose(pose));
  EXPECT_EQ(bare.GetBoneCount(), 0u);
}

}  // namespace
