/*
 * Checks the frustum code against planes, corners and culling results that can be worked out by
 * hand. Most tests use the identity matrix, which makes the frustum the box x and y from −1 to 1
 * and, with depth flag 2, z from 0 to 1. Scaled, turned and perspective matrices cover
 * normalisation, the conservative box test and sloping sides.
 */
#include "engine/collision/frustum.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/collision/collision_test_support.h"

namespace {

using namespace orgl;
using collision_test::Near3;
using collision_test::Near4;
using collision_test::P;

const S_FLOAT_MATRIX44 kIdentityMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Left-handed perspective for row vectors, depth 0 at the near plane.
S_FLOAT_MATRIX44 Perspective(f32 xs, f32 ys, f32 n, f32 f) {
  // At z = n the depth is n·q − n·q = 0. At z = f it is q·(f − n) = f, and dividing by W = z gives
  // 1.
  const f32 q = f / (f - n);
  return {{{xs, 0, 0, 0}, {0, ys, 0, 0}, {0, 0, q, 1}, {0, 0, -n * q, 0}}};
}

// The box structure takes max before min, so the helper swaps its arguments to let the cases read
// from min to max.
SBoundingBox Bounds(S_FLOAT_VECTOR4 min, S_FLOAT_VECTOR4 max) { return {max, min}; }

TEST(CollisionFrustum, IdentityPlanes) {
  SFrustum f;
  BuildFrustumPlanes(&f, kIdentityMatrix, true, 2);
  // The identity's normals already have length 1, so the planes are compared without tolerance.
  const S_FLOAT_VECTOR4 expected[6] = {P(-1, 0, 0, -1), P(1, 0, 0, -1), P(0, -1, 0, -1),
                                       P(0, 1, 0, -1),  P(0, 0, 1, -1), P(0, 0, -1, 0)};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(Near4(f.planes[i], expected[i], 0)) << i;
  EXPECT_EQ(f.signs[0][0], 1);
  EXPECT_EQ(f.signs[1][0], 0);
  EXPECT_EQ(f.signs[2][1], 1);
  EXPECT_EQ(f.signs[5][2], 1);
  EXPECT_EQ(f.signs[4][2], 0);

  // Without the depth order the two depth planes trade places; the side planes are not affected.
  BuildFrustumPlanes(&f, kIdentityMatrix, false, 2);
  EXPECT_TRUE(Near4(f.planes[4], expected[5], 0));
  EXPECT_TRUE(Near4(f.planes[5], expected[4], 0));

  // Without bit 1 the near-depth plane is Z ≥ −W.
  BuildFrustumPlanes(&f, kIdentityMatrix, true, 0);
  EXPECT_TRUE(Near4(f.planes[5], P(0, 0, -1, -1), 0));
}

// The first column turns X ≤ W into 2x ≤ 1, that is x ≤ 0.5, and the second turns Y ≥ −W into y ≥
// −0.25.
TEST(CollisionFrustum, PlanesAreNormalised) {
  const S_FLOAT_MATRIX44 scaled{{{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  SFrustum f;
  BuildFrustumPlanes(&f, scaled, true, 2);
  EXPECT_TRUE(Near4(f.planes[1], P(1, 0, 0, -0.5f)));
  EXPECT_TRUE(Near4(f.planes[2], P(0, -1, 0, -0.25f)));
}

TEST(CollisionFrustum, BoxTests) {
  SFrustum f;
  BuildFrustumPlanes(&f, kIdentityMatrix, true, 2);
  // The touching cases pin down the >= in the box test: a distance of exactly 0 counts as outside,
  // while 0.001 further in is enough to pass.
  struct Case {
    const char* name;
    SBoundingBox box;
    bool inside;
  } cases[] = {
      {"inside", Bounds(P(-0.5f, -0.5f, 0.2f), P(0.5f, 0.5f, 0.8f)), true},
      {"enclosing", Bounds(P(-5, -5, -5), P(5, 5, 5)), true},
      {"touching x = 1 from outside", Bounds(P(1, 0, 0.5f), P(2, 0.5f, 0.6f)), false},
      {"moved inward a little", Bounds(P(0.999f, 0, 0.5f), P(2, 0.5f, 0.6f)), true},
      {"touching z = 0 from behind", Bounds(P(0, 0, -1), P(0.5f, 0.5f, 0)), false},
      {"beyond z = 1", Bounds(P(0, 0, 1.5f), P(0.5f, 0.5f, 2)), false},
      {"below y = -1", Bounds(P(0, -3, 0.5f), P(0.5f, -2, 0.6f)), false},
  };
  for (const Case& c : cases) {
    // Both argument orders are called because the header offers an overload for each.
    EXPECT_EQ(FrustumContainsBoundingBox(c.box, f), c.inside) << c.name;
    EXPECT_EQ(FrustumContainsBoundingBox(f, c.box), c.inside) << c.name;
  }
}

TEST(CollisionFrustum, BoxOutsideNearACornerCountsAsInside) {
  // Turned 45° about z the side planes form a diamond with a corner at (√2, 0).
  const f32 s = std::sqrt(0.5f);
  const S_FLOAT_MATRIX44 turned{{{s, s, 0, 0}, {-s, s, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  SFrustum f;
  BuildFrustumPlanes(&f, turned, true, 2);
  // Past the corner: outside the frustum, yet outside no single plane.
  EXPECT_TRUE(FrustumContainsBoundingBox(Bounds(P(1.45f, -0.3f, 0.2f), P(1.6f, 0.3f, 0.8f)), f));
  // With y from 0.1 the nearest corner is (1.45, 0.1), and 1.55·√½ is about 1.096. That exceeds 1,
  // so a single plane now rejects the box.
  EXPECT_FALSE(FrustumContainsBoundingBox(Bounds(P(1.45f, 0.1f, 0.2f), P(1.6f, 0.3f, 0.8f)), f));
}

TEST(CollisionFrustum, Perspective) {
  SFrustum f;
  BuildFrustumPlanes(&f, Perspective(1, 1, 1, 100), true, 2);
  EXPECT_TRUE(FrustumContainsBoundingBox(Bounds(P(-1, -1, 49), P(1, 1, 51)), f));
  EXPECT_FALSE(FrustumContainsBoundingBox(Bounds(P(-1, -1, -5), P(1, 1, -3)), f));  // behind the eye
  EXPECT_FALSE(FrustumContainsBoundingBox(Bounds(P(-1, -1, 101), P(1, 1, 102)), f));
  // The right side is x ≤ z here. The corner nearest to it has x = 20 and z = 10 and lies outside;
  // in the next box 8 ≤ 10 holds.
  EXPECT_FALSE(FrustumContainsBoundingBox(Bounds(P(20, -1, 9), P(21, 1, 10)), f));  // right of a 90° view
  EXPECT_TRUE(FrustumContainsBoundingBox(Bounds(P(8, -1, 9), P(9, 1, 10)), f));

  S_FLOAT_VECTOR4 corners[8];
  FrustumCorners(f, corners);
  // The far corner gets a wider tolerance than the near one, as its coordinates are a hundred
  // times larger.
  EXPECT_TRUE(Near3(corners[0], P(-100, 100, 100), 1e-2f));  // far, left, top
  EXPECT_TRUE(Near3(corners[6], P(1, -1, 1), 1e-4f));        // near, right, bottom
}

TEST(CollisionFrustum, TriangleTests) {
  SFrustum f;
  BuildFrustumPlanes(&f, kIdentityMatrix, true, 2);
  STriangle t{{P(1, 0, 0.5f), P(2, 0, 0.5f), P(2, 1, 0.5f)}, {}};
  // The stored plane follows from the vertices, so it is computed again after each change to them.
  UpdateTrianglePlane(&t);
  EXPECT_TRUE(FrustumContainsTriangle(t, f));  // one vertex on x = 1
  // Now all three vertices have x above 1, so the triangle lies wholly outside that plane.
  t.v[0].x = 1.001f;
  UpdateTrianglePlane(&t);
  EXPECT_FALSE(FrustumContainsTriangle(f, t));
  // Crossing the whole frustum without a vertex inside still counts.
  STriangle big{{P(-5, -5, 0.5f), P(5, -5, 0.5f), P(0, 5, 0.5f)}, {}};
  UpdateTrianglePlane(&big);
  EXPECT_TRUE(FrustumContainsTriangle(big, f));
}

TEST(CollisionFrustum, CornersAndBounds) {
  SFrustum f;
  BuildFrustumPlanes(&f, kIdentityMatrix, true, 2);
  S_FLOAT_VECTOR4 corners[8];
  FrustumCorners(f, corners);
  // The order follows the plane triples: corner 1 meets planes 4, 1 and 3, which are z = 1, x = 1
  // and y = 1.
  const S_FLOAT_VECTOR4 expected[8] = {P(-1, 1, 1), P(1, 1, 1), P(1, 1, 0), P(-1, 1, 0),
                                       P(-1, -1, 1), P(1, -1, 1), P(1, -1, 0), P(-1, -1, 0)};
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Near4(corners[i], P(expected[i].x, expected[i].y, expected[i].z, 1))) << i;

  SBoundingBox bounds;
  S_FLOAT_VECTOR4 copied[8] = {};
  FrustumGetBounds(f, &bounds, copied);
  // Bounds carry w = 0, whereas the corners themselves have w = 1.
  EXPECT_TRUE(Near4(bounds.max, P(1, 1, 1, 0)));
  EXPECT_TRUE(Near4(bounds.min, P(-1, -1, 0, 0)));
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Near4(copied[i], corners[i], 0)) << i;
  // The corner array is optional; this call must work without one.
  FrustumGetBounds(f, &bounds, nullptr);
}

}  // namespace
