#include "game/battle/model/chara_ik_rig.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/ik/ik_rig_test_skeleton.h"

namespace {

// The rig's 21-joint humanoid as bone records (rest pose, unturned).
std::vector<PoseJoint> HumanoidRecords(u32 count = 21) {
  std::vector<PoseJoint> records(count);
  for (u32 j = 0; j < count; ++j) {
    const orgl::rig_test::RigJoint& r = orgl::rig_test::kRigSkeleton[j];
    records[j] = {{1, 1, 1}, r.parent == orgl::kNoParentJoint ? -1 : static_cast<i32>(r.parent), {0, 0, 0, 1},
                  {r.local.x, r.local.y, r.local.z}, 0.0f};
  }
  return records;
}

orgl::S_FLOAT_MATRIX44 UprightAt(f32 y) {
  orgl::S_FLOAT_MATRIX44 m{};
  for (u32 i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  m.m[3][1] = y;
  return m;
}

class CharaIkRig : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(heap_.heap.CountUsedBlocks(), 0u); }
  orgl::rig_test::RigHeap heap_;
};

TEST_F(CharaIkRig, OnlyASkeletonCarryingTheRigsBodyGetsOne) {
  std::vector<PoseJoint> body = HumanoidRecords();
  CCharaIkRig* rig = CCharaIkRig::Create(&heap_.heap, body);
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->JointCount(), 21u);
  EXPECT_TRUE(rig->Rig()->m_chainsOn);
  CCharaIkRig::Destroy(rig);

  std::vector<PoseJoint> looseKnee = HumanoidRecords();
  looseKnee[17].parent = 0;  // the knee hangs from the root, not from its hip
  EXPECT_EQ(CCharaIkRig::Create(&heap_.heap, looseKnee), nullptr);
  EXPECT_EQ(CCharaIkRig::Create(&heap_.heap, HumanoidRecords(20)), nullptr);
  EXPECT_EQ(CCharaIkRig::Create(nullptr, body), nullptr);
}

// With no stage the ground lies at 0 everywhere: a character whose own
// ground stands below it lifts each foot by the difference; one standing on
// it keeps its feet where the motion has them.
TEST_F(CharaIkRig, EachFootReachesTheGroundUnderIt) {
  std::vector<PoseJoint> rest = HumanoidRecords();
  CCharaIkRig* rig = CCharaIkRig::Create(&heap_.heap, rest);
  ASSERT_NE(rig, nullptr);
  const orgl::S_FLOAT_VECTOR4 facing{0, 0, 1, 0};
  struct Case {
    f32 characterGround, lift;
  };
  for (const Case c : {Case{0.0f, 0.0f}, Case{-12.0f, 12.0f}}) {
    std::vector<PoseJoint> pose = HumanoidRecords();
    ASSERT_TRUE(rig->Update(pose, UprightAt(c.characterGround), facing, 1.0f / 60.0f, nullptr)) << c.lift;
    for (u32 chain : {orgl::CCharacterIkRig::kLegLeft, orgl::CCharacterIkRig::kLegRight}) {
      const orgl::S_IK_RIG_CHAIN& leg = rig->Rig()->m_chains[chain];
      const orgl::S_FLOAT_VECTOR4 end = orgl::GetWorldMatrix(rig->Rig()->m_treePose, leg.elements[2].node)->translation;
      const orgl::S_FLOAT_VECTOR4 bind = orgl::GetWorldMatrix(rig->Rig()->m_inputPose, leg.elements[2].node)->translation;
      EXPECT_NEAR(leg.target.y, bind.y + c.lift, 1e-3f) << c.lift;
      // The height is what the ground asks for. Sideways the foot may end a
      // few units off: the closed-form hinge solve leaves out the bones' run
      // along the hinge axis (this humanoid's knees stand 2 units off it),
      // and the body's solve before the chains moves the hips.
      EXPECT_NEAR(end.y, leg.target.y, 1.0f) << c.lift;
    }
  }
  std::vector<PoseJoint> shorter = HumanoidRecords(20);
  EXPECT_FALSE(rig->Update(shorter, UprightAt(0.0f), facing, 1.0f / 60.0f, nullptr));
  CCharaIkRig::Destroy(rig);
}

}  // namespace
