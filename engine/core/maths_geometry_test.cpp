/*
 * Runs the 2-D and 3-D hit tests, the shape test and the view frustum over small tables of worked
 * cases. Rows hold the arguments and the expected answer, mostly with a label that is printed when
 * the row fails. The checks are EXPECT macros, so a failing row doesn't stop the rows after it.
 * Translation and Shape build the inputs, and the tests share no changing state, so they can run
 * in any order.
 */
#include "engine/core/maths_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using orgl::S_COLLISION_SHAPE;
using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_RECT;
using orgl::S_FLOAT_VECTOR2;
using orgl::S_FLOAT_VECTOR4;

// The offset goes into row 3, where the shape tests look for the position.
S_FLOAT_MATRIX44 Translation(f32 x, f32 y, f32 z) { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}}; }

// The short segment is 0.03 long, below √0.0011920929 ≈ 0.0345, so only its ends count. They lie
// √(0.015² + 0.005²) ≈ 0.0158 from the centre, outside the radius 0.01, although the middle passes
// at 0.005. The last row fixes that a distance equal to the radius is a hit.
TEST(MathsGeometry, CircleTouchesSegment2D) {
  const struct {
    const char* what;
    S_FLOAT_VECTOR2 centre;
    f32 radius;
    S_FLOAT_VECTOR2 p, q;
    bool hit;
  } cases[] = {
      {"end inside", {0, 0}, 1, {0.5f, 0.5f}, {5, 5}, true},
      {"crosses the middle", {0, 0}, 1, {-5, 0.5f}, {5, 0.5f}, true},
      {"passes beside", {0, 0}, 1, {-5, 1.5f}, {5, 1.5f}, false},
      {"closest point beyond an end", {0, 0}, 1, {2, 0}, {5, 0}, false},
      {"short segment tests only its ends", {0, 0}, 0.01f, {-0.015f, 0.005f}, {0.015f, 0.005f}, false},
      {"touching exactly", {0, 0}, 1, {-5, 1}, {5, 1}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(CircleTouchesSegment2D(c.centre, c.radius, c.p, c.q), c.hit) << c.what;
}

TEST(MathsGeometry, RectIntersectsSegment2D) {
  // The rectangle covers x 0..2 and y 0..1. In the last two rows the segment's x and y ranges both
  // overlap it, so only the line itself decides: x + y = 3.5 passes outside the corner (2, 1), x +
  // y = 2.7 cuts inside it.
  const S_FLOAT_RECT rect{0, 0, 2, 1};
  const struct {
    const char* what;
    S_FLOAT_VECTOR2 p, q;
    bool hit;
  } cases[] = {
      {"apart", {3, 3}, {4, 5}, false},
      {"end inside", {1, 0.5f}, {5, 5}, true},
      {"horizontal through", {-1, 0.5f}, {3, 0.5f}, true},
      {"horizontal above", {-1, 1.5f}, {3, 1.5f}, false},
      {"vertical through", {1, -1}, {1, 2}, true},
      {"diagonal through, no end inside", {-1, -1}, {3, 2}, true},
      {"diagonal past a corner", {1.5f, 2}, {3, 0.5f}, false},
      {"diagonal clipping a corner", {1.5f, 1.2f}, {2.5f, 0.2f}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(RectIntersectsSegment2D(&rect, c.p, c.q), c.hit) << c.what;
}

TEST(MathsGeometry, SweptSphereHitsSphere) {
  // Sphere 1 moves s -> p, sphere 2 moves c -> q.
  const struct {
    // In the "meet halfway" row the gap shrinks as 10 − 10t and reaches the radius sum 2 at t =
    // 0.8. With the same motion the relative velocity is zero and the gap stays 5. In the last row
    // sphere 2 stands still and the closest approach is 3, more than 2.
    const char* what;
    S_FLOAT_VECTOR4 p, q, s, c;
    f32 r1, r2;
    bool hit;
  } cases[] = {
      {"overlapping at the start", {9, 0, 0, 1}, {9, 9, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, 1}, 0.5f, 0.6f, true},
      {"meet halfway", {5, 0, 0, 1}, {5, 0, 0, 1}, {0, 0, 0, 1}, {10, 0, 0, 1}, 1, 1, true},
      {"still apart at the end", {2, 0, 0, 1}, {8, 0, 0, 1}, {0, 0, 0, 1}, {10, 0, 0, 1}, 1, 1, false},
      {"moving apart", {-5, 0, 0, 1}, {10, 0, 0, 1}, {0, 0, 0, 1}, {5, 0, 0, 1}, 1, 1, false},
      {"same motion", {3, 0, 0, 1}, {8, 0, 0, 1}, {0, 0, 0, 1}, {5, 0, 0, 1}, 1, 1, false},
      {"passing beside", {10, 0, 0, 1}, {5, 3, 0, 1}, {0, 0, 0, 1}, {5, 3, 0, 1}, 1, 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SweptSphereHitsSphere(&c.p, &c.q, &c.s, &c.c, c.r1, c.r2), c.hit) << c.what;
}

TEST(MathsGeometry, SegmentHitsBox) {
  // Box 0..4 along x, ±1 along y and z; the second one turned a quarter about y.
  const S_FLOAT_VECTOR4 size{4, 2, 2, 0};
  const S_FLOAT_MATRIX44 plain = Translation(10, 0, 0);
  // The box's x axis becomes world +z and its z axis world −x, so the turned box covers z 0..4 and
  // x 9..11.
  const S_FLOAT_MATRIX44 turned{{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {10, 0, 0, 1}}};
  const struct {
    const char* what;
    const S_FLOAT_MATRIX44* box;
    S_FLOAT_VECTOR4 p0, p1;
    // The radius widens the segment: at z = 3 it is 2 away from the face at z = 1, so 0.5 misses
    // and 2.5 hits.
    f32 radius;
    bool hit;
  } cases[] = {
      {"vertical through the middle", &plain, {12, 5, 0, 1}, {12, -5, 0, 1}, 0, true},
      {"beside in z", &plain, {12, 5, 3, 1}, {12, -5, 3, 1}, 0.5f, false},
      {"beside in z, fat", &plain, {12, 5, 3, 1}, {12, -5, 3, 1}, 2.5f, true},
      {"before the box's start", &plain, {9, 5, 0, 1}, {9, -5, 0, 1}, 0.5f, false},
      {"diagonal past an edge", &plain, {9, 0, 2, 1}, {11, 0, 4, 1}, 0, false},
      {"turned box reaches along +z", &turned, {10, 5, 3, 1}, {10, -5, 3, 1}, 0, true},
      {"turned box no longer along +x", &turned, {13, 5, 0, 1}, {13, -5, 0, 1}, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(SegmentHitsBox(&c.p0, &c.p1, c.radius, c.box, &size), c.hit) << c.what;
}

TEST(MathsGeometry, QuadHitsCircle2D) {
  // For the corner row the centre is 0.3 past the floor on both axes, each less than the radius
  // 0.35, but the corner itself is √0.18 ≈ 0.42 away, so it must miss.
  const S_FLOAT_VECTOR4 floor[4] = {{-1, 0, -1, 1}, {1, 0, -1, 1}, {1, 0, 1, 1}, {-1, 0, 1, 1}};
  const S_FLOAT_VECTOR4 wall[4] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {1, 2, 0, 1}, {-1, 2, 0, 1}};
  const struct {
    const char* what;
    const S_FLOAT_VECTOR4* quad;
    S_FLOAT_VECTOR4 centre;
    f32 radius;
    bool hit;
  } cases[] = {
      {"over the floor near its edge", floor, {0.9f, 0.5f, 0, 1}, 0.5f, true},
      {"beside the floor, touching its side", floor, {1.3f, 0.5f, 0, 1}, 0.5f, true},
      {"beside the floor's corner", floor, {1.3f, 0.5f, 1.3f, 1}, 0.35f, false},
      {"high above the floor", floor, {0.9f, 5, 0, 1}, 0.5f, false},
      {"against the wall", wall, {0, 1, 0.3f, 1}, 0.5f, true},
      {"away from the wall", wall, {0, 1, 2, 1}, 0.5f, false},
      {"past the wall's end", wall, {3, 1, 0, 1}, 0.5f, false},
  };
  for (const auto& c : cases) {
    // The preset −7 shows that a miss leaves the point's x alone, while a hit copies the centre's
    // x into it.
    S_FLOAT_VECTOR4 point{-7, -7, -7, -7};
    EXPECT_EQ(QuadHitsCircle2D(c.quad, &c.centre, 2.0f, c.radius, &point), c.hit) << c.what;
    EXPECT_EQ(point.x, c.hit ? c.centre.x : -7.0f) << c.what;
  }
}

// Fields not given here stay zero; a face box needs boxSize and faceCorners filled in afterwards.
S_COLLISION_SHAPE Shape(u32 kind, const S_FLOAT_MATRIX44& transform, S_FLOAT_VECTOR4 a, f32 radius = 0) {
  S_COLLISION_SHAPE shape{};
  shape.kind = kind;
  shape.transform = transform;
  shape.vectorA = a;
  shape.radius = radius;
  return shape;
}

TEST(MathsGeometry, TestCollisionShapeKinds) {
  const S_COLLISION_SHAPE box = Shape(orgl::eCOLLISION_SHAPE_BOX, Translation(10, 0, 0), {4, 2, 2, 0});
  // The swept axis runs from the origin, vectorA, up to the transform's position at y = 10.
  const S_COLLISION_SHAPE capsule = Shape(orgl::eCOLLISION_SHAPE_CAPSULE, Translation(0, 10, 0), {0, 0, 0, 1}, 1);
  // Body and cylinder are both centred on their positions: a body of height 2 at y = 3.1 starts at
  // 2.1, above the cylinder's top at 2. Sideways the limit is 2 + 0.5, so x = 2.2 hits and 2.6
  // misses.
  const S_COLLISION_SHAPE cylinder = Shape(orgl::eCOLLISION_SHAPE_CYLINDER, Translation(0, 0, 0), {2, 4, 0, 0});

  // A thin slab 0..4 along x, ±0.5 in y and z, with its top face as the quad.
  S_COLLISION_SHAPE faceBox = Shape(orgl::eCOLLISION_SHAPE_FACE_BOX, Translation(0, 0, 0), {});
  // The last two sizes count as halves, so 0.25 gives a side of 0.5 and puts the top at y = 0.25,
  // level with the quad.
  faceBox.boxSize[0] = 4, faceBox.boxSize[1] = 0.25f, faceBox.boxSize[2] = 0.25f;
  // The quad reaches z = ±3, far wider than the slab. A body at z = 2.9 can therefore hit only
  // through the quad, and at 3.5 with radius 0.3 it misses both.
  faceBox.faceCorners[0] = {0, 0.25f, -3, 1};
  faceBox.faceCorners[1] = {4, 0.25f, -3, 1};
  faceBox.faceCorners[2] = {4, 0.25f, 3, 1};
  faceBox.faceCorners[3] = {0, 0.25f, 3, 1};

  S_COLLISION_SHAPE unknown = box;
  // Only the kind differs from the box, and the row uses the position that hits the box, so the
  // false result comes from the kind alone.
  unknown.kind = 9;

  const struct {
    const char* what;
    const S_COLLISION_SHAPE* shape;
    S_FLOAT_VECTOR4 position;
    f32 radius, height;
    bool hit;
  } cases[] = {
      {"box: standing inside", &box, {12, 0, 0, 1}, 0.5f, 2, true},
      {"box: next to it", &box, {12, 0, 2, 1}, 0.5f, 2, false},
      {"box: reaching it with the radius", &box, {12, 0, 1.4f, 1}, 0.5f, 2, true},
      {"capsule: along its axis", &capsule, {0, 5, 0, 1}, 0.5f, 2, true},
      {"capsule: beside it", &capsule, {5, 5, 0, 1}, 0.5f, 2, false},
      {"cylinder: overlapping", &cylinder, {2.2f, 1, 0, 1}, 0.5f, 2, true},
      {"cylinder: too far out", &cylinder, {2.6f, 1, 0, 1}, 0.5f, 2, false},
      {"cylinder: above it", &cylinder, {0, 3.1f, 0, 1}, 0.5f, 2, false},
      {"face box: inside the slab", &faceBox, {2, 0, 0, 1}, 0.3f, 2, true},
      {"face box: over the face's edge", &faceBox, {2, 0, 2.9f, 1}, 0.3f, 2, true},
      {"face box: beyond the face", &faceBox, {2, 0, 3.5f, 1}, 0.3f, 2, false},
      {"unknown kind", &unknown, {12, 0, 0, 1}, 0.5f, 2, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TestCollisionShape(&c.position, c.radius, c.height, c.shape), c.hit) << c.what;
}

TEST(MathsGeometry, ViewFrustumTestBox) {
  // A frustum that was never built reads as zeros.
  CViewFrustum empty;
  EXPECT_EQ(empty.GetPlane(4).x, 0.0f);
  EXPECT_EQ(empty.GetFar(), 0.0f);

  // Looking down +z with a 90° field: the side planes are x = ±z and y = ±z.
  const S_FLOAT_VECTOR4 eye{0, 0, 0, 1}, target{0, 0, 10, 1};
  // The second hint is parallel to the view direction, where its cross product with forward is
  // zero. Build has to find another up vector, and the rows must give the same answers as with the
  // first hint.
  const S_FLOAT_VECTOR4 upHints[] = {{0, 1, 0, 0}, {0, 0, 1, 0}};
  for (const S_FLOAT_VECTOR4& up : upHints) {
    CViewFrustum frustum;
    frustum.Build(&eye, &target, &up, 1.0f, 100.0f, 1.5707964f, 1.0f);
    EXPECT_NEAR(frustum.GetPlane(4).z, 1.0f, 1e-6f);
    const struct {
      const char* what;
      S_FLOAT_VECTOR4 lo, hi;
      // With farLimit 200 a box at depth 120..130 isn't cut off, but it lies past the far distance
      // 100 and so counts as intersecting, not inside.
      f32 farLimit;
      u32 result;
    } cases[] = {
        {"inside", {-1, -1, 9, 1}, {1, 1, 11, 1}, 100, CViewFrustum::eINSIDE},
        {"across a side plane", {8, -1, 9, 1}, {12, 1, 11, 1}, 100, CViewFrustum::eINTERSECTING},
        {"beside", {20, -1, 9, 1}, {22, 1, 11, 1}, 100, CViewFrustum::eOUTSIDE},
        {"behind", {-1, -1, -5, 1}, {1, 1, -3, 1}, 100, CViewFrustum::eOUTSIDE},
        {"across the near plane", {-0.2f, -0.2f, 0.5f, 1}, {0.2f, 0.2f, 2, 1}, 100, CViewFrustum::eINTERSECTING},
        {"beyond the far limit", {-1, -1, 150, 1}, {1, 1, 160, 1}, 100, CViewFrustum::eOUTSIDE},
        {"past far, within the limit", {-1, -1, 120, 1}, {1, 1, 130, 1}, 200, CViewFrustum::eINTERSECTING},
    };
    for (const auto& c : cases)
      EXPECT_EQ(frustum.TestBox(&c.lo, &c.hi, CViewFrustum::eDEPTH_MIDDLE, c.farLimit, nullptr), c.result)
          << c.what << " (up " << up.y << ")";
    // The eye is at the origin looking down +z, so depth equals z: this box runs from 9 to 11 with
    // its middle at 10.
    const S_FLOAT_VECTOR4 lo{-1, -1, 9, 1}, hi{1, 1, 11, 1};
    const struct {
      u32 mode;
      f32 depth;
    } depths[] = {{CViewFrustum::eDEPTH_MIDDLE, 10}, {CViewFrustum::eDEPTH_NEAREST, 9}, {CViewFrustum::eDEPTH_FARTHEST, 11}};
    for (const auto& d : depths) {
      f32 depth = 0;
      frustum.TestBox(&lo, &hi, d.mode, 100, &depth);
      EXPECT_NEAR(depth, d.depth, 1e-5f);
    }
  }
}

}  // namespace
