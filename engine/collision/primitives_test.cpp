/*
 * Checks the collision shape primitives against small cases worked out by hand, from triangle
 * planes and point containment to transforms, rotations, bounds and segment helpers. Builders in
 * the anonymous namespace supply triangles whose plane already matches their vertices, a box of
 * half extent 1 and quaternions made from an axis and an angle, so the tests mostly state bare
 * geometry. Tests with many inputs walk a local table and print part of the failing row. The tests
 * share no mutable state, so their order does not matter.
 */
#include "engine/collision/primitives.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/collision/collision_test_support.h"

namespace {

using namespace orgl;
using collision_test::Near3;
using collision_test::Near4;
using collision_test::P;

constexpr f32 kE1 = kCollisionEpsilon;

// Takes an axis of any ordinary non-zero length: the by-value copy is normalised before the
// half-angle formula uses it, so (1, 2, 3) works and the caller's vector stays as it was.
S_FLOAT_QUATERNION RotationAbout(S_FLOAT_VECTOR4 axis, f32 angle) {
  Vec3Normalize(&axis, &axis);
  const f32 s = std::sin(angle / 2);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

// q and −q are the same rotation.
::testing::AssertionResult SameRotation(const S_FLOAT_QUATERNION& a, const S_FLOAT_QUATERNION& b) {
  // For unit quaternions this is the cosine of half the angle between the two rotations, up to
  // sign. A tolerance of 1e-4 on it therefore accepts rotations up to about 0.028 radians apart.
  const f32 dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (std::fabs(std::fabs(dot) - 1.0f) < 1e-4f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                       << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// The plane starts zeroed and is derived from the vertices before the triangle is returned, so no
// test begins with a plane that disagrees with its corners.
STriangle MakeTriangle(S_FLOAT_VECTOR4 a, S_FLOAT_VECTOR4 b, S_FLOAT_VECTOR4 c) {
  STriangle t{{a, b, c}, {}};
  UpdateTrianglePlane(&t);
  return t;
}

// The last argument holds half extents, so the box spans −1 to 1 on each axis.
SBoxShape UnitBox() {
  SBoxShape box;
  BoxInitAxes(&box, P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1), P(1, 1, 1));
  return box;
}

TEST(CollisionPrimitives, TriangleValidity) {
  struct Case {
    S_FLOAT_VECTOR4 a, b, c;
    bool valid;
  } cases[] = {
      {P(0, 0, 0), P(1, 1, 1), P(2, 2, 2), false},               // collinear
      {P(1, 2, 3), P(1, 2, 3), P(1, 2, 3), false},               // one point
      {P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), true},                // normal (0, 0, 1)
      {P(0, 0, 0), P(1, 0, 0), P(0, 1e10f, 1e10f), true},        // large but finite
      {P(0, 0, 0), P(3e38f, 0, 0), P(0, 3e38f, 0), false},       // infinite cross product: NaN plane
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TriangleIsValid(c.a, c.b, c.c), c.valid) << c.b.x << " " << c.c.y;
  }
  // Compared with a tolerance of 0: the plane of collinear points has to be exactly zero, not
  // merely a tiny normal left by rounding.
  const S_FLOAT_VECTOR4 collinear = PlaneFromPoints(&cases[0].a, &cases[0].b, &cases[0].c);
  EXPECT_TRUE(Near4(collinear, P(0, 0, 0, 0), 0.0f));
}

TEST(CollisionPrimitives, TrianglePlaneFacesCounterClockwiseSide) {
  // The vertices all lie at z = 2, so with normal (0, 0, 1) the fourth component must be −2 for
  // normal · point + w to vanish there.
  const STriangle t = MakeTriangle(P(0, 0, 2), P(1, 0, 2), P(0, 1, 2));
  EXPECT_TRUE(Near4(t.plane, P(0, 0, 1, -2)));
}

TEST(CollisionPrimitives, TriangleContainment) {
  const STriangle t = MakeTriangle(P(0, 0, 0), P(2, 0, 0), P(0, 2, 0));
  // The prism check ignores the distance from the plane, so z = −5 still passes it, while the
  // stricter check limits that distance. The last two rows leave the triangle sideways and fail
  // both: 1.1 + 1.0 exceeds the 2 allowed by the hypotenuse.
  struct Case {
    S_FLOAT_VECTOR4 p;
    bool inPrism, onTriangle;
  } cases[] = {
      {P(0.5f, 0.5f, 0), true, true},
      {P(1, 0, 0), true, true},            // on an edge
      {P(1, 1, 0), true, true},            // on the hypotenuse
      {P(0.5f, 0.5f, kE1), true, true},    // ε1 off the plane still counts
      {P(0.5f, 0.5f, 2 * kE1), true, false},
      {P(0.5f, 0.5f, -5), true, false},
      {P(-0.01f, 0.5f, 0), false, false},
      {P(1.1f, 1.0f, 0), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TriangleContainsPointInPrism(t, c.p), c.inPrism) << c.p.x << "," << c.p.y << "," << c.p.z;
    EXPECT_EQ(TriangleContainsPoint(t, c.p), c.onTriangle) << c.p.x << "," << c.p.y << "," << c.p.z;
  }
}

TEST(CollisionPrimitives, FlatBoxAcceptsBetweenMinusTwoAndOneEpsilon) {
  SBoxShape box;
  // A half extent of 0 on y makes the box flat along that axis.
  BoxInitAxes(&box, P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1), P(1, 0, 1));
  struct Case {
    f32 y;
    bool inside;
  } cases[] = {
      {0.0f, true}, {-2 * kE1 * 0.99f, true}, {-2 * kE1, false}, {kE1 * 0.99f, true}, {kE1, false},
  };
  // x and z stay at 0.5, well within the thick axes, so y alone decides. Both limits are
  // exclusive: a point exactly at −2ε1 or at ε1 is outside.
  for (const Case& c : cases) EXPECT_EQ(BoxContainsPoint(box, P(0.5f, c.y, 0.5f)), c.inside) << c.y;
  // A thick axis is widened by ε1 on both sides only.
  EXPECT_TRUE(BoxContainsPoint(box, P(1 + kE1 * 0.99f, 0, 0)));
  EXPECT_FALSE(BoxContainsPoint(box, P(-1 - kE1, 0, 0)));
}

