#include "engine/collision/segment_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/collision/collision_test_support.h"
#include "engine/collision/pair_tests.h"
#include "engine/collision/ray_cast.h"
#include "engine/collision/support.h"

namespace {

using namespace orgl;
using namespace collision_test;

bool Finite(const S_FLOAT_VECTOR4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(SegmentSegment, CrossingParallelSkewAndPoints) {
  const struct {
    const char* name;
    SSegment first, second;
    bool apart;
    S_FLOAT_VECTOR4 onFirst, onSecond;
  } cases[] = {
      {"crossing", {P(-1, 0, 0), P(1, 0, 0)}, {P(0, -1, 0), P(0, 1, 0)}, false, P(0, 0, 0), P(0, 0, 0)},
      {"skew", {P(-1, 0, 0), P(1, 0, 0)}, {P(0.5f, -1, 2), P(0.5f, 1, 2)}, true, P(0.5f, 0, 0), P(0.5f, 0, 2)},
      {"second ends short", {P(-1, 0, 0), P(1, 0, 0)}, {P(3, 0, 5), P(3, 0, 1)}, true, P(1, 0, 0), P(3, 0, 1)},
      {"second is a point", {P(-1, 0, 0), P(1, 0, 0)}, {P(0, 2, 0), P(0, 2, 0)}, true, P(0, 0, 0), P(0, 2, 0)},
      {"first is a point", {P(0, 2, 0), P(0, 2, 0)}, {P(-1, 0, 0), P(1, 0, 0)}, true, P(0, 2, 0), P(0, 0, 0)},
      {"touching at an end", {P(-1, 0, 0), P(0, 0, 0)}, {P(0, 0, 0), P(0, 3, 0)}, false, P(0, 0, 0), P(0, 0, 0)},
  };
  for (const auto& c : cases) {
    S_FLOAT_VECTOR4 a, b;
    EXPECT_EQ(ClosestPointsSegmentSegment(&a, &b, c.first, c.second), c.apart) << c.name;
    EXPECT_TRUE(Near4(a, P(c.onFirst.x, c.onFirst.y, c.onFirst.z, 1))) << c.name;
    EXPECT_TRUE(Near4(b, P(c.onSecond.x, c.onSecond.y, c.onSecond.z, 1))) << c.name;
  }
  // Parallel segments side by side give some pair one unit apart.
  S_FLOAT_VECTOR4 a, b;
  EXPECT_TRUE(ClosestPointsSegmentSegment(&a, &b, {P(0, 0, 0), P(2, 0, 0)}, {P(1, 1, 0), P(3, 1, 0)}));
  EXPECT_NEAR(b.y - a.y, 1.0f, 1e-6f);
  EXPECT_NEAR(b.x, a.x, 1e-6f);
}

TEST(SegmentBox, ApartOverlappingAndNearlyParallel) {
  const SBoundingBox box{P(1, 1, 1), P(-1, -1, -1)};
  S_FLOAT_VECTOR4 onBox, onSegment;
  // Along an edge of the box, a little outside it.
  EXPECT_TRUE(ClosestPointsSegmentBoundingBox(&onBox, &onSegment, box, {P(-0.5f, 1.1f, 1), P(0.5f, 1.1f, 1)}));
  EXPECT_NEAR(onSegment.y - onBox.y, 0.1f, 1e-5f);
  // The line passes the box but the segment stops short: its end.
  EXPECT_TRUE(ClosestPointsSegmentBoundingBox(&onBox, &onSegment, box, {P(-5, 0, 0), P(-3, 0, 0)}));
  EXPECT_TRUE(Near3(onSegment, P(-3, 0, 0)));
  EXPECT_TRUE(Near3(onBox, P(-1, 0, 0)));
  // Inside near the top, along x: the top face, not the cross axis of a
  // segment parallel to the box's x axis.
  EXPECT_FALSE(ClosestPointsSegmentBoundingBox(&onBox, &onSegment, box, {P(-0.5f, 0.9f, 0), P(0.5f, 0.9f, 0)}));
  EXPECT_TRUE(Near3(onSegment, P(-0.5f, 0.9f, 0)));
  EXPECT_TRUE(Near3(onBox, P(-0.5f, 1, 0)));
  // An oriented box in world space.
  const SBoxShape turned = Box(P(10, 0, 0), P(1, 1, 1), AxisAngle(P(0, 1, 0), 0.5f));
  const SSegment segment{P(10, 3, 0), P(10, 5, 0)};
  SSegmentBoxState state;
  SegmentBoxSetUp(&state, turned, segment);
  EXPECT_TRUE(ClosestPointsSegmentBox(state, &onBox, &onSegment));
  EXPECT_TRUE(Near3(onSegment, P(10, 3, 0), 1e-5f));
  EXPECT_NEAR(onBox.y, 1.0f, 1e-5f);
}

// The distance from the segment a + t·(b − a), t in [0, 1], to the solid
// box by brute force: dense samples of the exact point distance, then a
// ternary search around the best sample (the distance is convex in t).
f32 BruteSegmentBoxDistance(const SBoxShape& box, const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
  const auto at = [&](f32 t) {
    const S_FLOAT_VECTOR4 p = P(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    const S_FLOAT_VECTOR4 local = BoxWorldToLocalPoint(box, p);
    const f32 dx = std::max(std::fabs(local.x) - box.halfExtents.x, 0.0f);
    const f32 dy = std::max(std::fabs(local.y) - box.halfExtents.y, 0.0f);
    const f32 dz = std::max(std::fabs(local.z) - box.halfExtents.z, 0.0f);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  constexpr int kSamples = 1024;
  int best = 0;
  for (int i = 1; i <= kSamples; ++i)
    if (at(static_cast<f32>(i) / kSamples) < at(static_cast<f32>(best) / kSamples)) best = i;
  f32 lo = static_cast<f32>(std::max(best - 1, 0)) / kSamples, hi = static_cast<f32>(std::min(best + 1, kSamples)) / kSamples;
  for (int i = 0; i < 60; ++i) {
    const f32 m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (at(m1) < at(m2)) hi = m2;
    else lo = m1;
  }
  return std::min(at(0.5f * (lo + hi)), at(static_cast<f32>(best) / kSamples));
}

f32 Distance3(const S_FLOAT_VECTOR4& a, const S_FLOAT_VECTOR4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Random oriented boxes (some flat) against random segments (some along a
// box axis, some of no length): apart, the kernel's points are the closest
// pair; overlapping, the brute-force distance is zero. Lines (rays) too.
TEST(SegmentBox, ClosestPointsAreExactInEveryPose) {
  std::mt19937 random(33);
  std::uniform_real_distribution<f32> u(-1.0f, 1.0f), extent(0.02f, 1.5f), angle(0.0f, 6.2831853f);
  int apartCount = 0;
  for (int i = 0; i < 6000; ++i) {
    S_FLOAT_VECTOR4 half = Draw3(extent, random);
    if (i % 50 == 0) half.y = 0.0f;
    S_FLOAT_VECTOR4 axis = Draw3(u, random);
    Vec3Normalize(&axis, &axis);
    const S_FLOAT_VECTOR4 centre = Draw3(u, random);
    const SBoxShape box = Box(centre, half, AxisAngle(axis, angle(random)));
    const S_FLOAT_VECTOR4 a = Draw3(u, random, 3.0f, 1.0f);
    S_FLOAT_VECTOR4 b = Draw3(u, random, 3.0f, 1.0f);
    if (i % 7 == 0) {  // along a box axis
      const S_FLOAT_VECTOR4& k = box.axis[i % 3];
      const f32 length = 2 * u(random);
      b = P(a.x + k.x * length, a.y + k.y * length, a.z + k.z * length, 1);
    }
    if (i % 97 == 0) b = a;
    const SSegment segment{a, b};
    SSegmentBoxState state;
    SegmentBoxSetUp(&state, box, segment);
    S_FLOAT_VECTOR4 onBox, onSegment;
    const bool apart = ClosestPointsSegmentBox(state, &onBox, &onSegment);
    const f32 brute = BruteSegmentBoxDistance(box, a, b);
    // A flat box is widened by the flatness tolerance for the kernel.
    const f32 tolerance = half.y == 0.0f ? kCollisionEpsilon + 2e-4f : 2e-4f;
    if (!apart) {
      EXPECT_LT(brute, tolerance) << "case " << i;
      continue;
    }
    ++apartCount;
    EXPECT_NEAR(Distance3(onBox, onSegment), brute, tolerance) << "case " << i;
    EXPECT_LT(BruteSegmentBoxDistance(box, onBox, onBox), tolerance) << "case " << i;
    EXPECT_LT(Distance3(onSegment, SegmentClosestPoint(segment, onSegment)), 1e-4f) << "case " << i;

    // The ray from a along the segment: its nearest box point, wherever the
    // box lies along it (the brute force runs past the box).
    if (a.x == b.x && a.y == b.y && a.z == b.z) continue;
    S_FLOAT_VECTOR4 direction = P(b.x - a.x, b.y - a.y, b.z - a.z);
    Vec3Normalize(&direction, &direction);
    const f32 reach = Distance3(a, box.centre) + 4.0f;
    const S_FLOAT_VECTOR4 far = P(a.x + direction.x * reach, a.y + direction.y * reach, a.z + direction.z * reach);
    S_FLOAT_VECTOR4 q;
    const f32 t = LineBoxClosestPoint(&q, box, a, direction);
    const S_FLOAT_VECTOR4 onLine = P(a.x + direction.x * t, a.y + direction.y * t, a.z + direction.z * t);
    EXPECT_GE(t, 0.0f);
    EXPECT_NEAR(Distance3(q, onLine), BruteSegmentBoxDistance(box, a, far), 2e-4f) << "line, case " << i;
  }
  EXPECT_GT(apartCount, 3000);
}

// A capsule overlaps a box exactly when its segment comes within its radius
// of the box; the three routines agree on it. Radii just above and below
// the segment's distance put every pose at the edge of touching.
TEST(SegmentBox, CapsuleBoxAnswersFollowTheSegmentDistance) {
  std::mt19937 random(34);
  std::uniform_real_distribution<f32> u(-1.0f, 1.0f), extent(0.05f, 1.0f), angle(0.0f, 6.2831853f), shift(-0.02f, 0.02f);
  int compared = 0;
  for (int i = 0; i < 6000; ++i) {
    S_FLOAT_VECTOR4 axis = Draw3(u, random);
    Vec3Normalize(&axis, &axis);
    const S_FLOAT_VECTOR4 half = Draw3(extent, random);
    const SBoxShape box = Box(P(0, 0, 0), half, AxisAngle(axis, angle(random)));
    S_FLOAT_VECTOR4 along = Draw3(u, random);
    Vec3Normalize(&along, &along);
    const S_FLOAT_VECTOR4 centre = Draw3(u, random, 2.0f, 1.0f);
    SCapsuleShape capsule = Round(centre, along, 0.8f * extent(random), 0.0f);
    const SSegment s = GetCapsuleSegment(capsule);
    const f32 distance = BruteSegmentBoxDistance(box, s.a, s.b), gap = shift(random);
    if (distance < 0.03f || std::fabs(gap) < 2e-4f) continue;
    capsule.radius = distance - gap;
    const bool overlap = gap < 0.0f;
    ++compared;
    S_FLOAT_VECTOR4 p, q, n;
    EXPECT_EQ(TestOverlapBoxCapsule(box, capsule), overlap) << "case " << i << " gap " << gap;
    EXPECT_EQ(ComputePenetrationBoxCapsule(&p, &q, box, capsule, &n), overlap) << "case " << i << " gap " << gap;
    ASSERT_EQ(ComputeSeparationBoxCapsule(&p, &q, box, capsule), !overlap) << "case " << i << " gap " << gap;
    if (!overlap) {
      EXPECT_NEAR(Distance3(p, q), gap, 2e-4f) << "case " << i;
    }
  }
  EXPECT_GT(compared, 3000);
}

TEST(SegmentTriangle, PiercingAndBeside) {
  const STriangle t = Tri(P(0, 0, 0), P(0, 0, 2), P(2, 0, 0));
  S_FLOAT_VECTOR4 onTriangle, onSegment;
  EXPECT_FALSE(ClosestPointsSegmentTriangle(t, {P(0.5f, -1, 0.5f), P(0.5f, 1, 0.5f)}, &onTriangle, &onSegment));
  EXPECT_TRUE(ClosestPointsSegmentTriangle(t, {P(0.5f, 1, 0.5f), P(0.5f, 3, 0.5f)}, &onTriangle, &onSegment));
  EXPECT_TRUE(Near3(onTriangle, P(0.5f, 0, 0.5f)));
  EXPECT_TRUE(Near3(onSegment, P(0.5f, 1, 0.5f)));
  EXPECT_TRUE(ClosestPointsSegmentTriangle(t, {P(-1, 1, -1), P(-1, -1, -1)}, &onTriangle, &onSegment));
  EXPECT_TRUE(Near3(onTriangle, P(0, 0, 0)));
  // A point-like segment touching the triangle.
  EXPECT_FALSE(ClosestPointsSegmentTriangle(t, {P(0.5f, 0, 0.5f), P(0.5f, 0, 0.5f)}, &onTriangle, &onSegment));
}

TEST(CapsuleKernels, CapsuleLyingOnABox) {
  const SBoxShape box = Box(P(0, 0, 0), P(2, 1, 2));
  const SCapsuleShape capsule = Round(P(0, 1.3f, 0), P(1, 0, 0), 1.0f, 0.5f);
  S_FLOAT_VECTOR4 onBox, onCapsule, normal;
  EXPECT_FALSE(CapsuleBoxSeparation(&onBox, &onCapsule, box, capsule));
  ASSERT_TRUE(CapsuleBoxPenetration(&onBox, &onCapsule, box, capsule, &normal));
  EXPECT_NEAR(onBox.y, 1.0f, 1e-5f);
  EXPECT_NEAR(onCapsule.y, 0.8f, 1e-5f);
  EXPECT_TRUE(Near3(normal, P(0, 1, 0)));
  // Lifted clear of the box: apart, with the gap between the surfaces.
  const SCapsuleShape lifted = Round(P(0, 2, 0), P(1, 0, 0), 1.0f, 0.5f);
  EXPECT_FALSE(CapsuleBoxPenetration(&onBox, &onCapsule, box, lifted, &normal));
  ASSERT_TRUE(CapsuleBoxSeparation(&onBox, &onCapsule, box, lifted));
  EXPECT_NEAR(onCapsule.y - onBox.y, 0.5f, 1e-5f);
  // The segment through the box: pushed out towards the nearer side.
  const SCapsuleShape through = Round(P(0, 0.5f, 0), P(1, 0, 0), 1.0f, 0.25f);
  ASSERT_TRUE(CapsuleBoxPenetration(&onBox, &onCapsule, box, through, &normal));
  EXPECT_TRUE(Finite(normal));
}

TEST(CapsuleKernels, CapsuleCapsuleFallbackDirections) {
  S_FLOAT_VECTOR4 a, b, normal;
  // Apart side by side.
  EXPECT_TRUE(CapsuleCapsuleKernel(&a, &b, Round(P(0, 0, 0), P(1, 0, 0), 1, 0.5f), Round(P(0, 2, 0), P(1, 0, 0), 1, 0.5f),
                                   &normal));
  EXPECT_TRUE(Near3(a, P(a.x, 0.5f, 0)));
  EXPECT_TRUE(Near3(b, P(b.x, 1.5f, 0)));
  // Axes crossing at the centre: the cross product of the axes.
  ASSERT_FALSE(CapsuleCapsuleKernel(&a, &b, Round(P(0, 0, 0), P(1, 0, 0), 1, 0.5f),
                                    Round(P(0, 0, 0), P(0, 1, 0), 1, 0.5f), &normal));
  EXPECT_TRUE(Near3(normal, P(0, 0, -1)) || Near3(normal, P(0, 0, 1)));
  // The same axis: a direction perpendicular to it.
  ASSERT_FALSE(CapsuleCapsuleKernel(&a, &b, Round(P(0, 0, 0), P(1, 0, 0), 1, 0.5f),
                                    Round(P(0, 0, 0), P(1, 0, 0), 1, 0.5f), &normal));
  EXPECT_NEAR(normal.x, 0.0f, 1e-6f);
  EXPECT_NEAR(normal.y * normal.y + normal.z * normal.z, 1.0f, 1e-5f);
  // Zero half lengths are spheres.
  EXPECT_TRUE(CapsuleCapsuleKernel(&a, &b, Round(P(0, 0, 0), P(1, 0, 0), 0, 0.5f), Round(P(3, 0, 0), P(1, 0, 0), 0, 0.5f),
                                   &normal));
  EXPECT_TRUE(Near3(a, P(0.5f, 0, 0)));
  EXPECT_TRUE(Near3(b, P(2.5f, 0, 0)));
  // A zero-length capsule against boxes and triangles stays finite.
  const SCapsuleShape dot = Round(P(0, 1.2f, 0), P(0, 1, 0), 0, 0.5f);
  EXPECT_TRUE(CapsuleBoxPenetration(&a, &b, Box(P(0, 0, 0), P(1, 1, 1)), dot, &normal));
  EXPECT_TRUE(Finite(a) && Finite(b) && Finite(normal));
  EXPECT_TRUE(CapsuleTrianglePenetration(&a, &b, Tri(P(-1, 1, -1), P(-1, 1, 1), P(1, 1, -1)), dot, &normal));
  EXPECT_TRUE(Finite(a) && Finite(b) && Finite(normal));
}

// The alternation of the box-cylinder kernel, capped at a number of rounds.
void Alternate(const SBoxShape& box, const SCapsuleShape& cylinder, const S_FLOAT_VECTOR4& n, int rounds,
               S_FLOAT_VECTOR4* b, S_FLOAT_VECTOR4* p) {
  *p = CylinderSupport(cylinder, n);
  *b = BoxClosestPoint(box, *p);
  f32 previous = -1.0f;
  for (int i = 0; i < rounds; ++i) {
    *p = CylinderClosestPoint(cylinder, *b);
    *b = BoxClosestPoint(box, *p);
    const f32 dx = b->x - p->x, dy = b->y - p->y, dz = b->z - p->z;
    const f32 d = dx * dx + dy * dy + dz * dz;
    if (d == previous) break;
    previous = d;
  }
}

TEST(BoxCylinder, ApartStopsAfterEightRoundsOverlapGivesDeepestPoints) {
  const SBoxShape box = Box(P(0, 0, 0), P(4, 1, 4));
  // A long cylinder crossing over the box's top edge at x = 4 at a small
  // angle, beside and above it: only the diagonal axis separates, the
  // alternation starts at an end of the cylinder and creeps towards the
  // crossing in the middle.
  S_FLOAT_VECTOR4 axis = P(0.1f, -0.1f, 1);
  Vec3Normalize(&axis, &axis);
  const SCapsuleShape cylinder = Round(P(4.5f, 1.5f, 0), axis, 3.0f, 0.5f);
  S_FLOAT_VECTOR4 onBox, onCylinder;
  ASSERT_TRUE(BoxCylinderKernel(&onBox, &onCylinder, box, cylinder, nullptr));
  // The kernel starts from the cylinder's segment against the box.
  const SSegment segment = GetCapsuleSegment(cylinder);
  SSegmentBoxState state;
  SegmentBoxSetUp(&state, box, segment);
  S_FLOAT_VECTOR4 q, s;
  ASSERT_TRUE(ClosestPointsSegmentBox(state, &q, &s));
  S_FLOAT_VECTOR4 n = P(q.x - s.x, q.y - s.y, q.z - s.z);
  Vec3Normalize(&n, &n);
  S_FLOAT_VECTOR4 b8, p8, b50, p50;
  Alternate(box, cylinder, n, kBoxCylinderRefinements, &b8, &p8);
  Alternate(box, cylinder, n, 50, &b50, &p50);
  EXPECT_TRUE(Near3(onBox, b8, 1e-6f));
  EXPECT_TRUE(Near3(onCylinder, p8, 1e-6f));
  EXPECT_FALSE(Near3(p8, p50, 1e-4f)) << "the cap should matter in this configuration";
  // Overlapping: false, the deepest points, the normal from box to cylinder.
  const SCapsuleShape sunk = Round(P(0, 1.2f, 0), P(1, 0, 0), 1.0f, 0.5f);
  S_FLOAT_VECTOR4 normal;
  ASSERT_FALSE(BoxCylinderKernel(&onBox, &onCylinder, box, sunk, &normal));
  EXPECT_TRUE(Near3(normal, P(0, 1, 0), 1e-5f));
  EXPECT_NEAR(onBox.y, 1.0f, 1e-5f);
  EXPECT_NEAR(onCylinder.y, 0.7f, 1e-5f);
}

}  // namespace
