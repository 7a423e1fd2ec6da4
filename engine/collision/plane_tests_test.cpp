/*
 * Checks the plane tests on shapes whose deepest point can be worked out by hand, in touching,
 * clear and penetrating positions. The written points are checked as well as the returned flag,
 * since penetration must leave its outputs alone on a miss while separation fills them either way.
 */
#include "engine/collision/plane_tests.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/collision/collision_test_support.h"

namespace {

using namespace orgl;
using collision_test::Near3;
using collision_test::Near4;
using collision_test::P;

const S_FLOAT_VECTOR4 kGround = P(0, 1, 0, 0);  // y = 0, above is +y

TEST(CollisionPlane, SphereRestingOnPlane) {
  // Centre height 1 less radius 1 puts the deepest point at distance 0, which overlaps and
  // penetrates but does not count as separate.
  const SSphereShape sphere{P(3, 1, 2, 1), 1};
  EXPECT_TRUE(SphereOverlapPlane(sphere, kGround));
  S_FLOAT_VECTOR4 a, b, plane;
  ASSERT_TRUE(SpherePenetratePlane(&a, &b, sphere, kGround, &plane));
  EXPECT_TRUE(Near4(a, P(3, 0, 2, 1)));
  EXPECT_TRUE(Near4(b, a, 0));
  EXPECT_TRUE(Near4(plane, kGround, 0));
  EXPECT_FALSE(SphereSeparatePlane(&a, &b, sphere, kGround));
}

TEST(CollisionPlane, BoxLiftedAboveTiltedPlane) {
  // A plane through the origin facing (1, 1, 0)/√2, and a unit cube whose
  // lowest corner sits 0.5 above it.
  const f32 s = std::sqrt(0.5f);
  const S_FLOAT_VECTOR4 n = P(s, s, 0, 0);
  SBoxShape box;
  // Along n the centre lies at 2s + s² = 2s + 0.5, and the half extents of 1 reach 2s back towards
  // the plane, which leaves 0.5.
  BoxInitAxes(&box, P(1 + 0.5f * s, 1 + 0.5f * s, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1), P(1, 1, 1));
  EXPECT_FALSE(BoxOverlapPlane(box, n));

  const S_FLOAT_VECTOR4 untouched = P(7, 7, 7, 7);
  S_FLOAT_VECTOR4 a = untouched, b = untouched, plane = untouched;
  EXPECT_FALSE(BoxPenetratePlane(&a, &b, box, n, &plane));
  EXPECT_TRUE(Near4(a, untouched, 0));
  EXPECT_TRUE(Near4(b, untouched, 0));
  EXPECT_TRUE(Near4(plane, untouched, 0));

  ASSERT_TRUE(BoxSeparatePlane(&a, &b, box, n));
  // b − a is −distance·n, here −0.5·(s, s, 0).
  EXPECT_TRUE(Near4(P(b.x - a.x, b.y - a.y, b.z - a.z, b.w - a.w), P(-0.5f * s, -0.5f * s, 0, 0)));
  EXPECT_EQ(a.w, 1.0f);
}

TEST(CollisionPlane, EveryKindAgainstOnePlane) {
  // Lying down, cylinder and capsule dip 0.25 below y = 0; so does the triangle.
  const SCapsuleShape lying{P(0, 0.75f, 0), P(1, 0, 0), 3.0f, 1.0f};
  // Centre height 2.25 less 1.5 along the axis is 0.75; the capsule also loses its radius of 1 and
  // ends at −0.25.
  const SCapsuleShape upright{P(0, 2.25f, 0), P(0, 1, 0), 1.5f, 1.0f};
  STriangle tri{{P(0, 1, 0), P(1, -0.25f, 0), P(0, 1, 1)}, {}};
  UpdateTrianglePlane(&tri);
  S_FLOAT_VECTOR4 a, b;

  ASSERT_TRUE(CylinderPenetratePlane(&a, &b, lying, kGround, nullptr));
  EXPECT_NEAR(a.y, -0.25f, 1e-6f);
  EXPECT_NEAR(b.y, 0.0f, 1e-6f);
  ASSERT_TRUE(CapsulePenetratePlane(&a, &b, lying, kGround, nullptr));
  EXPECT_NEAR(a.y, -0.25f, 1e-6f);
  ASSERT_TRUE(TrianglePenetratePlane(&a, &b, tri, kGround, nullptr));
  EXPECT_TRUE(Near4(a, P(1, -0.25f, 0, 1)));
  EXPECT_TRUE(Near4(b, P(1, 0, 0, 1)));

  // Upright: the cylinder's flat bottom stays 0.75 above, the capsule's dome reaches 0.25 below.
  EXPECT_TRUE(CylinderSeparatePlane(&a, &b, upright, kGround));
  EXPECT_NEAR(a.y, 0.75f, 1e-6f);
  EXPECT_TRUE(CapsuleOverlapPlane(upright, kGround));
  EXPECT_FALSE(CapsuleSeparatePlane(&a, &b, upright, kGround));
  EXPECT_TRUE(Near4(a, P(0, -0.25f, 0, 1)));
}

TEST(CollisionPlane, TriangleTouchingFromAbove) {
  STriangle t{{P(0, 0, 0), P(1, 2, 0), P(0, 3, 1)}, {}};
  UpdateTrianglePlane(&t);
  EXPECT_TRUE(TriangleOverlapPlane(t, kGround));
  // The other vertices sit at y = 2 and y = 3, so lifting this one alone clears the plane: the
  // test has no tolerance.
  t.v[0].y = 1e-4f;
  EXPECT_FALSE(TriangleOverlapPlane(t, kGround));
}

TEST(CollisionPlane, BoundingBox) {
  // The maximum corner comes first, then the minimum.
  const SBoundingBox bounds{P(1, 3, 1), P(-1, 1, -1)};
  EXPECT_FALSE(BoundingBoxOverlapPlane(bounds, kGround));
  EXPECT_TRUE(BoundingBoxOverlapPlane(bounds, P(0, 1, 0, -1)));   // touches y = 1
  // The deepest point is now on the top face, y = 3: −3 + 2 = −1, so the box reaches through.
  EXPECT_TRUE(BoundingBoxOverlapPlane(bounds, P(0, -1, 0, 2)));   // y = 2 facing down
}

}  // namespace
