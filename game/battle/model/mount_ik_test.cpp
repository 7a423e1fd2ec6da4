// The mount's body pitched along the ground between its hind and fore feet.
#include "game/battle/model/mount_ik.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/battle/model/chara_model_set.h"
#include "engine/effect/effect_test_support.h"

namespace {

class MountIkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An identity rotation leaves the root's forward axis on +z, so a pitch read back later comes
    // from Update alone.
    joints[0].rotation[3] = 1.0f;
    pose.working = joints;
    pose.capacity = 2;
    set.poseRecord = &pose;
    ik = CMountIk::Create(heap.Get(), set);
    ASSERT_NE(ik, nullptr);
  }
  void TearDown() override {
    CMountIk::Destroy(ik);
    set.poseRecord = nullptr;
  }
  // The root's forward axis after the pitch: y > 0 is nose up.
  orgl::S_FLOAT_VECTOR4 Forward() const {
    const orgl::S_FLOAT_QUATERNION q{joints[0].rotation[0], joints[0].rotation[1], joints[0].rotation[2],
                                     joints[0].rotation[3]};
    const orgl::S_FLOAT_VECTOR4 z{0.0f, 0.0f, 1.0f, 0.0f};
    orgl::S_FLOAT_VECTOR4 out;
    QuatRotateVector(&out, &q, &z);
    return out;
  }
  f32 ShownPitch() const {
    const orgl::S_FLOAT_VECTOR4 f = Forward();
    // A pitch moves +z within the y-z plane, so the angle is signed, positive for nose up: (0,
    // 0.447, 0.894) gives about 0.464 radians.
    return std::atan2(f.y, f.z);
  }
  void ResetRoot() {
    joints[0].rotation[0] = joints[0].rotation[1] = joints[0].rotation[2] = 0.0f;
    joints[0].rotation[3] = 1.0f;
  }

  orgl::test::CTestHeap heap{u64{1} << 20};
  PoseJoint joints[2] = {};
  SPoseBuffer pose;
  CCharaModelSet set;
  CMountIk* ik = nullptr;
  // Facing +x from the origin.
  orgl::S_FLOAT_MATRIX44 world{{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}};
};

TEST_F(MountIkTest, TheBodyPitchesAlongTheSlopeWithinItsLimits) {
  struct Case {
    const char* name;
    f32 hindY, foreY, weight;
    u32 mode;
    f32 pitch;
    bool changed;
  };
  // The feet stand 200 apart along x and their heights differ by 100, which is about 0.464 radians
  // or 26.6 degrees.
  const f32 slope = std::atan2(100.0f, 200.0f);
  const Case cases[] = {
      {"level ground", 5, 5, 1, 0, 0, false},
      {"uphill", 0, 100, 1, 0, slope, true},
      {"downhill", 100, 0, 1, 1, -slope, true},
      {"a cliff stops at the limit", 0, 1000, 1, 0, CMountIk::kDefaultMaxPitch, true},
      {"half the weight", 0, 100, 0.5f, 0, 0.5f * slope, true},
      {"no weight", 0, 100, 0, 0, 0, false},
      {"in the air it is level", 0, 100, 1, 3, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new solver: one that has already run eases from the pitch it holds, and
    // only a first update takes the slope at once.
    CMountIk::Destroy(ik);
    ik = CMountIk::Create(heap.Get(), set);
    // Update writes into the root joint, so the previous case's rotation must go before the next
    // one is measured.
    ResetRoot();
    const orgl::S_FLOAT_VECTOR4 ground[2] = {{-100, c.hindY, 0, 1}, {100, c.foreY, 0, 1}};
    EXPECT_EQ(ik->Update(set, c.mode, world, 0.0f, ground, c.weight), c.changed);
    EXPECT_NEAR(ShownPitch(), c.pitch, 1e-5f);
    // A unit quaternion made up by x and w alone is a pure pitch, with no yaw or roll mixed in.
    EXPECT_NEAR(std::hypot(joints[0].rotation[0], joints[0].rotation[3]), 1.0f, 1e-5f);
  }
}

TEST_F(MountIkTest, ThePitchEasesTowardANewSlopeAndModeTwoLeavesThePose) {
  const orgl::S_FLOAT_VECTOR4 flat[2] = {{-100, 0, 0, 1}, {100, 0, 0, 1}};
  const orgl::S_FLOAT_VECTOR4 up[2] = {{-100, 0, 0, 1}, {100, 100, 0, 1}};
  EXPECT_FALSE(ik->Update(set, 0, world, 1.0f / 60.0f, flat, 1.0f)) << "the first update takes the slope at once";
  EXPECT_TRUE(ik->Update(set, 0, world, 1.0f / 60.0f, up, 1.0f));
  const f32 target = std::atan2(100.0f, 200.0f);
  // One step of 1/60 second closes 8/60 of the gap from level, about 0.062 of the 0.464 radians.
  EXPECT_NEAR(ik->Pitch(), target * 8.0f / 60.0f, 1e-5f);
  ResetRoot();
  EXPECT_FALSE(ik->Update(set, 2, world, 1.0f / 60.0f, up, 1.0f));
  EXPECT_EQ(joints[0].rotation[3], 1.0f) << "mode 2 solves nothing";
  // Two seconds of steps. If each leaves 52/60 of the gap, what remains after 120 of them is far
  // below the tolerance.
  for (int i = 0; i < 120; ++i) (void)ik->Update(set, 0, world, 1.0f / 60.0f, up, 1.0f);
  EXPECT_NEAR(ik->Pitch(), target, 1e-4f);
}

TEST_F(MountIkTest, BrokenGroundOrAModelWithoutAPoseGetsNoPitch) {
  // A single height that is not a number must refuse the solve and leave the root at identity.
  const orgl::S_FLOAT_VECTOR4 broken[2] = {{-100, 0, 0, 1}, {100, NAN, 0, 1}};
  EXPECT_FALSE(ik->Update(set, 0, world, 0.0f, broken, 1.0f));
  EXPECT_EQ(joints[0].rotation[3], 1.0f);
  CCharaModelSet bare;
  EXPECT_EQ(CMountIk::Create(heap.Get(), bare), nullptr);
  EXPECT_EQ(CMountIk::Create(nullptr, set), nullptr);
}

TEST(MountGroundPoints, TheFeetStandReachEitherWayAlongTheFacingOnTheGround) {
  const orgl::S_FLOAT_MATRIX44 world{{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {30, 7, 40, 1}}};
  orgl::S_FLOAT_VECTOR4 points[2];
  MountGroundPoints(nullptr, world, 60.0f, points);
  // The origin's x is 30 and the reach 60, so the hind point is 30 - 60 = -30 and the fore point
  // 30 + 60 = 90. The origin's own height of 7 does not reach the result.
  EXPECT_FLOAT_EQ(points[0].x, -30.0f);
  EXPECT_FLOAT_EQ(points[1].x, 90.0f);
  EXPECT_FLOAT_EQ(points[0].z, 40.0f);
  EXPECT_FLOAT_EQ(points[1].y, 0.0f) << "no stage: flat ground at 0";
}

}  // namespace