TEST(CollisionPrimitives, RotatedBoxContainment) {
  SBoxShape box;
  BoxInitRotation(&box, P(5, 0, 0), RotationAbout(P(0, 0, 1), 0.78539816f), P(2, 0.5f, 1));
  // Axis 0 now points along (1, 1, 0)/√2.
  EXPECT_TRUE(BoxContainsPoint(box, P(5 + 1.3f, 1.3f, 0)));
  // Both points lie 1.3·√2 ≈ 1.84 from the centre. The first runs along axis 0, where the half
  // extent is 2; this one runs along axis 1, where it is 0.5.
  EXPECT_FALSE(BoxContainsPoint(box, P(5 + 1.3f, -1.3f, 0)));
}

TEST(CollisionPrimitives, CylinderAndCapsuleContainment) {
  // With half length 2 and radius 1 along y, the flat caps sit at y = ±2 and the capsule's poles
  // at y = ±3. The point (0.8, 2.8) misses the upper end sphere because 0.64 + 0.64 = 1.28 exceeds
  // the squared radius of 1.
  const SCapsuleShape c{P(0, 0, 0), P(0, 1, 0), 2.0f, 1.0f};
  struct Case {
    S_FLOAT_VECTOR4 p;
    bool cylinder, capsule;
  } cases[] = {
      {P(1, 2, 0), true, true},         // cap rim: both comparisons inclusive
      {P(0, 2.5f, 0), false, true},     // inside the end sphere only
      {P(0, -3, 0), false, true},       // pole of the lower end sphere
      {P(0.8f, 2.8f, 0), false, false}, // outside the end sphere's reach
      {P(1.01f, 0, 0), false, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(CylinderContainsPoint(c, k.p), k.cylinder) << k.p.x << "," << k.p.y;
    EXPECT_EQ(CapsuleContainsPoint(c, k.p), k.capsule) << k.p.x << "," << k.p.y;
  }
}

TEST(CollisionPrimitives, BoundingBoxAndCubeContainment) {
  // The maximum corner comes first in the initialiser. The box is widened by ε1 with an exclusive
  // limit, so half an ε1 beyond a face is inside and a full one is not.
  const SBoundingBox bounds{P(1, 1, 1), P(0, 0, 0)};
  EXPECT_TRUE(BoundingBoxContainsPoint(bounds, P(1 + kE1 * 0.5f, 0.5f, 0.5f)));
  EXPECT_FALSE(BoundingBoxContainsPoint(bounds, P(1 + kE1, 0.5f, 0.5f)));
  // The last argument is half the edge length, and points exactly on the faces count as inside.
  EXPECT_TRUE(CubeContainsPoint(P(2, 0, -2), P(0, 0, 0), 2));
  EXPECT_FALSE(CubeContainsPoint(P(2.001f, 0, 0), P(0, 0, 0), 2));
}

TEST(CollisionPrimitives, BoundingBoxToBox) {
  SBoxShape box;
  // The centre is the mean of the corners, for example (3 + 1) / 2 = 2 on z. The 9s in w must not
  // leak into the centre or the half extents.
  BoundingBoxToBox({P(1, 2, 3, 9), P(-1, 0, 1, 9)}, &box);
  EXPECT_TRUE(Near4(box.centre, P(0, 1, 2, 0)));
  EXPECT_TRUE(Near4(box.halfExtents, P(1, 1, 1, 0)));
  EXPECT_TRUE(Near4(box.axis[2], P(0, 0, 1, 0)));
}

TEST(CollisionPrimitives, TransformsScaleLengthsByFirstColumn) {
  // Scale 2 along x, 3 along y, 4 along z, then move by (10, 0, 0).
  const S_FLOAT_MATRIX44 m{{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {10, 0, 0, 1}}};
  SBoxShape box = UnitBox();
  // The 7 in w has to come through unscaled, which shows that the length factor touches x, y and z
  // alone.
  box.halfExtents = P(1, 2, 3, 7);
  BoxTransform(&box, m);
  // The w of a transformed position depends on the shape: 1 for the box and sphere centres, 0 for
  // the capsule centre, the ray origin and the triangle vertices.
  EXPECT_TRUE(Near4(box.centre, P(10, 0, 0, 1)));
  EXPECT_TRUE(Near4(box.axis[1], P(0, 1, 0, 0)));
  EXPECT_TRUE(Near4(box.halfExtents, P(2, 4, 6, 7)));

  SCapsuleShape capsule{P(1, 1, 1, 1), P(0, 1, 0), 1.0f, 0.5f};
  // The centre takes the full matrix, 1·2 + 10 = 12 on x, but half length and radius both double
  // although the axis points along y, where the scale is 3.
  CapsuleTransform(&capsule, m);
  EXPECT_TRUE(Near4(capsule.centre, P(12, 3, 4, 0)));
  EXPECT_FLOAT_EQ(capsule.halfLength, 2.0f);
  EXPECT_FLOAT_EQ(capsule.radius, 1.0f);

  SSphereShape sphere{P(0, 1, 0), 1.5f};
  SphereTransform(&sphere, m);
  EXPECT_TRUE(Near4(sphere.centre, P(10, 3, 0, 1)));
  EXPECT_FLOAT_EQ(sphere.radius, 3.0f);

  SRay ray{P(0, 0, 0, 1), P(0.6f, 0.8f, 0)};
  RayTransform(&ray, m);
  EXPECT_TRUE(Near4(ray.origin, P(10, 0, 0, 0)));
  // The direction (0.6, 0.8) is stretched to (1.2, 2.4) and must come back at unit length.
  const f32 length = std::sqrt(1.2f * 1.2f + 2.4f * 2.4f);
  EXPECT_TRUE(Near3(ray.direction, P(1.2f / length, 2.4f / length, 0)));

  STriangle t = MakeTriangle(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
  TriangleTransform(&t, m);
  EXPECT_TRUE(Near4(t.v[2], P(10, 3, 0, 0)));
  EXPECT_TRUE(Near4(t.plane, P(0, 0, 1, 0)));
}

TEST(CollisionPrimitives, TriangleScaleAndTranslate) {
  STriangle t = MakeTriangle(P(0, 0, 0), P(3, 0, 0), P(0, 3, 0));
  TriangleTranslate(&t, P(0, 0, 5));
  EXPECT_TRUE(Near4(t.plane, P(0, 0, 1, -5)));
  EXPECT_TRUE(Near4(t.v[1], P(3, 0, 5)));

  // Tilt it out of its plane: the stored plane follows the vertices.
  t = MakeTriangle(P(0, 0, 0), P(3, 0, 3), P(0, 3, 0));
  // Scaling works about the centroid, here (1, 1, 1). Vertex 0 goes to 1 + (0 − 1)·2 = −1 on x,
  // keeps its y, and the factor 0 flattens every z to 1.
  TriangleScale(&t, P(2, 1, 0));
  EXPECT_TRUE(Near3(t.v[0], P(-1, 0, 1)));
  EXPECT_TRUE(Near3(t.v[1], P(5, 0, 1)));
  EXPECT_TRUE(Near4(t.plane, PlaneFromPoints(&t.v[0], &t.v[1], &t.v[2])));
}

TEST(CollisionPrimitives, TriangleRotation) {
  // These vertices sum to zero, so the centroid is the origin and a rotation about it must leave
  // it there.
  STriangle t = MakeTriangle(P(1, 0, 0), P(0, 0, -1), P(-1, 0, 1));
  const S_FLOAT_VECTOR4 centroid = P(0, 0, 0);
  const S_FLOAT_QUATERNION q = RotationAbout(P(1, 2, 3), 0.9f);
  TriangleSetRotation(&t, q);
  EXPECT_TRUE(SameRotation(TriangleGetRotation(t), q));
  const S_FLOAT_VECTOR4 c = P((t.v[0].x + t.v[1].x + t.v[2].x) / 3, (t.v[0].y + t.v[1].y + t.v[2].y) / 3,
                              (t.v[0].z + t.v[1].z + t.v[2].z) / 3);
  EXPECT_TRUE(Near3(c, centroid));
  EXPECT_TRUE(Near4(t.plane, PlaneFromPoints(&t.v[0], &t.v[1], &t.v[2])));

  // The orientation is read back from the vertices: setting it again changes nothing.
  const STriangle once = t;
  TriangleSetRotation(&t, q);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Near3(t.v[i], once.v[i], 1e-4f)) << i;

  // A second, different rotation is reached from the first.
  const S_FLOAT_QUATERNION q2 = RotationAbout(P(0, 1, 0), -2.0f);
  // The triangle is already turned by q, so reaching q2 exactly shows that the call sets an
  // absolute orientation instead of adding a turn.
  TriangleSetRotation(&t, q2);
  EXPECT_TRUE(SameRotation(TriangleGetRotation(t), q2));
}

TEST(CollisionPrimitives, BoxAndCapsuleRotation) {
  const S_FLOAT_QUATERNION q = RotationAbout(P(-1, 0.5f, 2), 2.5f);
  SBoxShape box = UnitBox();
  BoxSetRotation(&box, q);
  EXPECT_TRUE(SameRotation(BoxGetRotation(box), q));
  EXPECT_EQ(box.axis[0].w, 0.0f);

  SCapsuleShape capsule{P(0, 0, 0), P(0, 1, 0), 1, 1};
  const S_FLOAT_QUATERNION turn = RotationAbout(P(0, 0, 1), 1.5707964f);
  CapsuleSetRotation(&capsule, turn);
  EXPECT_TRUE(Near4(capsule.axis, P(-1, 0, 0)));  // +y turned a quarter about z
  // The rotation read back turns +y onto the axis.
  const S_FLOAT_QUATERNION back = CapsuleGetRotation(capsule);
  SCapsuleShape again{P(0, 0, 0), P(0, 1, 0), 1, 1};
  CapsuleSetRotation(&again, back);
  EXPECT_TRUE(Near3(again.axis, capsule.axis));
}

TEST(CollisionPrimitives, Bounds) {
  SBoundingBox b;
  SBoxShape box;
  BoxInitRotation(&box, P(1, 0, 0), RotationAbout(P(0, 1, 0), 0.78539816f), P(1, 2, 1));
  // Turned by 45° about y, the half extents of 1 on x and z combine to cos 45° + sin 45° = √2,
  // while y keeps its 2.
  BoxGetBounds(&b, box);
  const f32 r2 = std::sqrt(2.0f);
  EXPECT_TRUE(Near4(b.max, P(1 + r2, 2, r2, 0)));
  EXPECT_TRUE(Near4(b.min, P(1 - r2, -2, -r2, 0)));

  const SCapsuleShape c{P(0, 0, 0), P(0, 1, 0), 2, 0.5f};
  CylinderGetBounds(&b, c);
  EXPECT_TRUE(Near4(b.max, P(0.5f, 2, 0.5f, 0)));
  EXPECT_TRUE(Near4(b.min, P(-0.5f, -2, -0.5f, 0)));
  // The round ends add the radius along the axis, so y reaches 2 + 0.5 where the flat-capped
  // cylinder stopped at 2.
  CapsuleGetBounds(&b, c);
  EXPECT_TRUE(Near4(b.max, P(0.5f, 2.5f, 0.5f, 0)));

  SphereGetBounds(&b, {P(1, 2, 3), 1});
  EXPECT_TRUE(Near4(b.min, P(0, 1, 2, 0)));

  TriangleGetBounds(&b, MakeTriangle(P(0, 5, 0), P(-1, 2, 3), P(4, 6, -2)));
  EXPECT_TRUE(Near4(b.max, P(4, 6, 3, 0)));
  EXPECT_TRUE(Near4(b.min, P(-1, 2, -2, 0)));

  // Flat on x and z but 2 thick on y: the two flat axes are widened by ε1 and y stays untouched.
  SBoundingBox flat{P(1, 2, 3), P(1, 0, 3)};
  InflateFlatBoundingBox(&flat);
  EXPECT_TRUE(Near3(flat.min, P(1 - kE1, 0, 3 - kE1), 0));
}

TEST(CollisionPrimitives, PerpendicularUnit) {
  struct Case {
    S_FLOAT_VECTOR4 v, expected;
  } cases[] = {
      {P(0, 0, 1), P(-1, 0, 0)},
      {P(1, 0, 0), P(0, -1, 0)},
      {P(0, 1, 0), P(0, 0, -1)},
      {P(0, 0, 0), P(1, 0, 0)},          // any unit vector will do; no division by zero
      {P(1e-30f, 0, 0), P(0, -1, 0)},    // squares underflow
      {P(3e38f, 3e38f, 0), P(0, 0, 0)},  // squares overflow; checked below
  };
  for (const Case& c : cases) {
    const S_FLOAT_VECTOR4 u = PerpendicularUnit(c.v);
    EXPECT_NEAR(std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z), 1.0f, 1e-6f) << c.v.x;
    // The tolerance grows with x because the rounding error of the products does. Where x is 0 it
    // is 0 too, so those rows must be exactly perpendicular.
    EXPECT_NEAR(u.x * c.v.x + u.y * c.v.y + u.z * c.v.z, 0.0f, 1e-6f * std::fabs(c.v.x)) << c.v.x;
    // The huge row is held to unit length and perpendicularity alone; its table entry is not an
    // expected result.
    if (c.v.x < 1e30f) {
      EXPECT_TRUE(Near4(u, c.expected)) << c.v.x;
    }
  }
}

