// Full-body IK joints: angle ranges, limit rates per kind, axes and
// projections, on single joints between hand-made transforms.
#include "engine/ik/fbik_joint.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ik/ik_vector.h"

namespace fbik_joint_test {

using orgl::S_FLOAT_QUATERNION;
using orgl::S_FLOAT_VECTOR4;
using orgl::S_JOINT_TRANSFORM;

constexpr f32 kPi = 3.1415927f;
constexpr S_FLOAT_VECTOR4 kX{1, 0, 0, 0}, kY{0, 1, 0, 0}, kZ{0, 0, 1, 0};
constexpr S_JOINT_TRANSFORM kRest{{0, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1, 1}};

S_JOINT_TRANSFORM Turned(const S_FLOAT_VECTOR4& axis, f32 angle) {
  S_JOINT_TRANSFORM t = kRest;
  t.rotation = orgl::ik::AxisAngle(axis, angle);
  return t;
}

orgl::FbIkJointRecord Record(orgl::FbIkJointKind kind, std::initializer_list<f32> limits) {
  orgl::FbIkJointRecord r{};
  r.kind = kind;
  r.linkOrdinal = 1;
  r.parentSide = r.childSide = {0, 0, 0, 1};
  r.weight = 1.0f;
  u32 i = 0;
  for (f32 l : limits) r.limits[i++] = l;
  return r;
}

TEST(FbIkJoint, TestAngleRange) {
  struct Case {
    f32 theta, lo, hi;
    bool outside;
    f32 correction;
  };
  const Case cases[] = {
      {2.0f, -1.0f, 1.0f, true, -1.0f},
      {-3.0f, -1.0f, 1.0f, true, 2.0f},
      {-3.0f, -1.0f, 2.5f, true, 2.5f + 3.0f - 2.0f * kPi},  // through ±π is shorter
      {kPi, 3.0f, -3.0f, false, 3.0f - kPi},                 // wrapping range holds π
      {-3.1f, 3.0f, -3.0f, false, 0.1f},                     // nearer to −3
      {0.5f, -1.0f, 1.0f, false, 0.5f},                      // inside: toward the upper bound
      {0.0f, -1.0f, 1.0f, false, -1.0f},                     // a tie goes to the lower bound
  };
  for (const Case& c : cases) {
    f32 correction = 99.0f;
    EXPECT_EQ(orgl::TestAngleRange(c.theta, c.lo, c.hi, &correction), c.outside) << c.theta;
    EXPECT_NEAR(correction, c.correction, 1e-5f) << c.theta << " in " << c.lo << ", " << c.hi;
  }
}

TEST(FbIkJoint, HingeLimitRates) {
  struct Case {
    f32 lo, hi, angle, rate;
    bool active;
  };
  const Case cases[] = {
      {-1.0f, 1.0f, 2.0f, -1.0f, true},
      {-1.0f, 1.0f, -3.0f, 2.0f, true},
      {-1.0f, 2.5f, -3.0f, -0.7831853f, true},
      {-1.0f, 1.0f, 0.25f, 0.75f, false},  // inactive: raw distance to the nearer bound
  };
  for (const Case& c : cases) {
    orgl::CFbIkHingeJoint hinge(Record(orgl::kFbIkHinge, {c.lo, c.hi}), kRest, kRest);
    // Gain 2 over step 0.5 scales an active correction by 4.
    EXPECT_EQ(hinge.EvaluateLimits(Turned(kZ, c.angle), kRest, 2.0f, 0.5f, false), c.active);
    f32 rate = 0;
    u8 active = 9;
    EXPECT_EQ(hinge.GetLimitRates(&rate, &active), c.active ? 1u : 0u);
    EXPECT_EQ(active, c.active ? 1 : 0);
    EXPECT_NEAR(rate, c.active ? 4.0f * c.rate : c.rate, 1e-4f) << c.angle;
  }
  // Clamping holds an active rate to 20π.
  orgl::CFbIkHingeJoint hinge(Record(orgl::kFbIkHinge, {-1.0f, 1.0f}), kRest, kRest);
  EXPECT_TRUE(hinge.EvaluateLimits(Turned(kZ, 2.0f), kRest, 1.0f, 0.001f, true));
  f32 rate = 0;
  u8 active = 0;
  hinge.GetLimitRates(&rate, &active);
  EXPECT_FLOAT_EQ(rate, -orgl::kFbIkMaxLimitRate);
}

TEST(FbIkJoint, UniversalLimitRates) {
  orgl::CFbIkUniversalJoint joint(Record(orgl::kFbIkUniversal, {-1.0f, 1.0f, -0.5f, 0.5f}), kRest, kRest);
  struct Case {
    S_JOINT_TRANSFORM child;
    u8 active0, active1;
    f32 rate0, rate1;
  };
  const Case cases[] = {
      {Turned(kZ, 1.5f), 0, 1, -0.5f, -0.5f},  // about the parent Z: DOF 1 past 1 by 0.5; DOF 0 raw −0.5
      {Turned(kX, -0.8f), 1, 0, 0.3f, -1.0f},  // about the child X: DOF 0 below −0.5 by 0.3
      {Turned(kX, 0.1f), 0, 0, 0.4f, -1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joint.EvaluateLimits(c.child, kRest, 1.0f, 1.0f, false), c.active0 || c.active1);
    f32 rates[2];
    u8 active[2];
    EXPECT_EQ(joint.GetLimitRates(rates, active), u32{c.active0} + c.active1);
    EXPECT_EQ(active[0], c.active0);
    EXPECT_EQ(active[1], c.active1);
    EXPECT_NEAR(rates[0], c.rate0, 1e-4f);
    EXPECT_NEAR(rates[1], c.rate1, 1e-4f);
  }
}

orgl::FbIkJointRecord BallRecord() {
  orgl::FbIkJointRecord r = Record(orgl::kFbIkBall, {0.5f, 0.6f, 0.7f, 0.8f});  // +Z, −Z, −Y, +Y
  const f32 lower[5] = {-0.2f, -0.3f, -0.4f, -0.5f, -0.6f}, upper[5] = {0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
  for (u32 i = 0; i < 5; ++i) r.twistLower[i] = lower[i], r.twistUpper[i] = upper[i];
  return r;
}

TEST(FbIkJoint, BallWithCoincidentXAxes) {
  orgl::CFbIkBallJoint ball(BallRecord(), kRest, kRest);
  // A pure twist of 0.3 about X: no swing, the twist read from the child Y axis.
  EXPECT_TRUE(ball.EvaluateLimits(Turned(kX, 0.3f), kRest, 1.0f, 1.0f, false));
  f32 rates[3];
  u8 active[3];
  EXPECT_EQ(ball.GetLimitRates(rates, active), 1u);
  EXPECT_NEAR(rates[0], -0.1f, 1e-5f);
  EXPECT_EQ(active[1], 0);
  EXPECT_FLOAT_EQ(rates[1], -0.6f);  // minus the −Z half-angle
  EXPECT_FLOAT_EQ(rates[2], -0.6f);
}

TEST(FbIkJoint, BallTwistFollowsSwing) {
  orgl::FbIkJointRecord record = BallRecord();
  record.twistFollowsSwing = 1;
  orgl::CFbIkBallJoint ball(record, kRest, kRest);
  // No swing: the no-swing bounds exactly.
  auto t = ball.TestLimits(kX, kY);
  EXPECT_FLOAT_EQ(t.twistLower, -0.2f);
  EXPECT_FLOAT_EQ(t.twistUpper, 0.2f);
  // The child X axis swung toward +Z past the +Z half-angle: the +Z bounds.
  for (f32 angle : {0.5f, 0.9f}) {
    const S_FLOAT_QUATERNION q = orgl::ik::AxisAngle({0, -1, 0, 0}, angle);
    t = ball.TestLimits(orgl::ik::Rotate(q, kX), orgl::ik::Rotate(q, kY));
    EXPECT_NEAR(t.twistLower, -0.3f, 1e-5f) << angle;
    EXPECT_NEAR(t.twistUpper, 0.3f, 1e-5f) << angle;
    if (angle > 0.6f) {
      EXPECT_TRUE(t.swingOutside);
    }
  }
  // Halfway to the edge: halfway between the no-swing and edge bounds.
  const S_FLOAT_QUATERNION q = orgl::ik::AxisAngle({0, -1, 0, 0}, 0.25f);
  t = ball.TestLimits(orgl::ik::Rotate(q, kX), orgl::ik::Rotate(q, kY));
  EXPECT_NEAR(t.twistLower, -0.25f, 1e-4f);
}

TEST(FbIkJoint, BallSwingRatesClampTogether) {
  orgl::CFbIkBallJoint ball(BallRecord(), kRest, kRest);
  // Swing 1.2 rad toward +Y and +Z between (radius about 0.6): only the swing
  // is active; a large gain makes its two rates far above 20π.
  const S_FLOAT_VECTOR4 axis = orgl::ik::Scale({0, -1, 1, 0}, 1.0f / std::sqrt(2.0f));
  const S_JOINT_TRANSFORM child = Turned(axis, 1.2f);
  f32 free[3], clamped[3];
  u8 active[3];
  ASSERT_TRUE(ball.EvaluateLimits(child, kRest, 1000.0f, 1.0f, false));
  EXPECT_EQ(ball.GetLimitRates(free, active), 2u);
  ASSERT_GT(std::hypot(free[1], free[2]), 100.0f);
  ASSERT_TRUE(ball.EvaluateLimits(child, kRest, 1000.0f, 1.0f, true));
  ball.GetLimitRates(clamped, active);
  EXPECT_NEAR(std::hypot(clamped[1], clamped[2]), orgl::kFbIkMaxLimitRate, 1e-3f);
  EXPECT_NEAR(clamped[1] * free[2], clamped[2] * free[1], 1e-2f);  // same direction
  EXPECT_EQ(clamped[0], free[0]);                                   // the inactive twist untouched
}

TEST(FbIkJoint, AxesAndProjections) {
  const S_JOINT_TRANSFORM child = Turned(kY, 0.4f);
  orgl::CFbIkBallJoint ball(BallRecord(), kRest, kRest);
  S_FLOAT_VECTOR4 axis{7, 7, 7, 7};
  ball.GetDofAxis(child, kRest, 3, &axis);
  EXPECT_EQ(axis.x, 7.0f);
  EXPECT_EQ(axis.w, 7.0f);
  ball.GetDofAxis(child, kRest, 0, &axis);
  EXPECT_NEAR(axis.x, std::cos(0.4f), 1e-6f);
  EXPECT_NEAR(axis.z, -std::sin(0.4f), 1e-6f);

  orgl::CFbIkHingeJoint hinge(Record(orgl::kFbIkHinge, {-1, 1}), kRest, kRest);
  for (u32 index : {0u, 5u}) {
    hinge.GetDofAxis(kRest, kRest, index, &axis);
    EXPECT_EQ(axis.z, 1.0f);
  }
  orgl::CFbIkFreeJoint freeJoint(Record(orgl::kFbIkFree, {}), kRest, kRest);
  u8 angular = 9;
  freeJoint.GetDofAxisAndKind(child, kRest, 1, &angular, &axis);
  EXPECT_EQ(angular, 0);
  EXPECT_EQ(axis.y, 1.0f);
  freeJoint.GetDofAxisAndKind(child, kRest, 4, &angular, &axis);
  EXPECT_EQ(angular, 1);

  S_FLOAT_QUATERNION c;
  // A hinge whose child Z points exactly opposite the parent's: no axis.
  EXPECT_FALSE(hinge.GetWorldProjection(Turned(kX, kPi), kRest, &c));
  // A tilt off the hinge axis is removed, the turn about it kept.
  const S_JOINT_TRANSFORM tilted{{0, 0, 0, 0}, orgl::ik::Mul(orgl::ik::AxisAngle(kX, 0.2f), orgl::ik::AxisAngle(kZ, 0.5f)),
                                 {1, 1, 1, 1}};
  for (bool world : {true, false}) {
    ASSERT_TRUE(world ? hinge.GetWorldProjection(tilted, kRest, &c) : hinge.GetLocalProjection(tilted, &c));
    const S_FLOAT_VECTOR4 z = orgl::ik::Rotate(orgl::ik::Mul(c, tilted.rotation), kZ);
    EXPECT_NEAR(z.z, 1.0f, 1e-5f);
  }
  // Ball and free joints lock nothing.
  EXPECT_FALSE(ball.GetWorldProjection(tilted, kRest, &c));
  EXPECT_FALSE(freeJoint.GetLocalProjection(tilted, &c));
}

TEST(FbIkJoint, ModelSpaceRecordsBecomeLinkSpace) {
  orgl::FbIkJointRecord r = Record(orgl::kFbIkHinge, {-1, 1});
  r.modelSpace = 1;
  r.anchor = {12, 4, 0, 0};
  r.childSide = orgl::ik::AxisAngle(kZ, 0.5f);
  r.parentSide = orgl::ik::AxisAngle(kZ, 0.5f);
  S_JOINT_TRANSFORM child{{10, 0, 0, 0}, orgl::ik::AxisAngle(kZ, kPi / 2), {2, 2, 2, 1}};
  orgl::CFbIkHingeJoint hinge(r, child, kRest);
  // (2, 4) from the child's origin, turned back by 90° and halved.
  EXPECT_NEAR(hinge.m_anchor.x, 2.0f, 1e-5f);
  EXPECT_NEAR(hinge.m_anchor.y, -1.0f, 1e-5f);
  EXPECT_EQ(hinge.m_anchor.w, 1.0f);
  EXPECT_NEAR(hinge.m_childSide.z, std::sin(0.5f * (0.5f - kPi / 2)), 1e-5f);
  EXPECT_NEAR(hinge.m_parentSide.z, std::sin(0.25f), 1e-5f);
  EXPECT_EQ(orgl::FbIkJointStorageSize(7), 0u);
  alignas(16) u8 storage[256];
  r.kind = static_cast<orgl::FbIkJointKind>(4);
  EXPECT_EQ(orgl::ConstructFbIkJoint(storage, r, kRest, kRest), nullptr);
}

}  // namespace fbik_joint_test
