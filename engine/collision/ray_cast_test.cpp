/*
 * Checks the ray casts and the line closest-point routines against hand-worked answers and against
 * randomly drawn shapes and lines. A case builds its ray with Ray, passes the cast to Cast as a
 * lambda over the two output pointers, and hands the resulting Hit to ExpectHit or tests its flag.
 * The fixed tables put origins outside, inside and beyond a shape to tell entry, exit and miss
 * apart. The random tests check properties instead, such as a hit lying on the surface and ahead
 * of the origin.
 */
#include "engine/collision/ray_cast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/collision/collision_test_support.h"
#include "tools/fixtures/collision_blocks.h"
#include "tools/fixtures/mhv_file.h"

namespace {

using namespace orgl;
using namespace collision_test;

// The casts take a unit direction, so a case may write any non-zero one: (1, 1, 0) becomes
// (0.7071, 0.7071, 0). The ray parameter is then also the distance, which the random test relies
// on.
SRay Ray(const S_FLOAT_VECTOR4& origin, S_FLOAT_VECTOR4 direction) {
  Vec3Normalize(&direction, &direction);
  direction.w = 0.0f;
  return {P(origin.x, origin.y, origin.z, 1.0f), direction};
}

struct Hit {
  bool hit;
  S_FLOAT_VECTOR4 point, normal;
};
// Runs the caster at once and returns the outputs by value, so a lambda may capture locals by
// reference. On a miss the point and normal keep the zeros set here.
template <typename Caster>
Hit Cast(Caster cast) {
  Hit h{};
  h.hit = cast(&h.point, &h.normal);
  return h;
}

// The ASSERT returns from this helper alone: after a miss the comparisons are skipped, but the
// calling test goes on to its next case. Point and normal have a tolerance of 1e-4, while w must
// be exactly 1.
void ExpectHit(const Hit& h, const S_FLOAT_VECTOR4& point, const S_FLOAT_VECTOR4& normal, const char* name) {
  ASSERT_TRUE(h.hit) << name;
  EXPECT_TRUE(Near3(h.point, point, 1e-4f)) << name;
  EXPECT_EQ(h.point.w, 1.0f) << name;
  EXPECT_TRUE(Near3(h.normal, normal, 1e-4f)) << name;
}

TEST(RayCastBox, EntryFromOutsideExitFromInside) {
  const SBoxShape box = Box(P(1, 0, 0), P(1, 2, 3));
  const SBoxShape turned = Box(P(0, 0, 0), P(1, 1, 1), AxisAngle(P(0, 0, 1), 0.7853982f));
  // The same box as corners, maximum first: centre (1, 0, 0) with half extents (1, 2, 3) spans x 0
  // to 2, y −2 to 2 and z −3 to 3, so both casts must give the same answers.
  const SBoundingBox bounds{P(2, 2, 3), P(0, -2, -3)};
  // The diagonal ray is a tie: from (−1, −3, 0) it reaches the planes x = 0 and y = −2 after the
  // same distance √2, at an edge of the box. Its expected normal −x fixes that the x face wins.
  const struct {
    const char* name;
    SRay ray;
    bool hit;
    S_FLOAT_VECTOR4 point, normal;
  } cases[] = {
      {"from outside", Ray(P(-5, 0, 0), P(1, 0, 0)), true, P(0, 0, 0), P(-1, 0, 0)},
      {"from inside: the exit face, normal along the ray", Ray(P(1, 0, 0), P(1, 0, 0)), true, P(2, 0, 0), P(1, 0, 0)},
      {"pointing away", Ray(P(-5, 0, 0), P(-1, 0, 0)), false, {}, {}},
      {"parallel beside a slab", Ray(P(-5, 2.5f, 0), P(1, 0, 0)), false, {}, {}},
      {"diagonal", Ray(P(-1, -3, 0), P(1, 1, 0)), true, P(0, -2, 0), P(-1, 0, 0)},
  };
  for (const auto& c : cases) {
    const Hit oriented = Cast([&](auto* p, auto* n) { return BoxRayCast(p, n, box, c.ray, nullptr); });
    const Hit aligned = Cast([&](auto* p, auto* n) { return BoundingBoxRayCast(p, n, bounds, c.ray); });
    if (!c.hit) {
      EXPECT_FALSE(oriented.hit) << c.name;
      EXPECT_FALSE(aligned.hit) << c.name;
      continue;
    }
    ExpectHit(oriented, c.point, c.normal, c.name);
    ExpectHit(aligned, c.point, c.normal, c.name);
  }
  // A box turned 45° about z is hit on a slanted face.
  const Hit h = Cast([&](auto* p, auto* n) { return BoxRayCast(p, n, turned, Ray(P(-5, 0.2f, 0), P(1, 0, 0)), nullptr); });
  // The slanted face has normal (−0.7071, 0.7071, 0) and lies 1 from the centre, so its points
  // satisfy y − x = 1.4142. At y = 0.2 that gives x = −1.2142.
  ExpectHit(h, P(0.2f - 1.4142135f, 0.2f, 0), P(-0.7071068f, 0.7071068f, 0), "turned");
}

TEST(RayCastSphereTrianglePlane, Cases) {
  const SSphereShape sphere{P(0, 0, 0), 2.0f};
  // (v1 − v0) × (v2 − v0) = z × x = +y, so the plane normal points up. The casts from above and
  // from below both expect that +y, as the normal does not turn towards the ray.
  const STriangle tri = Tri(P(0, 0, 0), P(0, 0, 1), P(1, 0, 0));
  auto sphereCast = [&](const SRay& r) { return Cast([&](auto* p, auto* n) { return SphereRayCast(p, n, sphere, r, nullptr); }); };
  auto triCast = [&](const SRay& r) { return Cast([&](auto* p, auto* n) { return TriangleRayCast(p, n, tri, r, nullptr); }); };
  ExpectHit(sphereCast(Ray(P(-5, 0, 0), P(1, 0, 0))), P(-2, 0, 0), P(-1, 0, 0), "sphere from outside");
  ExpectHit(sphereCast(Ray(P(1, 0, 0), P(1, 0, 0))), P(2, 0, 0), P(1, 0, 0), "sphere from inside: the far hit");
  ExpectHit(sphereCast(Ray(P(0, 0, 0), P(0, -1, 0))), P(0, -2, 0), P(0, -1, 0), "sphere from its centre");
  EXPECT_FALSE(sphereCast(Ray(P(5, 0, 0), P(1, 0, 0))).hit);
  EXPECT_FALSE(sphereCast(Ray(P(-5, 2.1f, 0), P(1, 0, 0))).hit);
  ExpectHit(triCast(Ray(P(0.2f, 1, 0.2f), P(0, -1, 0))), P(0.2f, 0, 0.2f), P(0, 1, 0), "triangle from above");
  ExpectHit(triCast(Ray(P(0.2f, -1, 0.2f), P(0, 1, 0))), P(0.2f, 0, 0.2f), P(0, 1, 0), "triangle from below");
  EXPECT_FALSE(triCast(Ray(P(-1, 0, 0.2f), P(1, 0, 0))).hit) << "edge-on";
  EXPECT_FALSE(triCast(Ray(P(0.2f, -1, 0.2f), P(0, -1, 0))).hit) << "behind";
  EXPECT_FALSE(triCast(Ray(P(0.8f, 1, 0.8f), P(0, -1, 0))).hit) << "beside";
  const S_FLOAT_VECTOR4 plane = P(0, 1, 0, -1);
  auto planeCast = [&](const SRay& r) { return Cast([&](auto* p, auto* n) { return PlaneRayCast(p, n, plane, r); }); };
  // This ray runs parallel to the plane, yet it hits at distance 0 because its origin lies on it;
  // the parallel ray from y = 3 further down misses. A cast that rejected parallel rays before
  // looking at the origin would fail here.
  ExpectHit(planeCast(Ray(P(3, 1, 0), P(1, 0, 0))), P(3, 1, 0), P(0, 1, 0), "origin on the plane");
  ExpectHit(planeCast(Ray(P(0, 3, 0), P(0, -1, 0))), P(0, 1, 0), P(0, 1, 0), "down onto the plane");
  EXPECT_FALSE(planeCast(Ray(P(0, 3, 0), P(1, 0, 0))).hit) << "parallel";
  EXPECT_FALSE(planeCast(Ray(P(0, 3, 0), P(0, 1, 0))).hit) << "away";
}

TEST(RayCastCylinderCapsule, SidesCapsAndEnds) {
  // Axis along y from y = −1 to 1, radius 1.
  const SCapsuleShape c = Round(P(0, 0, 0), P(0, 1, 0), 1.0f, 1.0f);
  auto cylinder = [&](const SRay& r) { return Cast([&](auto* p, auto* n) { return CylinderRayCast(p, n, c, r, nullptr); }); };
  auto capsule = [&](const SRay& r) { return Cast([&](auto* p, auto* n) { return CapsuleRayCast(p, n, c, r, nullptr); }); };
  ExpectHit(cylinder(Ray(P(-5, 0.5f, 0), P(1, 0, 0))), P(-1, 0.5f, 0), P(-1, 0, 0), "cylinder side");
  ExpectHit(capsule(Ray(P(-5, 0.5f, 0), P(1, 0, 0))), P(-1, 0.5f, 0), P(-1, 0, 0), "capsule side");
  ExpectHit(cylinder(Ray(P(0.5f, -5, 0), P(0, 1, 0))), P(0.5f, -1, 0), P(0, -1, 0), "cylinder bottom cap");
  ExpectHit(capsule(Ray(P(0, -5, 0), P(0, 1, 0))), P(0, -2, 0), P(0, -1, 0), "capsule bottom end");
  ExpectHit(capsule(Ray(P(0, 5, 0), P(0, -1, 0))), P(0, 2, 0), P(0, 1, 0), "capsule top end");
  // Two steps of (1, 1) lead to (−1, −0.5), between the caps, so the side is hit. The next ray
  // reaches x = −1 at y = 2, already above the cap, and keeps rising.
  ExpectHit(cylinder(Ray(P(-3, -2.5f, 0), P(1, 1, 0))), P(-1, -0.5f, 0), P(-1, 0, 0), "cylinder slanted side hit");
  EXPECT_FALSE(cylinder(Ray(P(-5, -2, 0), P(1, 1, 0))).hit) << "passes over the top";
  EXPECT_FALSE(cylinder(Ray(P(-5, 5, 0), P(1, 0, 0))).hit) << "cylinder above";
  EXPECT_FALSE(capsule(Ray(P(-5, 2.5f, 0), P(1, 0, 0))).hit) << "capsule above";
  // The ray passes 0.5 above the top sphere's centre (0, 1, 0), so it enters at x = −√(1 − 0.5²) =
  // −0.866; the normal is the hit point minus that centre.
  ExpectHit(capsule(Ray(P(-5, 1.5f, 0), P(1, 0, 0))), P(-std::sqrt(0.75f), 1.5f, 0),
            P(-std::sqrt(0.75f), 0.5f, 0), "capsule top sphere from the side");
  // A zero-length capsule is a sphere.
  const SCapsuleShape dot = Round(P(0, 0, 0), P(0, 1, 0), 0.0f, 1.0f);
  const Hit h = Cast([&](auto* p, auto* n) { return CapsuleRayCast(p, n, dot, Ray(P(-5, 0, 0), P(1, 0, 0)), nullptr); });
  ExpectHit(h, P(-1, 0, 0), P(-1, 0, 0), "zero length");
}

// From every region of a capsule and a cylinder (axis along y from −1 to
// 1, radius 1), moving along the axis both ways, across it and slantwise: a
// ray from inside leaves through the surface ahead of it, a ray from
// outside enters there or misses; never a hit behind the origin.
TEST(RayCastCylinderCapsule, FromInsideTheExitAheadNeverBehind) {
  const SCapsuleShape c = Round(P(0, 0, 0), P(0, 1, 0), 1.0f, 1.0f);
  const f32 s75 = std::sqrt(0.75f), s96 = std::sqrt(0.96f);
  // The ray's points are (x, −1.5 − x) and the bottom sphere's centre is (0, −1): x² + (0.5 + x)²
  // = 1 gives x = 0.4114.
  const f32 e = 0.5f * (std::sqrt(1.75f) - 0.5f);  // the slanted ray's x where it leaves the bottom sphere
  // The capsule flag picks the cast. The two slantwise cylinder rays differ in what they reach
  // first: from (0, 0.5) along (1, 1) the cap y = 1 comes at x = 0.5, before the side; from the
  // centre along (1, −0.5) the side comes at y = −0.5, before the cap.
  const struct {
    const char* name;
    bool capsule;
    SRay ray;
    bool hit;
    S_FLOAT_VECTOR4 point, normal;
  } cases[] = {
      {"capsule body, across", true, Ray(P(0.5f, 0, 0), P(1, 0, 0)), true, P(1, 0, 0), P(1, 0, 0)},
      {"capsule body, up the axis", true, Ray(P(0.5f, 0, 0), P(0, 1, 0)), true, P(0.5f, 1 + s75, 0), P(0.5f, s75, 0)},
      {"capsule body, down the axis", true, Ray(P(0.5f, 0, 0), P(0, -1, 0)), true, P(0.5f, -1 - s75, 0),
       P(0.5f, -s75, 0)},
      {"capsule top sphere, up", true, Ray(P(0, 1.5f, 0), P(0, 1, 0)), true, P(0, 2, 0), P(0, 1, 0)},
      {"capsule top sphere, down through all", true, Ray(P(0, 1.5f, 0), P(0, -1, 0)), true, P(0, -2, 0), P(0, -1, 0)},
      {"capsule top sphere, across", true, Ray(P(0, 1.5f, 0), P(1, 0, 0)), true, P(s75, 1.5f, 0), P(s75, 0.5f, 0)},
      {"capsule bottom sphere, down", true, Ray(P(0.2f, -1.5f, 0), P(0, -1, 0)), true, P(0.2f, -1 - s96, 0),
       P(0.2f, -s96, 0)},
      {"capsule bottom sphere, slantwise", true, Ray(P(0, -1.5f, 0), P(1, -1, 0)), true, P(e, -1.5f - e, 0),
       P(e, -0.5f - e, 0)},
      {"above the capsule, moving away", true, Ray(P(0, 3, 0), P(0, 1, 0)), false, {}, {}},
      {"above the capsule, moving in", true, Ray(P(0, 3, 0), P(0, -1, 0)), true, P(0, 2, 0), P(0, 1, 0)},
      {"below the capsule, moving away", true, Ray(P(0, -3, 0), P(0, -1, 0)), false, {}, {}},
      {"beside the capsule, moving away", true, Ray(P(3, 0, 0), P(1, 0, 0)), false, {}, {}},
      {"cylinder body, across", false, Ray(P(0.5f, 0, 0), P(1, 0, 0)), true, P(1, 0, 0), P(1, 0, 0)},
      {"cylinder body, up the axis", false, Ray(P(0.5f, 0, 0), P(0, 1, 0)), true, P(0.5f, 1, 0), P(0, 1, 0)},
      {"cylinder body, down the axis", false, Ray(P(0.5f, 0, 0), P(0, -1, 0)), true, P(0.5f, -1, 0), P(0, -1, 0)},
      {"cylinder body, slantwise to the cap", false, Ray(P(0, 0.5f, 0), P(1, 1, 0)), true, P(0.5f, 1, 0), P(0, 1, 0)},
      {"cylinder body, slantwise to the side", false, Ray(P(0, 0, 0), P(1, -0.5f, 0)), true, P(1, -0.5f, 0),
       P(1, 0, 0)},
      {"past the top cap, moving away", false, Ray(P(0, 1.5f, 0), P(0, 1, 0)), false, {}, {}},
      {"past the top cap, moving in", false, Ray(P(0, 1.5f, 0), P(0, -1, 0)), true, P(0, 1, 0), P(0, 1, 0)},
      {"past the top cap, across", false, Ray(P(0, 1.5f, 0), P(1, 0, 0)), false, {}, {}},
      {"past the bottom cap, moving away", false, Ray(P(0.3f, -1.5f, 0), P(0, -1, 0)), false, {}, {}},
      {"past the bottom cap, moving in", false, Ray(P(0.3f, -1.5f, 0), P(0, 1, 0)), true, P(0.3f, -1, 0),
       P(0, -1, 0)},
      {"beside the cylinder, moving away", false, Ray(P(3, 0, 0), P(1, 0, 0)), false, {}, {}},
      {"beside the cylinder, moving in", false, Ray(P(3, 0, 0), P(-1, 0, 0)), true, P(1, 0, 0), P(1, 0, 0)},
  };
  for (const auto& k : cases) {
    const Hit h = Cast([&](auto* p, auto* n) {
      return k.capsule ? CapsuleRayCast(p, n, c, k.ray, nullptr) : CylinderRayCast(p, n, c, k.ray, nullptr);
    });
    if (!k.hit) {
      EXPECT_FALSE(h.hit) << k.name;
      continue;
    }
    ExpectHit(h, k.point, k.normal, k.name);
  }
}

// How far p lies from the surface of a capsule or a cylinder.
f32 SurfaceGap(bool capsule, const SCapsuleShape& c, const S_FLOAT_VECTOR4& p) {
  const S_FLOAT_VECTOR4 v = P(p.x - c.centre.x, p.y - c.centre.y, p.z - c.centre.z);
  const f32 axial = v.x * c.axis.x + v.y * c.axis.y + v.z * c.axis.z;
  const S_FLOAT_VECTOR4 across = P(v.x - c.axis.x * axial, v.y - c.axis.y * axial, v.z - c.axis.z * axial);
  const f32 radial = std::sqrt(across.x * across.x + across.y * across.y + across.z * across.z);
  // A capsule's surface lies one radius from its inner segment; beyond is how far the point passes
  // the segment's end, 0 beside the body. With half length and radius 1, the point (0.5, 1.866, 0)
  // has radial 0.5 and beyond 0.866, together 1, so the gap is 0.
  if (capsule) {
    const f32 beyond = std::max(std::fabs(axial) - c.halfLength, 0.0f);
    return std::fabs(std::sqrt(radial * radial + beyond * beyond) - c.radius);
  }
  // Negative values mean inside that bound. Inside both, the nearest surface is the closer of side
  // and cap: with half length and radius 1, (0.5, 0.9, 0) gives −0.5 and −0.1, a gap of 0.1.
  // Outside both, the two excesses combine into the distance to the rim.
  const f32 outR = radial - c.radius, outA = std::fabs(axial) - c.halfLength;
  if (outR <= 0 && outA <= 0) return std::min(-outR, -outA);
  return std::sqrt(std::max(outR, 0.0f) * std::max(outR, 0.0f) + std::max(outA, 0.0f) * std::max(outA, 0.0f));
}

// Random rays against random capsules and cylinders: every hit lies on the
// surface and ahead of the origin; from outside, the ray just before the
// hit is outside and just after it inside; from inside, just after it
// outside.
TEST(RayCastCylinderCapsule, HitsLieOnTheSurfaceAhead) {
  std::mt19937 random(35);
  std::uniform_real_distribution<f32> u(-1, 1), size(0.2f, 1.5f);
  const auto inside = [](bool capsule, const SCapsuleShape& c, const S_FLOAT_VECTOR4& p) {
    return capsule ? CapsuleContainsPoint(c, p) : CylinderContainsPoint(c, p);
  };
  int hits = 0, fromInside = 0;
  for (int i = 0; i < 4000; ++i) {
    // Even cases are capsules. Multiples of 5 aim the ray along the axis and multiples of 10
    // against it, directions that random draws would hardly produce. Multiples of 50 have zero
    // length; being even, they are capsules, so no cylinder is drawn without height.
    const bool capsule = i % 2 == 0;
    S_FLOAT_VECTOR4 axis = Draw3(u, random);
    Vec3Normalize(&axis, &axis);
    const S_FLOAT_VECTOR4 centre = Draw3(u, random, 1.0f, 1.0f);
    const f32 halfLength = i % 50 == 0 ? 0.0f : size(random), radius = size(random);
    const SCapsuleShape c = Round(centre, axis, halfLength, radius);
    S_FLOAT_VECTOR4 direction = i % 5 == 0 ? axis : Draw3(u, random);
    if (i % 10 == 0) direction = P(-axis.x, -axis.y, -axis.z);
    const SRay ray = Ray(Draw3(u, random, 2.5f), direction);
    const bool startsInside = inside(capsule, c, ray.origin);
    const Hit h = Cast([&](auto* p, auto* n) {
      return capsule ? CapsuleRayCast(p, n, c, ray, nullptr) : CylinderRayCast(p, n, c, ray, nullptr);
    });
    if (startsInside) {
      ASSERT_TRUE(h.hit) << "case " << i << ": from inside, the exit";
      ++fromInside;
    }
    if (!h.hit) continue;
    ++hits;
    const f32 t = (h.point.x - ray.origin.x) * ray.direction.x + (h.point.y - ray.origin.y) * ray.direction.y +
                  (h.point.z - ray.origin.z) * ray.direction.z;
    EXPECT_GE(t, 0.0f) << "case " << i;
    const auto along = [&](f32 s) {
      return P(ray.origin.x + ray.direction.x * s, ray.origin.y + ray.direction.y * s, ray.origin.z + ray.direction.z * s);
    };
    // Picks the side of the hit that must lie outside: just past an exit, just before an entry. A
    // cast that returned the far surface for an outside origin would fail, since the point before
    // it is inside the shape.
    const f32 step = startsInside ? 1e-3f : -1e-3f;
    EXPECT_FALSE(inside(capsule, c, along(t + step))) << "case " << i << (startsInside ? ": not the exit" : ": not the entry");
    EXPECT_LT(SurfaceGap(capsule, c, h.point), 1e-4f) << "case " << i;
    const f32 n2 = h.normal.x * h.normal.x + h.normal.y * h.normal.y + h.normal.z * h.normal.z;
    EXPECT_NEAR(n2, 1.0f, 1e-4f) << "case " << i;
  }
  // Guards against an empty run: if few rays started inside or hit, the checks above would pass
  // without testing much.
  EXPECT_GT(fromInside, 200);
  EXPECT_GT(hits, 300);
}

TEST(RayCastHullMesh, EntryExitAndCulling) {
  const std::vector<u8> hullBytes = talv::fixtures::WriteHullBlock(talv::fixtures::BoxHull(1, 1, 1));
  const SMeshShape hull = Posed(hullBytes, true, P(10, 0, 0), kIdentity, 2.0f);
  auto hullCast = [&](const SRay& r) { return Cast([&](auto* p, auto* n) { return HullRayCast(p, n, hull, r, nullptr); }); };
  ExpectHit(hullCast(Ray(P(0, 0.5f, 0.5f), P(1, 0, 0))), P(8, 0.5f, 0.5f), P(-1, 0, 0), "hull from outside");
  ExpectHit(hullCast(Ray(P(10, 0.5f, 0.5f), P(1, 0, 0))), P(12, 0.5f, 0.5f), P(1, 0, 0), "hull from inside");
  EXPECT_FALSE(hullCast(Ray(P(0, 3, 0), P(1, 0, 0))).hit);

  // Two stacked floors; culling skips faces turned away from the ray.
  std::vector<talv::fixtures::Vec3> v = {{0, 0, 0}, {0, 0, 4}, {4, 0, 0}, {0, 2, 0}, {0, 2, 4}, {4, 2, 0}};
  // The winding sets the facing: (0, 1, 2) gives a normal of +y on the floor y = 0, and the
  // reversed order (3, 5, 4) gives −y on the floor y = 2.
  std::vector<talv::fixtures::Tri> t = {{0, 1, 2}, {3, 5, 4}};  // up, then down
  const std::vector<u8> meshBytes = talv::fixtures::WriteMeshBlock(talv::fixtures::BuildMeshTree(v, t, 1, 2));
  const SMeshShape mesh = Posed(meshBytes, false, P(0, 0, 0));
  const SRayCastOptions cull{1, 0.0f};
  const SRay down = Ray(P(1, 5, 1), P(0, -1, 0));
  ExpectHit(Cast([&](auto* p, auto* n) { return MeshRayCast(p, n, mesh, down, nullptr); }), P(1, 2, 1), P(0, -1, 0),
            "nearest, either face");
  // The upper floor's normal −y runs with the ray, so it faces away and is skipped; the next hit
  // is the floor at y = 0.
  ExpectHit(Cast([&](auto* p, auto* n) { return MeshRayCast(p, n, mesh, down, &cull); }), P(1, 0, 1), P(0, 1, 0),
            "the upper face turned away is culled");
  EXPECT_FALSE(Cast([&](auto* p, auto* n) { return MeshRayCast(p, n, mesh, Ray(P(9, 5, 9), P(0, -1, 0)), nullptr); }).hit);
}

TEST(RayCastHeightMap, MarchesTheTerrain) {
  Heap heap;
  talv::fixtures::MhvGrid grid;
  grid.width = grid.height = 8;
  grid.cellSize = 1.0f;
  grid.minHeight = 0.0f;
  grid.maxHeight = 4.0f;
  // Columns 0 to 3 stand at height 1 and columns 4 to 8 at 3, so with cells of size 1 the ground
  // is flat except for a slope between x = 3 and x = 4. A level ray at height 2 meets it near x =
  // 3.5.
  for (int r = 0; r <= 8; ++r)
    for (int c = 0; c <= 8; ++c) grid.heights.push_back(c < 4 ? 1.0f : 3.0f);
  CHeightMapCollision* map = LoadHeightMap(talv::fixtures::WriteMhvFile(grid), &heap.heap);
  ASSERT_NE(map, nullptr);
  SHeightMapShape shape{};
  shape.map = map;
  HeightMapRefreshShape(&shape);
  auto cast = [&](const SRay& r, const SRayCastOptions* o) {
    return Cast([&](auto* p, auto* n) { return HeightMapRayCast(p, n, shape, r, o); });
  };
  ExpectHit(cast(Ray(P(1.5f, 10, 1.5f), P(0, -1, 0)), nullptr), P(1.5f, 1, 1.5f), P(0, 1, 0), "straight down");
  ExpectHit(cast(Ray(P(6.5f, 2, 1.5f), P(0, 1, 0)), nullptr), P(6.5f, 3, 1.5f), P(0, 1, 0), "up from under the ground");
  const Hit wall = cast(Ray(P(0.5f, 2, 1.5f), P(1, 0, 0)), nullptr);
  ASSERT_TRUE(wall.hit);
  EXPECT_GT(wall.point.x, 3.0f);
  EXPECT_LT(wall.point.x, 4.0f);
  // From x = 0.5 a length of 1.5 ends at x = 2, one cell short of the slope.
  const SRayCastOptions shortRay{0, 1.5f};
  EXPECT_FALSE(cast(Ray(P(0.5f, 2, 1.5f), P(1, 0, 0)), &shortRay).hit) << "stops before the slope";
  EXPECT_FALSE(cast(Ray(P(1.5f, 10, 1.5f), P(0, 1, 0)), nullptr).hit) << "upwards";
  // Moving the map moves its hits.
  S_FLOAT_VECTOR4 centre = HeightMapGetCenter(shape);
  HeightMapSetCenter(&shape, P(centre.x + 100, centre.y, centre.z));
  ExpectHit(cast(Ray(P(101.5f, 10, 1.5f), P(0, -1, 0)), nullptr), P(101.5f, 1, 1.5f), P(0, 1, 0), "moved");
  ReleaseOwnedResource(map);
}

TEST(LineRoutines, ParametersAreNeverNegative) {
  std::mt19937 random(11);
  std::uniform_real_distribution<f32> u(-1, 1);
  auto unit = [&] {
    S_FLOAT_VECTOR4 d = Draw3(u, random);
    Vec3Normalize(&d, &d);
    d.w = 0;
    return d;
  };
  for (int i = 0; i < 500; ++i) {
    const S_FLOAT_VECTOR4 a = Draw3(u, random, 5.0f);
    const S_FLOAT_VECTOR4 b = Draw3(u, random, 5.0f);
    S_FLOAT_VECTOR4 da = unit(), db = unit();
    // Parallel and opposite directions have no single closest pair. Where both conditions hold, as
    // for i = 35, the opposite one wins because it is assigned last.
    if (i % 5 == 0) db = da;                      // parallel
    if (i % 7 == 0) db = P(-da.x, -da.y, -da.z);  // opposite
    f32 s, t;
    LineLineClosestParameters(&s, &t, a, da, b, db);
    EXPECT_GE(s, 0.0f);
    EXPECT_GE(t, 0.0f);
  }
  // Crossing lines meet at their crossing.
  f32 s, t;
  LineLineClosestParameters(&s, &t, P(-2, 0, 0), P(1, 0, 0), P(0, -3, 0), P(0, 1, 0));
  EXPECT_FLOAT_EQ(s, 2.0f);
  EXPECT_FLOAT_EQ(t, 3.0f);
}

TEST(LineRoutines, SegmentLineTriangleAndBox) {
  S_FLOAT_VECTOR4 p;
  // A segment of no length answers its point.
  f32 t = SegmentLineClosestPoint(&p, P(1, 2, 0), P(1, 2, 0), P(0, 0, 0), P(1, 0, 0));
  EXPECT_TRUE(Near4(p, P(1, 2, 0, 1)));
  EXPECT_FLOAT_EQ(t, 1.0f);
  t = SegmentLineClosestPoint(&p, P(-1, 1, 2), P(3, 1, 2), P(0, 0, 0), P(0, 0, 1));
  EXPECT_TRUE(Near4(p, P(0, 1, 2, 1)));
  EXPECT_FLOAT_EQ(t, 2.0f);
  const STriangle tri = Tri(P(0, 0, 0), P(0, 0, 2), P(2, 0, 0));
  t = LineTriangleClosestPoint(&p, tri, P(0.5f, 3, 0.5f), P(0, -1, 0));
  EXPECT_TRUE(Near3(p, P(0.5f, 0, 0.5f)));
  EXPECT_FLOAT_EQ(t, 3.0f);
  // The line runs beside the edge x = 0 and parallel to it. From z = 1 to 2 the edge's points are
  // equally near, and the expected one is that beside the line's start.
  t = LineTriangleClosestPoint(&p, tri, P(-1, 1, 1), P(0, 0, 1));
  EXPECT_TRUE(Near3(p, P(0, 0, 1)));
  // A line passing beside a box, and one through it.
  const SBoxShape box = Box(P(0, 0, 0), P(1, 1, 1));
  // The line passes 2 above the top face and parallel to it, so any x from −1 to 1 is equally
  // near; the check accepts them all.
  t = LineBoxClosestPoint(&p, box, P(-5, 3, 0), P(1, 0, 0));
  EXPECT_TRUE(Near3(p, P(0, 1, 0), 1e-4f) || (p.y == 1.0f && std::fabs(p.x) <= 1.0f)) << p.x << " " << p.y;
  EXPECT_GE(t, 0.0f);
  t = LineBoxClosestPoint(&p, box, P(-5, 0.5f, 0), P(1, 0, 0));
  EXPECT_LE(std::fabs(p.x), 1.0001f);
  EXPECT_LE(std::fabs(p.y), 1.0001f);
  EXPECT_NEAR(t, p.x + 5.0f, 1e-4f);
}

}  // namespace
