/*
 * Checks the closest-point, support-point and support-feature functions against results worked out
 * by hand. Most tests run a small table of inputs, with a label or coordinate printed on failure,
 * and the round shapes share one upright record that serves as both capsule and cylinder. Beyond
 * the plain cases, the tables pin down ties, points on an axis or at a centre, and the threshold
 * for a side edge, where a changed comparison would alter the answer.
 */
#include "engine/collision/support.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/collision/collision_test_support.h"

namespace {

using namespace orgl;
using collision_test::Near3;
using collision_test::Near4;
using collision_test::P;

// As a cylinder its caps lie at y = ±2; as a capsule it reaches y = ±3.
const SCapsuleShape kUpright{P(0, 0, 0), P(0, 1, 0), 2.0f, 1.0f};  // h 2, r 1

// The bounds list max before min. At the origin each face is 1 away: max beats min on each axis, x
// beats y, then z beats x. At y = −0.8 the min face is 0.2 away and the max face 1.8, so y goes to
// −1.
TEST(CollisionClosest, BoundingBoxTiesGoToMaxFaceThenZThenX) {
  const SBoundingBox cube{P(1, 1, 1), P(-1, -1, -1)};
  struct Case {
    S_FLOAT_VECTOR4 p, expected;
  } cases[] = {
      {P(0, 0, 0, 1), P(0, 0, 1)},          // all tied: +z
      {P(0.5f, 0, 0), P(1, 0, 0)},          // x face nearest
      {P(0, -0.8f, 0), P(0, -1, 0)},        // min face
      {P(0.5f, 0.5f, 0), P(1, 0.5f, 0)},    // x over y
      {P(0, 0.5f, 0.5f), P(0, 0.5f, 1)},    // z over y
      {P(2, 0.5f, -3, 1), P(1, 0.5f, -1)},  // outside: clamped
      {P(1, 0.2f, 0), P(1, 0.2f, 0)},       // on a face
  };
  for (const Case& c : cases)
    EXPECT_TRUE(Near4(BoundingBoxClosestPoint(cube, c.p), c.expected)) << c.p.x << "," << c.p.y << "," << c.p.z;
}

// Relative to the centre the first point is (0, 5, 0), which is 5 along axis 0 and is clamped to
// 2. The second is −0.8 along axis 1, only 0.2 from that min face, and since axis 1 is −x it ends
// up at world x = 11.
TEST(CollisionClosest, Box) {
  SBoxShape box;
  // Axes turned a quarter about z: axis 0 = +y, axis 1 = −x.
  BoxInitAxes(&box, P(10, 0, 0), P(0, 1, 0), P(-1, 0, 0), P(0, 0, 1), P(2, 1, 1));
  // The result takes its w from the centre, so both expected points carry 1.
  box.centre.w = 1;
  EXPECT_TRUE(Near4(BoxClosestPoint(box, P(10, 5, 0)), P(10, 2, 0, 1)));     // outside: clamped
  EXPECT_TRUE(Near4(BoxClosestPoint(box, P(10.8f, 0, 0)), P(11, 0, 0, 1)));  // inside: nearest face
}

// For the point beyond the end, the segment stops at (0, 2, 0), and the offset of 3 is cut to the
// radius, giving y = 3. The first row also depends on which perpendicular PerpendicularUnit picks.
TEST(CollisionClosest, Capsule) {
  struct Case {
    S_FLOAT_VECTOR4 p, expected;
  } cases[] = {
      {P(0, 0.5f, 0), P(0, 0.5f, -1)},  // on the axis: out along PerpendicularUnit(+y) = −z
      {P(3, 1, 0), P(1, 1, 0)},
      {P(0.2f, 1, 0), P(1, 1, 0)},      // inside: to the surface
      {P(0, 5, 0), P(0, 3, 0)},         // beyond an end: the end sphere
  };
  for (const Case& c : cases) EXPECT_TRUE(Near3(CapsuleClosestPoint(kUpright, c.p), c.expected)) << c.p.y;
}

// The two inside rows weigh cap against side: (0.3, 1.9, 0) is 0.1 from the cap and 0.7 from the
// side, while (0.9, 0, 0) is 2 from the cap and 0.1 from the side. The wide and narrow rows differ
// in whether the radial part must be cut back to the rim.
TEST(CollisionClosest, Cylinder) {
  struct Case {
    const char* name;
    S_FLOAT_VECTOR4 p, expected;
  } cases[] = {
      {"inside near cap", P(0.3f, 1.9f, 0), P(0.3f, 2, 0)},
      {"inside near side", P(0.9f, 0, 0), P(1, 0, 0)},
      {"beyond cap, wide", P(3, 5, 0), P(1, 2, 0)},
      {"beyond cap, narrow", P(0.5f, 3, 0), P(0.5f, 2, 0)},
      {"outside the side", P(3, 1, 0), P(1, 1, 0)},
      {"axis, deep inside", P(0, 0, 0), P(0, 0, -1)},
      {"axis, near cap", P(0, 1.5f, 0), P(0, 2, 0)},
      {"axis, beyond cap", P(0, -4, 0), P(0, -2, 0)},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near3(CylinderClosestPoint(kUpright, c.p), c.expected)) << c.name;
}

// The centre has no direction of its own and goes out by the radius of 2 to x = 3. The second
// point lies straight down −z, so z becomes 3 − 2 = 1.
TEST(CollisionClosest, Sphere) {
  const SSphereShape s{P(1, 2, 3, 1), 2};
  EXPECT_TRUE(Near4(SphereClosestPoint(s, s.centre), P(3, 2, 3, 1)));
  EXPECT_TRUE(Near4(SphereClosestPoint(s, P(1, 2, -7)), P(1, 2, 1, 1)));
}

// One row for each vertex, edge and face region. Both edges from the first vertex lie in z = 0, so
// the z offsets of the points do not change their region.
TEST(CollisionClosest, TriangleRegions) {
  STriangle t{{P(0, 0, 0), P(4, 0, 0), P(0, 4, 0)}, {}};
  // The plane starts out zeroed and must be computed first: the face row and the projection below
  // read it.
  UpdateTrianglePlane(&t);
  struct Case {
    const char* region;
    S_FLOAT_VECTOR4 p, expected;
  } cases[] = {
      {"A", P(-1, -1, 3), P(0, 0, 0)},
      {"B", P(6, -1, 0), P(4, 0, 0)},
      {"C", P(-1, 6, 0), P(0, 4, 0)},
      {"AB", P(2, -3, 1), P(2, 0, 0)},
      {"AC", P(-3, 2, 1), P(0, 2, 0)},
      {"BC", P(3, 3, 0), P(2, 2, 0)},
      {"face", P(1, 1, 5), P(1, 1, 0)},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near3(TriangleClosestPoint(t, c.p), c.expected)) << c.region;
  // The point is 5 off the plane. The signed distance and the normal flip together, so the result
  // is the same whichever way the normal points.
  EXPECT_TRUE(Near4(TriangleProjectPoint(t, P(1, 1, 5, 1)), P(1, 1, 0, 0)));
}

TEST(CollisionClosest, SegmentAndRay) {
  const SSegment s{P(0, 0, 0), P(0, 0, 2)};
  EXPECT_TRUE(Near3(SegmentClosestPoint(s, P(1, 1, 1)), P(0, 0, 1)));
  EXPECT_TRUE(Near3(SegmentClosestPoint(s, P(0, 0, 7)), P(0, 0, 2)));
  const SRay r{P(1, 0, 0, 1), P(1, 0, 0)};
  EXPECT_TRUE(Near3(RayClosestPoint(r, P(5, 3, 0)), P(5, 0, 0)));
  // t is (−5 − 1) · 1 = −6, so the ray does not extend back to the point.
  EXPECT_TRUE(Near3(RayClosestPoint(r, P(-5, 3, 0)), P(1, 0, 0)));  // behind: the origin
}

TEST(CollisionSupport, Points) {
  const SBoundingBox bounds{P(1, 2, 3), P(-1, -2, -3)};
  // The zero z component takes the min side, hence −3.
  EXPECT_TRUE(Near4(BoundingBoxSupport(bounds, P(1, -1, 0)), P(1, -2, -3, 0)));

  SBoxShape box;
  BoxInitAxes(&box, P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1), P(1, 2, 3));
  // The dot products with the axes are −1, 0.1 and 0; only the sign counts, and 0 falls to the
  // negative side.
  EXPECT_TRUE(Near3(BoxSupport(box, P(-1, 0.1f, 0)), P(-1, 2, -3)));