TEST(CollisionPrimitives, SegmentHelpers) {
  const SSegment s{P(0, 0, 0, 1), P(4, 0, 0, 1)};
  EXPECT_FLOAT_EQ(SegmentParameter(s, P(1, 7, 0)), 0.25f);
  // The parameter is not clamped: −4 on a segment of length 4 gives −1. Clamping is left to
  // LerpClamped, checked next.
  EXPECT_FLOAT_EQ(SegmentParameter(s, P(-4, 0, 0)), -1.0f);
  EXPECT_TRUE(Near4(LerpClamped(s, -1), s.a));
  EXPECT_TRUE(Near4(LerpClamped(s, 2), s.b));
  EXPECT_TRUE(Near4(LerpClamped(s, 0.5f), P(2, 0, 0, 1)));
  // A segment of zero length answers its start, not a division by zero.
  const SSegment point{P(1, 1, 1), P(1, 1, 1)};
  EXPECT_EQ(SegmentParameter(point, P(5, 5, 5)), 0.0f);
}

TEST(CollisionPrimitives, BoxFrameHelpers) {
  SBoxShape box;
  BoxInitRotation(&box, P(1, 2, 3), RotationAbout(P(0, 0, 1), 1.5707964f), P(1, 1, 1));
  box.centre.w = 1;
  const S_FLOAT_VECTOR4 world = BoxLocalToWorldPoint(box, P(1, 0, 0));
  // A quarter turn about z takes local +x to world +y, so the point lands at (1, 2 + 1, 3).
  EXPECT_TRUE(Near4(world, P(1, 3, 3, 1)));
  EXPECT_TRUE(Near4(BoxWorldToLocalPoint(box, world), P(1, 0, 0, 0)));
  // Directions are turned without adding the centre, keep their length of 2 and drop the incoming
  // w of 5.
  EXPECT_TRUE(Near4(BoxLocalToWorldDir(box, P(0, 2, 0, 5)), P(-2, 0, 0, 0)));
}

