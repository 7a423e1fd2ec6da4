// Leg IK and the two-leg ground adaptation on small skeletons with a flat
// ground answered by a ray callback.
#include "engine/ik/leg.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ik/ik_test_skeleton.h"

namespace {
using namespace orgl;
using namespace orgl::ik_test;

constexpr S_FLOAT_VECTOR4 kUp{0, 1, 0, 0};

// Describes a leg whose four nodes have consecutive indices starting at the hip. The pair fixture
// relies on this to build its legs from nodes 1 to 4 and 5 to 8.
IkLegDesc LegDesc(u32 hip = kHip) {
  IkLegDesc d{};
  d.restUp = kUp;
  d.kneeAxis = {0, 0, 1, 0};
  d.kneeLimited = 1;
  d.kneeLower = -3.0f;  // the knee bends backwards only
  d.kneeUpper = 0.0f;
  d.hip = hip;
  d.knee = hip + 1;
  d.ankle = hip + 2;
  d.footEnd = hip + 3;
  return d;
}

// Divides by the length unchecked, so the input must not be zero. The result is a direction with w
// = 0.
S_FLOAT_VECTOR4 Normalised(S_FLOAT_VECTOR4 v) {
  const f32 l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l, 0};
}

S_FLOAT_VECTOR4 Turned(const S_FLOAT_QUATERNION& q, const S_FLOAT_VECTOR4& v) {
  S_FLOAT_VECTOR4 out;
  QuatRotateVector(&out, &q, &v);
  return out;
}

// At weight 1 the solve must meet both goals at once: the foot end lands on the target, and the
// ankle's rotation carries the rest up axis onto the ground normal.
TEST(IkLeg, FullWeightPutsTheFootOnTheGroundTurnedToItsNormal) {
  TestPose pose;
  IkLeg leg;
  ASSERT_TRUE(SetUpLeg(&leg, pose.get(), LegDesc()));
  const S_FLOAT_VECTOR4 foot{12, 15, 3, 0};
  const S_FLOAT_VECTOR4 normal = Normalised({0.3f, 1.0f, 0.1f, 0});
  ASSERT_TRUE(SolveLeg(&leg, foot, normal, 1.0f, pose.get()));
  EXPECT_LT(Distance(pose.World(kFootEnd), foot), 1e-3f);
  const S_FLOAT_VECTOR4 up = Turned(GetWorldMatrix(pose.get(), kAnkle)->rotation, kUp);
  EXPECT_LT(Distance(up, normal), 1e-4f);
}

TEST(IkLeg, ZeroWeightKeepsRotationsButTheAnkleTargetFollowsTheTurn) {
  TestPose pose;
  IkLeg leg;
  ASSERT_TRUE(SetUpLeg(&leg, pose.get(), LegDesc()));
  const S_FLOAT_VECTOR4 foot{12, 15, 0, 0};
  const S_FLOAT_VECTOR4 normal = Normalised({0.5f, 1.0f, 0.0f, 0});
  ASSERT_TRUE(SolveLeg(&leg, foot, normal, 0.0f, pose.get()));
  // The skeleton starts without rotation, so w near 1 shows that none of the three joints was
  // turned.
  for (u32 node : {kHip, kKnee, kAnkle}) EXPECT_NEAR(GetWorldMatrix(pose.get(), node)->rotation.w, 1.0f, 1e-5f);
  EXPECT_LT(Distance(pose.World(kFootEnd), {10, 2, 0, 0}), 1e-3f);
  // d = ankle − foot end = (−10, 8, 0) turned by the whole turn.
  const f32 angle = -std::atan2(0.5f, 1.0f);
  // The normal leans towards +x, which is a negative turn about z of about 0.464 rad. It takes d
  // from (-10, 8) to about (-5.37, 11.63), so the ankle target is near (6.63, 26.63) even though
  // the weight is 0.
  const S_FLOAT_VECTOR4 d{-10 * std::cos(angle) - 8 * std::sin(angle), -10 * std::sin(angle) + 8 * std::cos(angle), 0, 0};
  EXPECT_LT(Distance(leg.ankleTarget, {foot.x + d.x, foot.y + d.y, 0, 0}), 1e-3f);
}