  EXPECT_TRUE(Near3(CapsuleSupport(kUpright, P(0, 1, 0)), P(0, 3, 0)));
  // d is perpendicular to the axis, so the lower end is chosen and then moved out by the radius.
  EXPECT_TRUE(Near3(CapsuleSupport(kUpright, P(1, 0, 0)), P(1, -2, 0)));

  // Along the axis the cap centre, never a rim point.
  EXPECT_TRUE(Near3(CylinderSupport(kUpright, P(0, 1, 0)), P(0, 2, 0)));
  EXPECT_TRUE(Near3(CylinderSupport(kUpright, P(0, -1, 0)), P(0, -2, 0)));
  // This makes (s, s, 0) a unit vector, as the function expects. The upper cap is chosen, and the
  // radial part is stretched to the full radius.
  const f32 s = std::sqrt(0.5f);
  EXPECT_TRUE(Near3(CylinderSupport(kUpright, P(s, s, 0)), P(1, 2, 0)));
  EXPECT_TRUE(Near3(CylinderSupport(kUpright, P(0, 0, 1)), P(0, -2, 1)));  // t = 0 takes the lower rim

  EXPECT_TRUE(Near3(SphereSupport({P(1, 1, 1), 2}, P(0, 0, -1)), P(1, 1, -1)));
}