TEST(CollisionPrimitives, CapsuleEnds) {
  const SCapsuleShape c{P(0, 1, 0, 1), P(1, 0, 0), 2, 0.5f};
  EXPECT_TRUE(Near4(CapsuleEndPoint(c, true), P(2, 1, 0, 1)));
  EXPECT_TRUE(Near4(CapsuleEndPoint(c, false), P(-2, 1, 0, 1)));
  const SSphereShape end = CapsuleEndSphere(c, false);
  EXPECT_TRUE(Near4(end.centre, P(-2, 1, 0, 0)));
  EXPECT_EQ(end.radius, 0.5f);
  // Outward planes: the cap point is on them, the centre behind.
  EXPECT_TRUE(Near4(CylinderCapPlane(c, true), P(1, 0, 0, -2)));
  // The cap centre is (−2, 1, 0) and the normal (−1, 0, 0); their dot product is 2, so w is −2 at
  // this end as well.
  EXPECT_TRUE(Near4(CylinderCapPlane(c, false), P(-1, 0, 0, -2)));
  // The segment runs from the end selected by false to the one selected by true.
  const SSegment s = GetCapsuleSegment(c);
  EXPECT_TRUE(Near4(s.a, P(-2, 1, 0, 0)));
  EXPECT_TRUE(Near4(s.b, P(2, 1, 0, 0)));
}

}  // namespace