TEST(IkLeg, RestNormalAndDegenerateFootFrame) {
  TestPose pose;
  IkLeg leg;
  ASSERT_TRUE(SetUpLeg(&leg, pose.get(), LegDesc()));
  // The rest normal asks for no turn, so the ankle target is the foot plus the unturned offset:
  // (20, 10) + (-10, 8) = (10, 18).
  ASSERT_TRUE(SolveLeg(&leg, {20, 10, 0, 0}, kUp, 1.0f, pose.get()));
  EXPECT_LT(Distance(leg.ankleTarget, {10, 18, 0, 0}), 1e-4f);

  TestPose other;
  IkLegDesc desc = LegDesc();
  // Opposite axes lie on one line and span no frame. Setup accepts them, and the refusal comes
  // from SolveLeg once a tilted normal is given.
  desc.footFirstAxis = {1, 0, 0, 0};
  desc.footTurnAxis = {-1, 0, 0, 0};
  ASSERT_TRUE(SetUpLeg(&leg, other.get(), desc));
  // Marker values: a refused solve must leave the previous ankle target in place.
  leg.ankleTarget = {7, 7, 7, 7};
  EXPECT_FALSE(SolveLeg(&leg, {20, 10, 0, 0}, Normalised({0.2f, 1, 0, 0}), 1.0f, other.get()));
  EXPECT_EQ(leg.ankleTarget.x, 7.0f);
  // SetModelTransform sets a joint's word to 1, so zeros throughout show that the refused solve
  // placed no joint through it.
  for (u32 j = 0; j < kNodeCount; ++j) EXPECT_EQ(other->m_jointWords[j], 0u);
}

TEST(IkLeg, FootFrameTurnsOnlyAboutItsTurningAxis) {
  TestPose pose;
  IkLeg leg;
  IkLegDesc desc = LegDesc();
  // The foot frame uses y as first axis and z as turning axis, so the expected rotation has no x
  // or y part.
  desc.footFirstAxis = {0, 1, 0, 0};
  desc.footTurnAxis = {0, 0, 1, 0};
  ASSERT_TRUE(SetUpLeg(&leg, pose.get(), desc));
  // A normal tilted about x (towards z) and about z (towards x): only the
  // part about z turns the foot.
  ASSERT_TRUE(SolveLeg(&leg, {12, 15, 0, 0}, Normalised({0.4f, 1.0f, 0.4f, 0}), 1.0f, pose.get()));
  const S_FLOAT_QUATERNION q = GetWorldMatrix(pose.get(), kAnkle)->rotation;
  EXPECT_NEAR(q.x, 0.0f, 1e-5f);
  EXPECT_NEAR(q.y, 0.0f, 1e-5f);
  // Recovers the angle from a pure z rotation: 2 * atan2(z, w) must be about -0.381 rad, the tilt
  // towards x alone.
  EXPECT_NEAR(2.0f * std::atan2(q.z, q.w), -std::atan2(0.4f, 1.0f), 1e-4f);
}

TEST(IkLeg, ComplexDivide) {
  S_FLOAT_VECTOR2 z{1, 2};
  ComplexDivide(&z, {3, -4});  // (1 + 2i) / (3 − 4i) = (−5 + 10i) / 25
  EXPECT_NEAR(z.x, -0.2f, 1e-6f);
  EXPECT_NEAR(z.y, 0.4f, 1e-6f);
  z = {1, 2};
  ComplexDivide(&z, {0.5f, 4});
  // Checks the quotient by multiplying back: the real part of z * (0.5 + 4i) must give the
  // dividend's 1.
  EXPECT_NEAR(z.x * 0.5f - z.y * 4, 1.0f, 1e-5f);
  z = {1, 2};
  // A zero divisor must yield NaN in both parts, not an infinity in one of them. A NaN in the
  // divisor must spread the same way.
  ComplexDivide(&z, {0, 0});
  EXPECT_TRUE(std::isnan(z.x) && std::isnan(z.y));
  z = {1, 2};
  ComplexDivide(&z, {NAN, 1});
  EXPECT_TRUE(std::isnan(z.x) && std::isnan(z.y));
}