TEST(CollisionSupport, TriangleTies) {
  // The plane is only filler here; the support functions read the vertices alone.
  const STriangle t{{P(1, 0, 0), P(1, 1, 0), P(0, 2, 0)}, P(0, 0, 1, 0)};
  EXPECT_EQ(TriangleSupportIndex(t, P(0, 0, 1)), 2u);  // all tied: vertex 2
  EXPECT_EQ(TriangleSupportIndex(t, P(1, 0, 0)), 0u);  // 0 and 1 tied: vertex 1 must be strictly farther
  // The dot products are 1, 1.5 and 1: vertex 1 is strictly farther than vertex 0, and vertex 2
  // falls short.
  EXPECT_EQ(TriangleSupportIndex(t, P(1, 0.5f, 0)), 1u);
  EXPECT_EQ(TriangleSupportIndex(t, P(1, 1, 0)), 2u);  // 1 and 2 tied
  EXPECT_EQ(TriangleSupportIndex(t, P(-1, 1, 0)), 2u);
  EXPECT_TRUE(Near3(TriangleSupport(t, P(0, 1, 0)), P(0, 2, 0)));
}

// All three axes score 1, and a later axis must score strictly more, so axis 0 stays. The corners
// then vary in y and z, in the order ++, +−, −−, −+.
TEST(CollisionSupport, BoxFaceAlongDiagonalIsPlusX) {
  SBoxShape box;
  BoxInitAxes(&box, P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1), P(1, 1, 1));
  SSupportFeature f;
  BoxSupportFace(box, P(1, 1, 1), &f);
  ASSERT_EQ(f.count, 4u);
  const S_FLOAT_VECTOR4 expected[4] = {P(1, 1, 1), P(1, 1, -1), P(1, -1, -1), P(1, -1, 1)};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near3(f.points[i], expected[i])) << i;
  // The scores are 0.1, 0.2 and 0.9, so axis 2 wins with a negative sign.
  BoxSupportFace(box, P(0.1f, -0.2f, -0.9f), &f);
  EXPECT_TRUE(Near3(f.points[0], P(1, 1, -1)));  // −z face: a = x, b = y
  EXPECT_TRUE(Near3(f.points[1], P(1, -1, -1)));
  EXPECT_TRUE(Near3(f.points[2], P(-1, -1, -1)));
}

