// Hinge and mixed chain solvers and the limited aim step, checked through
// the forward kinematics of the poses they write.
#include "engine/ik/chain_solvers.h"

#include <gtest/gtest.h>

#include "engine/ik/ik_test_skeleton.h"

namespace {
using namespace orgl;
using namespace orgl::ik_test;

constexpr f32 kPi = 3.1415927f;
constexpr S_FLOAT_VECTOR4 kZ{0.0f, 0.0f, 1.0f, 0.0f};

S_FLOAT_QUATERNION About(const S_FLOAT_VECTOR4& axis, f32 angle) {
  const f32 s = std::sin(angle / 2);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

// Hinge chain over hip, knee, ankle (and the foot end for four nodes).
struct HingeChain {
  // count must stay within the four-element array and picks the solver under test: three elements
  // take the closed form, four take CCD. Node ids are formed as kHip + i, so hip, knee, ankle and
  // foot end must be numbered in a row. Limits start switched off and weights at 1.
  explicit HingeChain(TestPose& pose, u32 count = 3) : count(count) {
    for (u32 i = 0; i < count; ++i) elements[i] = {kHip + i, 1.0f, 0.0f, 0.0f, 0, 0, {}, {}, {}};
    EXPECT_TRUE(SetUpHingeChain(pose.get(), kZ, elements, count));
  }
  IkHingeElement elements[4];
  u32 count;
};

// No axis hint and full blend. Zero iterations suit three-element chains, whose closed form does
// not read the limit; four-element chains given 0 only have their plane turned.
IkHingeChainSettings Settings(S_FLOAT_VECTOR4 target, i32 iterations = 0, f32 tolerance = 0.001f) {
  return {target, {0, 0, 0, 0}, 1.0f, iterations, tolerance};
}

// Signed bend of the knee about z: + when the shin turns counter-clockwise.
f32 KneeBend(TestPose& pose) {
  const auto a = pose.World(kHip), b = pose.World(kKnee), c = pose.World(kAnkle);
  // z is left out, so the bend is meaningful for legs lying in the xy plane.
  const f32 ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
  return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

TEST(IkAngles, ClampAngleToRange) {
  struct Case {
    f32 angle, lower, upper;
    bool outside;
    f32 result;
  };
  // Distances run the short way round the circle: -2.5 is 2.0 from -0.5 and about 2.78 from 1.0,
  // not 3.5, so the lower bound wins.
  const Case cases[] = {
      {-0.5f, -0.5f, 1.0f, true, -0.5f},  // exactly the lower bound of a plain range
      {1.0f, -0.5f, 1.0f, false, 1.0f},   // exactly the upper bound
      {0.2f, -0.5f, 1.0f, false, 0.2f},   {1.2f, -0.5f, 1.0f, true, 1.0f},
      {-0.9f, -0.5f, 1.0f, true, -0.5f},  {-2.5f, -0.5f, 1.0f, true, -0.5f},
      {3.0f, 2.5f, -2.5f, false, 3.0f},   // wrapped range through ±π
      {-3.0f, 2.5f, -2.5f, false, -3.0f}, {0.5f, 2.5f, -2.5f, true, 2.5f},
      {-0.5f, 2.5f, -2.5f, true, -2.5f},  {0.0f, 2.5f, -2.5f, true, -2.5f},  // a tie goes to the upper bound
  };
  for (const Case& c : cases) {
    f32 angle = c.angle;
    EXPECT_EQ(ClampAngleToRange(&angle, c.lower, c.upper), c.outside) << c.angle << " in " << c.lower << ", " << c.upper;
    EXPECT_FLOAT_EQ(angle, c.result);
  }
  for (f32 a : {-20.0f, -4.0f, -3.1f, 0.0f, 3.1f, 4.0f, 7.0f}) {
    const f32 w = WrapAngle(a);
    EXPECT_LE(std::fabs(w), kPi) << a;
    // The wrapped angle may differ from the input by whole turns alone, so the remainder of the
    // difference is near 0; -20 wraps to about -1.15, three turns away.
    EXPECT_NEAR(std::remainder(a - w, 2 * kPi), 0.0f, 1e-2f) << a;
  }
}

TEST(IkHingeChain, ReachableTargetPutsTheEndOnIt) {
  // The first two targets lie in the hip's own plane, z = 0; the third has z = 25, so the hinge
  // plane has to turn about the hip before the knee's bend can bring the ankle there.
  for (const S_FLOAT_VECTOR4 target : {S_FLOAT_VECTOR4{30, 30, 0, 0}, {-20, 40, 0, 0}, {10, 20, 25, 0}}) {
    TestPose pose;
    HingeChain chain(pose);
    ASSERT_TRUE(SolveHingeChain(Settings(target), chain.elements, 3, pose.get(), nullptr));
    EXPECT_LT(Distance(pose.World(kAnkle), target), 1e-3f) << target.x << " " << target.y << " " << target.z;
    // The hip stays put and the segments keep their lengths.
    EXPECT_LT(Distance(pose.World(kHip), {0, 100, 0, 0}), 1e-4f);
    EXPECT_NEAR(Distance(pose.World(kHip), pose.World(kKnee)), std::hypot(2.0f, 45.0f), 1e-3f);
  }
}

TEST(IkHingeChain, OneSidedKneeRangeBendsOnlyThatWay) {
  // The target can be reached with two mirrored knee angles, kappa and -kappa. Each one-sided
  // range holds one of them and clamps the other, so the solver takes the allowed side whatever
  // the leg's current bend.
  for (const f32 sign : {1.0f, -1.0f}) {
    TestPose pose;
    HingeChain chain(pose);
    chain.elements[1].limited = 1;
    chain.elements[1].lowerLimit = sign > 0 ? 0.0f : -kPi;
    chain.elements[1].upperLimit = sign > 0 ? kPi : 0.0f;
    const S_FLOAT_VECTOR4 target{0, 40, 0, 0};
    ASSERT_TRUE(SolveHingeChain(Settings(target), chain.elements, 3, pose.get(), nullptr));
    EXPECT_GT(sign * KneeBend(pose), 0.5f);
    EXPECT_LT(Distance(pose.World(kAnkle), target), 1e-3f);
  }
  // Without the limited flag the range does not hold the knee straight.
  TestPose pose;
  // Both limits are 0 from the constructor, which would pin the knee straight if the solver read
  // them without checking the flag.
  HingeChain chain(pose);
  ASSERT_TRUE(SolveHingeChain(Settings({0, 40, 0, 0}), chain.elements, 3, pose.get(), nullptr));
  EXPECT_GT(std::fabs(KneeBend(pose)), 0.5f);
}

TEST(IkHingeChain, IterationLimitZeroOnlyOrientsThePlane) {
  TestPose pose;
  HingeChain chain(pose, 4);
  const S_FLOAT_VECTOR4 target{0, 0, 60, 0};  // out of the chain's plane
  S_JOINT_TRANSFORM out[4];
  // From the hip at y = 100 the target direction is (0, -100, 60), about 59 degrees from the z
  // axis, so the plane step turns the chain by about 31 degrees. With four elements and no passes,
  // nothing else moves it.
  ASSERT_TRUE(SolveHingeChain(Settings(target, 0), chain.elements, 4, pose.get(), out));
  // Turned rigidly about the hip: every distance to the hip kept, the hinge
  // axis now perpendicular to the target direction.
  for (u32 i = 1; i < 4; ++i) {
    EXPECT_NEAR(Distance(out[i].translation, out[0].translation), Distance(pose.World(kHip + i), pose.World(kHip)),
                1e-3f);
  }
  S_FLOAT_VECTOR4 axis;
  QuatRotateVector(&axis, &out[0].rotation, &chain.elements[0].hingeAxis);
  EXPECT_NEAR(axis.x * target.x + axis.y * (target.y - 100) + axis.z * target.z, 0.0f, 1e-2f);
  // The pose was not written.
  EXPECT_LT(Distance(pose.World(kFootEnd), {10, 2, 0, 0}), 1e-4f);
}

TEST(IkHingeChain, CcdStopsBeforeTheFirstPassWithinTolerance) {
  TestPose pose;
  HingeChain chain(pose, 4);
  S_JOINT_TRANSFORM out[4];
  const S_FLOAT_VECTOR4 end = pose.World(kFootEnd);
  // The end starts 0.5 from the target, inside the tolerance of 1.0, so RunCcd returns before any
  // turn. The target also lies in the z = 0 plane, so the plane step adds no turn of its own.
  ASSERT_TRUE(SolveHingeChain(Settings({end.x + 0.5f, end.y, 0, 0}, 10, 1.0f), chain.elements, 4, pose.get(), out));
  for (u32 i = 0; i < 4; ++i) EXPECT_LT(Distance(out[i].translation, pose.World(kHip + i)), 1e-4f);
  // With a tight tolerance the same target is reached.
  ASSERT_TRUE(SolveHingeChain(Settings({end.x + 0.5f, end.y, 0, 0}, 10, 0.01f), chain.elements, 4, pose.get(), out));
  EXPECT_LT(Distance(out[3].translation, {end.x + 0.5f, end.y, 0, 0}), 0.05f);
}

TEST(IkHingeChain, ElementWeightsScaleEachTurn) {
  // One pass; only the hip may turn. Weight 0.5 turns it half as far as 1.
  f32 turned[3];
  const f32 weights[3] = {0.0f, 0.5f, 1.0f};
  for (int k = 0; k < 3; ++k) {
    TestPose pose;
    HingeChain chain(pose, 4);
    chain.elements[0].weight = weights[k];
    chain.elements[1].weight = chain.elements[2].weight = 0.0f;
    S_JOINT_TRANSFORM out[4];
    // A tolerance of 0 keeps the single pass from being skipped. Seen from the hip, the foot end
    // swings from direction (10, -98) to (40, -70), a turn of about 0.42, so the half weight gives
    // about 0.21.
    ASSERT_TRUE(SolveHingeChain(Settings({40, 30, 0, 0}, 1, 0.0f), chain.elements, 4, pose.get(), out));
    turned[k] = 2.0f * std::atan2(out[0].rotation.z, out[0].rotation.w);
  }
  EXPECT_EQ(turned[0], 0.0f);
  EXPECT_GT(std::fabs(turned[2]), 0.3f);
  EXPECT_NEAR(turned[1], 0.5f * turned[2], 1e-3f);
}

TEST(IkHingeChain, FirstElementIgnoresItsLimits) {
  TestPose pose;
  HingeChain chain(pose, 4);
  chain.elements[0].limited = 1;
  chain.elements[0].lowerLimit = 0.0f;
  chain.elements[0].upperLimit = 0.001f;
  chain.elements[1].weight = chain.elements[2].weight = 0.0f;
  S_JOINT_TRANSFORM out[4];
  // The foot end's direction turns by about 1.15 to reach the target, far past the 0.001 the range
  // would allow.
  ASSERT_TRUE(SolveHingeChain(Settings({60, 80, 0, 0}, 1, 0.0f), chain.elements, 4, pose.get(), out));
  EXPECT_GT(std::fabs(2.0f * std::atan2(out[0].rotation.z, out[0].rotation.w)), 0.5f);
}

TEST(IkHingeChain, BlendZeroAndAxisHintsAlongTheAxisLeaveThePose) {
  struct Case {
    f32 blend;
    S_FLOAT_VECTOR4 hint, target;
  };
  // Without a hint the second and third targets would tilt the plane by about 31 degrees. A hint
  // parallel to the axis takes precedence and leaves a zero cross product, so OrientHingePlane
  // returns without turning.
  const Case cases[] = {
      {0.0f, {0, 0, 0, 0}, {30, 30, 0, 0}},
      {1.0f, {0, 0, 1, 0}, {0, 0, 60, 0}},   // hint along the axis
      {1.0f, {0, 0, -1, 0}, {0, 0, 60, 0}},  // hint against it
  };
  for (const Case& c : cases) {
    TestPose pose;
    HingeChain chain(pose, 4);
    S_JOINT_TRANSFORM out[4];
    const IkHingeChainSettings settings{c.target, c.hint, c.blend, 0, 0.001f};
    ASSERT_TRUE(SolveHingeChain(settings, chain.elements, 4, pose.get(), out));
    for (u32 i = 0; i < 4; ++i) {
      EXPECT_LT(Distance(out[i].translation, pose.World(kHip + i)), 1e-3f) << c.blend << " " << c.hint.z;
      EXPECT_NEAR(std::fabs(out[i].rotation.w), 1.0f, 1e-5f);
    }
  }
}

TEST(IkHingeChain, RefusesInvalidChains) {
  TestPose pose;
  HingeChain chain(pose);
  IkHingeElement bad[3] = {chain.elements[0], chain.elements[2], chain.elements[1]};  // not descending
  EXPECT_FALSE(SolveHingeChain(Settings({0, 50, 0, 0}), bad, 3, pose.get(), nullptr));
  bad[2].node = 99;
  EXPECT_FALSE(SolveHingeChain(Settings({0, 50, 0, 0}), bad, 3, pose.get(), nullptr));
  EXPECT_FALSE(SolveHingeChain(Settings({0, 50, 0, 0}), chain.elements, 1, pose.get(), nullptr));
  // The count is refused before any element is read, so the short array is not overrun.
  EXPECT_FALSE(SolveHingeChain(Settings({0, 50, 0, 0}), chain.elements, kIkMaxChainWithoutOutput + 1, pose.get(),
                               nullptr));
}

TEST(IkMixedChain, BallChainReachesAndPrepareSetsOffsets) {
  TestPose pose;
  IkChainElement elements[4] = {};
  for (u32 i = 0; i < 4; ++i) {
    elements[i].ball = {{0, 0, 0, 1}, {}, kHip + i, 1.0f, 0, 0, 0, 0, 0, 0};
  }
  elements[1].isHinge = 1;
  // PrepareChain expects the hinge axis in the knee's own frame and fills the reference direction
  // and child offset itself.
  elements[1].hinge = {kKnee, 1.0f, 0.0f, 0.0f, 0, 0, kZ, {}, {}};
  ASSERT_TRUE(PrepareChain(pose.get(), elements, 4));
  EXPECT_NEAR(elements[0].ball.childOffset.y, -45.0f, 1e-4f);
  const S_FLOAT_VECTOR4 target{35, 40, 10, 0};
  ASSERT_TRUE(SolveChain({target, 1.0f, 200, 0.01f}, elements, 4, pose.get(), nullptr));
  EXPECT_LT(Distance(pose.World(kFootEnd), target), 0.05f);
}

// ---- Limited aim ----------------------------------------------------------

IkChainElement Ball(f32 swingY, f32 swingZ, bool swing, bool twist = false, f32 lo = 0, f32 hi = 0) {
  IkChainElement e{};
  e.ball = {{0, 0, 0, 1}, {}, 0, 1.0f, u8(swing), u8(twist), swingY, swingZ, lo, hi};
  return e;
}

TEST(IkAim, AlignedAndOppositeDirectionsGiveNothing) {
  const S_FLOAT_QUATERNION id{0, 0, 0, 1};
  const S_FLOAT_VECTOR4 x{1, 0, 0, 0}, minusX{-1, 0, 0, 0};
  S_FLOAT_QUATERNION out;
  EXPECT_FALSE(AimJointRotation(Ball(0, 0, false), x, x, id, id, &out, x, false));
  // Opposite directions leave a zero cross product and so no turning axis, and the joint gives up
  // even though swing is limited.
  EXPECT_FALSE(AimJointRotation(Ball(1, 1, true), x, minusX, id, id, &out, x, false));
  EXPECT_FALSE(AimJointRotation(Ball(0, 0, false), x, {0, 0, 0, 0}, id, id, &out, x, false));
  EXPECT_TRUE(AimJointRotation(Ball(0, 0, false), x, {0, 1, 0, 0}, id, id, &out, x, false));
  EXPECT_NEAR(2.0f * std::atan2(out.z, out.w), kPi / 2, 1e-5f);
}

TEST(IkAim, SwingBeyondTheLimitTurnsBack) {
  const f32 deg = kPi / 180;
  const S_FLOAT_QUATERNION id{0, 0, 0, 1};
  S_FLOAT_QUATERNION out;
  // Aim X 30 degrees towards Y with a 20-degree cone: 20 degrees remain.
  ASSERT_TRUE(AimJointRotation(Ball(20 * deg, 20 * deg, true), {1, 0, 0, 0}, {std::cos(30 * deg), std::sin(30 * deg), 0, 0},
                               id, id, &out, {}, false));
  // Equal limits make the ellipse a circle, so the limit is 20 degrees in any direction and the
  // clamp turns back 10 of the 30.
  EXPECT_NEAR(2.0f * std::atan2(out.z, out.w), 20 * deg, 1e-4f);
  // Both limits 0: any swing comes back onto the reference X axis.
  S_FLOAT_QUATERNION q = About({0.6f, 0.0f, 0.8f, 0}, 1.1f);
  ClampSwingTwist(Ball(0, 0, true).ball, id, &q);
  S_FLOAT_VECTOR4 x;
  const S_FLOAT_VECTOR4 axisX{1, 0, 0, 0};
  QuatRotateVector(&x, &q, &axisX);
  // Just the X axis is compared, because twist is unlimited here and may remain.
  EXPECT_NEAR(x.x, 1.0f, 1e-5f);
}

TEST(IkAim, WrappedTwistRange) {
  const S_FLOAT_QUATERNION id{0, 0, 0, 1};
  const S_FLOAT_VECTOR4 axisX{1, 0, 0, 0};
  const IkBallPart ball = Ball(0, 0, false, true, 2.5f, -2.5f).ball;
  // The orientations are pure twists, so the swing part is zero. 0.5 lies 2.0 from 2.5 and 3.0
  // from -2.5; -0.6 lies 3.1 and 1.9 away, so it takes -2.5.
  for (const auto& [twist, expected] : {std::pair{3.0f, 3.0f}, std::pair{0.5f, 2.5f}, std::pair{-0.6f, -2.5f}}) {
    S_FLOAT_QUATERNION q = About(axisX, twist);
    ClampSwingTwist(ball, id, &q);
    EXPECT_NEAR(WrapAngle(2.0f * std::atan2(q.x, q.w)), expected, 1e-4f) << twist;
  }
}

}  // namespace