// ---- Two legs -------------------------------------------------------------

// A flat ground: ray 1 (from the foot end) and ray 2 (from the ankle) can
// each be told to miss.
struct Ground {
  f32 height = 0.0f;
  S_FLOAT_VECTOR4 normal = kUp;
  S_FLOAT_VECTOR4 ankleNormal = kUp;
  bool footHits = true, ankleHits = true;
  int calls = 0;
  // Answers straight below or above the start point, ignoring the direction, the length and the
  // distance output.
  static bool Cast(void* context, const S_FLOAT_VECTOR4* start, const S_FLOAT_VECTOR4*, f32, f32*,
                   S_FLOAT_VECTOR4* point, S_FLOAT_VECTOR4* normal) {
    auto* g = static_cast<Ground*>(context);
    // Even calls are foot rays and odd ones ankle rays. This holds because UpdateLegPair casts
    // both rays for each leg, foot end first, even when the first one misses; a change to that
    // order breaks these tests.
    const bool fromFoot = g->calls++ % 2 == 0;
    if (!(fromFoot ? g->footHits : g->ankleHits)) return false;
    *point = {start->x, g->height, start->z, 1};
    *normal = fromFoot ? g->normal : g->ankleNormal;
    return true;
  }
};

class IkLegPairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IkLegPairSetup setup{kUp, {0, 0, 1, 0}, {LegDesc(1), LegDesc(5)}};
    ASSERT_TRUE(InitLegPair(&pair_, pose_.get(), setup));
    // Filled by position, so the values must follow the declaration order of IkLegPairParams.
    params_ = {0, 0, 0.0f, 1.0f, 1.0f, 20.0f, 40.0f, 0.5f, 0.3f, 0.3f, 0.1f, &Ground::Cast, 500.0f, &ground_};
  }
  void Update() { UpdateLegPair(&pair_, world_, params_, &offsets_[0], &offsets_[1], pose_.get()); }

  TestPose pose_{kTwoLegs, 9};
  IkLegPair pair_{};
  IkLegPairParams params_{};
  Ground ground_;
  // With an identity world, model and world heights are the same numbers and can be compared
  // directly.
  S_FLOAT_MATRIX44 world_{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  f32 offsets_[2] = {};
};

TEST_F(IkLegPairTest, InitChecksTheAxes) {
  IkLegPair pair{};
  // The squared length is 1.0201, well outside the tolerance of about 0.0012.
  EXPECT_FALSE(InitLegPair(&pair, pose_.get(), {{0, 1.01f, 0, 0}, {0, 0, 1, 0}, {LegDesc(1), LegDesc(5)}}));
  // Forward equal to up passes both length checks and fails at the zero side axis.
  EXPECT_FALSE(InitLegPair(&pair, pose_.get(), {kUp, kUp, {LegDesc(1), LegDesc(5)}}));
  EXPECT_EQ(pair_.weight[0], 1.0f);
  EXPECT_EQ(pair_.grounded[1], 1);
  EXPECT_EQ(pair_.groundHeight[0], kIkNoGround);
  EXPECT_NEAR(pair_.side.x, -1.0f, 1e-6f);  // forward × up
}

TEST_F(IkLegPairTest, MissingRaysKeepWeightAndFlagButForgetTheHeight) {
  ground_.footHits = ground_.ankleHits = false;
  pair_.weight[0] = 0.3f;
  pair_.grounded[0] = 0;
  pair_.groundHeight[0] = 5.0f;
  // A leftover value, to show that the offsets are cleared even when no ray hits.
  offsets_[0] = 9.0f;
  Update();
  EXPECT_EQ(offsets_[0], 0.0f);
  EXPECT_EQ(pair_.weight[0], 0.3f);
  EXPECT_EQ(pair_.grounded[0], 0);
  EXPECT_EQ(pair_.groundHeight[0], kIkNoGround);
}