// One feature record is reused throughout, so the count is checked again whenever it should change
// from 2 to 1.
TEST(CollisionSupport, CapsuleFeatures) {
  SSupportFeature f;
  EXPECT_EQ(CapsuleSupportFeature(kUpright, P(1, 0, 0), &f), 1);
  ASSERT_EQ(f.count, 2u);
  EXPECT_TRUE(Near3(f.points[0], P(1, -2, 0)));
  EXPECT_TRUE(Near3(f.points[1], P(1, 2, 0)));

  EXPECT_EQ(CapsuleSupportFeature(kUpright, P(0, 1, 0), &f), 1);
  ASSERT_EQ(f.count, 1u);
  EXPECT_TRUE(Near3(f.points[0], P(0, 3, 0)));
  // The result tells the two ends apart: −1 for the lower one.
  EXPECT_EQ(CapsuleSupportFeature(kUpright, P(0, -1, 0), &f), -1);
  EXPECT_TRUE(Near3(f.points[0], P(0, -3, 0)));

  // The same record and direction as the capsule above, but a cylinder has no rounded end, so y is
  // 2 and not 3.
  CylinderSupportFeature(kUpright, P(0, 1, 0), &f);
  ASSERT_EQ(f.count, 1u);
  EXPECT_TRUE(Near3(f.points[0], P(0, 2, 0)));
  SphereSupportFeature({P(0, 0, 0), 2}, P(0, 0, 1), &f);
  EXPECT_EQ(f.count, 1u);
  EXPECT_TRUE(Near3(f.points[0], P(0, 0, 2)));
}

TEST(CollisionSupport, SideEdgeThresholdIsSinTwoDegrees) {
  // |axis·d| must stay below r·sin 2° / (2h) = 0.034899 / 4 with h 2, r 1.
  const f32 limit = kSideEdgeSine / 4.0f;
  struct Case {
    f32 axisDot;
    bool side;
  } cases[] = {{0.0f, true}, {limit * 0.98f, true}, {-limit * 0.98f, true}, {limit * 1.02f, false}, {0.5f, false}};
  for (const Case& c : cases) {
    // x is chosen to keep d at unit length, so that axis·d is exactly the y component.
    const S_FLOAT_VECTOR4 d = P(std::sqrt(1 - c.axisDot * c.axisDot), c.axisDot, 0);
    SSupportFeature f;
    f32 axisDotD = 0;
    EXPECT_EQ(SideEdgeFeature(kUpright, d, &f, &axisDotD), c.side) << c.axisDot;
    // The dot product must be reported for the rejected directions too, since
    // CapsuleSupportFeature picks its end from it.
    EXPECT_FLOAT_EQ(axisDotD, c.axisDot);
  }
  // Parallel directions have no side.
  SSupportFeature f;
  f32 axisDotD;
  EXPECT_FALSE(SideEdgeFeature(kUpright, P(0, 1, 0), &f, &axisDotD));
  // A flat disc (h 0) gets its edge without dividing by zero.
  const SCapsuleShape disc{P(0, 0, 0), P(0, 1, 0), 0.0f, 1.0f};
  // With h 0 the product on the left of the threshold is 0, so the edge is accepted, and its two
  // ends fall on the same point.
  ASSERT_TRUE(SideEdgeFeature(disc, P(1, 0, 0), &f, &axisDotD));
  EXPECT_TRUE(Near3(f.points[0], P(1, 0, 0)));
  EXPECT_TRUE(Near3(f.points[1], P(1, 0, 0)));
}

}  // namespace