TEST_F(IkLegPairTest, FirstHitAfterAMissIsNotSmoothed) {
  ground_.height = 3.0f;
  // Read before the update, because solving moves the foot.
  const f32 footHeight = pose_.World(4).y;
  Update();
  EXPECT_FLOAT_EQ(pair_.groundHeight[0], 3.0f);
  EXPECT_FLOAT_EQ(offsets_[0], 3.0f);
  // Fully weighted, the foot end keeps its height above the reference point
  // over the ground.
  EXPECT_NEAR(pose_.World(4).y, footHeight + 3.0f, 1e-3f);
  ground_.height = 2.0f;
  Update();
  // The second hit has a stored height to start from, so it covers a tenth of the way: 2.9.
  EXPECT_FLOAT_EQ(pair_.groundHeight[0], 0.9f * 3.0f + 0.1f * 2.0f);
}

TEST_F(IkLegPairTest, WeightRisesByTheSpeedAndModeZeroGrounds) {
  pair_.weight[0] = pair_.weight[1] = 0.0f;
  pair_.grounded[1] = 0;
  Update();
  EXPECT_FLOAT_EQ(pair_.weight[0], 0.5f);
  EXPECT_FLOAT_EQ(pair_.weight[1], 0.0f);  // not grounded: decays from 0
  // Mode 0 sets the flag after the weights have moved, so leg 1 stays at 0 in this update and can
  // rise from the next one on.
  EXPECT_EQ(pair_.grounded[1], 1);
  Update();
  EXPECT_FLOAT_EQ(pair_.weight[0], 0.75f);
  Update();
  EXPECT_FLOAT_EQ(pair_.weight[0], 0.875f);
  EXPECT_EQ(pair_.grounded[0], 1);
  EXPECT_EQ(pair_.grounded[1], 1);
}

TEST_F(IkLegPairTest, WallHitsAndEqualBoundsProduceNoNaN) {
  ground_.footHits = false;
  ground_.ankleNormal = {1, 0, 0, 0};  // a wall under the ankle
  // A normal at right angles to up cannot give a plane height, so the ankle hit counts as a miss,
  // and with the foot ray missing too the leg has no ground.
  params_.lowerBound = params_.upperBound = 0.0f;
  Update();
  EXPECT_EQ(offsets_[0], 0.0f);
  EXPECT_EQ(pair_.groundHeight[0], kIkNoGround);
  ground_.footHits = true;
  ground_.ankleNormal = kUp;
  params_.lowerBound = params_.upperBound = pose_.World(3).y;  // the foot height sits on both bounds
  Update();
  for (u32 j = 0; j < 9; ++j) {
    const S_JOINT_TRANSFORM& t = *GetWorldMatrix(pose_.get(), j);
    for (f32 v : {t.translation.x, t.translation.y, t.translation.z, t.rotation.x, t.rotation.w})
      EXPECT_TRUE(std::isfinite(v)) << j;
  }
  // Shows that the leg really was processed, so the finite values above don't come from a skipped
  // update.
  EXPECT_NE(pair_.groundHeight[0], kIkNoGround);
}

TEST_F(IkLegPairTest, ModeOneRisingChecksTheAnkleHeight) {
  params_.mode = 1;
  pair_.previousReferenceHeight = -100.0f;  // the body rose
  params_.lowerBound = 500.0f;              // the ankle is far below it: not grounded
  Update();
  EXPECT_EQ(pair_.grounded[0], 0);
  // Set again because the first update stored the current reference height, and an unchanged
  // height would ground the foot without testing the ankle.
  pair_.previousReferenceHeight = -100.0f;
  params_.lowerBound = -500.0f;
  Update();
  EXPECT_EQ(pair_.grounded[0], 1);
}

}  // namespace
