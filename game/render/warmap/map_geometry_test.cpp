/*
 * Checks the war map geometry against small cases whose answers can be worked out by hand. Each
 * test builds its own inputs, so none depends on another or on their order. Many cases sit right
 * at a limit, such as the parallel tolerance, a triangle's edge, the near plane or a rectangle's
 * right side, and pin which way the limit falls.
 */
#include "game/render/warmap/map_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MapGeometry, PlanesAndSegments) {
  const MapVec a{0, 0, 0, 1}, b{1, 0, 0, 1}, c{0, 0, 1, 1};
  // The order a, c, b matters: (0, 0, 1) x (1, 0, 0) is +y, while a, b, c would give -y.
  const MapVec up = PlaneFromTriangle(a, c, b);
  EXPECT_FLOAT_EQ(up.y, 1.0f);
  EXPECT_FLOAT_EQ(up.w, 0.0f);
  const MapVec same = PlaneFromPoints(&a, &a, &a);
  EXPECT_EQ(same.x, 0.0f);
  EXPECT_EQ(same.w, 0.0f);
  EXPECT_FALSE(std::isnan(same.y));
  // The normal of length 2 is kept, so d is -(2 * 3) = -6 and not -3.
  const MapVec p = PlaneFromPointNormal({0, 3, 0, 1}, {0, 2, 0, 0});
  EXPECT_FLOAT_EQ(p.w, -6.0f);

  const MapVec plane{0, 1, 0, -2};
  MapVec hit;
  f32 t = 0;
  // The plane value goes from -2 to 2, so t = 2 / 4 and z = 1 + 0.5 * 2.
  ASSERT_TRUE(IntersectSegmentPlane(&hit, &t, plane, {1, 0, 1, 1}, {1, 4, 3, 1}));
  EXPECT_FLOAT_EQ(t, 0.5f);
  EXPECT_FLOAT_EQ(hit.z, 2.0f);
  // Parallel within the tolerance.
  EXPECT_FALSE(IntersectSegmentPlane(&hit, &t, plane, {0, 0, 0, 1}, {1, 1e-5f, 0, 1}));
  // Just above the tolerance the hit counts, although t is about 100000, far past the segment's
  // end.
  EXPECT_TRUE(IntersectSegmentPlane(&hit, &t, plane, {0, 0, 0, 1}, {1, 2e-5f, 0, 1}));

  EXPECT_TRUE(IntersectRayPlaneY(&hit, {0, 10, 0, 1}, {1, -1, 0, 0}, 4.0f));
  EXPECT_FLOAT_EQ(hit.x, 6.0f);
  // The line meets y = 4 at t = -6, behind the origin.
  EXPECT_FALSE(IntersectRayPlaneY(&hit, {0, 10, 0, 1}, {1, 1, 0, 0}, 4.0f));
}

TEST(MapGeometry, RayTriangle) {
  // (q - r) x (p - r) points up: the face is seen from above.
  const MapVec p{4, 0, 0, 1}, q{0, 0, 4, 1}, r{0, 0, 0, 1};
  MapVec hit;
  f32 d = 0;
  ASSERT_TRUE(IntersectRayTriangle(&hit, &d, {1, 5, 1, 1}, {0, -1, 0, 0}, p, q, r));
  EXPECT_FLOAT_EQ(hit.y, 0.0f);
  EXPECT_FLOAT_EQ(d, 5.0f);
  // The ray meets the plane at (3, 0, 3), beyond the long edge where x + z = 4.
  EXPECT_FALSE(IntersectRayTriangle(&hit, &d, {3, 5, 3, 1}, {0, -1, 0, 0}, p, q, r));   // outside
  EXPECT_FALSE(IntersectRayTriangle(&hit, &d, {1, -5, 1, 1}, {0, 1, 0, 0}, p, q, r));   // from below: back face
  // Reversed corners turn the normal down, so this upward ray passes the facing test and is
  // refused for t = -5.
  EXPECT_FALSE(IntersectRayTriangle(&hit, &d, {1, 5, 1, 1}, {0, 1, 0, 0}, r, q, p));    // pointing away
  EXPECT_TRUE(PointInTriangle({2, 0, 2, 1}, p, q, r));  // on the long edge
  EXPECT_FALSE(PointInTriangle({2.1f, 0, 2, 1}, p, q, r));
}

MapMatrix Perspective() {
  // x, y as they are, clip z = view z - 1 with w = view z: near 1, far where z - 1 = z (none).
  MapMatrix m{};
  // m[3][3] stays 0, so clip w is view z alone.
  m.m[0][0] = 1, m.m[1][1] = 1, m.m[2][2] = 1, m.m[2][3] = 1, m.m[3][2] = -1;
  return m;
}

TEST(MapGeometry, FrustumTests) {
  const MapMatrix m = Perspective();
  auto box = [](f32 x0, f32 x1, f32 z0, f32 z1) {
    std::array<MapVec, 8> c{};
    u32 i = 0;
    for (f32 y : {-0.5f, 0.5f})
      for (f32 z : {z0, z1})
        for (f32 x : {x0, x1}) c[i++] = {x, y, z, 1};
    return c;
  };
  EXPECT_TRUE(IsBoxInFrustum(box(-1, 1, 4, 5).data(), m));
  // x is at least 10 while w is at most 5, so all eight corners share one outside bit.
  EXPECT_FALSE(IsBoxInFrustum(box(10, 11, 4, 5).data(), m));  // all right of x = w
  EXPECT_FALSE(IsBoxInFrustum(box(-1, 1, -5, -4).data(), m));  // behind
  // Straddles the view with no corner inside: x from far left to far right.
  EXPECT_TRUE(IsBoxInFrustum(box(-100, 100, 4, 5).data(), m));

  EXPECT_TRUE(IsInsideClipVolume(m, {0, 0, 3, 1}));
  EXPECT_FALSE(IsInsideClipVolume(m, {0, 0, 1, 1}));   // z/w = 0: on the near plane
  EXPECT_FALSE(IsInsideClipVolume(m, {3, 0, 3, 1}));   // x/w = 1
  // Clip z is -4 and w is -3; the ratio 1.33 lies past the far limit, which is what refuses it.
  EXPECT_FALSE(IsInsideClipVolume(m, {0, 0, -3, 1}));  // behind

  MapMatrix screen;
  MakeScreenMatrix(&screen, 1280, 720, 0, 1);
  i32 px[2];
  WorldToScreenPixel(m, screen, {1.5f, -0.75f, 3, 1}, px);  // ndc (0.5, -0.25)
  // 0.5 * 640 + 640 = 960, and below -0.25 * -360 + 360 = 450.
  EXPECT_EQ(px[0], 960);
  EXPECT_EQ(px[1], 450);
  EXPECT_TRUE(IsWideScreen(1280, 720));
  EXPECT_FALSE(IsWideScreen(1024, 768));
  EXPECT_FALSE(IsWideScreen(1920, 0));
}

TEST(MapGeometry, BasisAndPlaneRecords) {
  MapVec basis[3];
  MakeBasis(basis, {0, 0, 2, 0}, {0, 1, 0, 0});
  EXPECT_FLOAT_EQ(basis[0].x, 1.0f);
  EXPECT_FLOAT_EQ(basis[1].y, 1.0f);
  EXPECT_FLOAT_EQ(basis[2].z, 1.0f);
  // Straight down with up +y: up becomes (0, 0, 1).
  MakeBasis(basis, {0, -3, 0, 0}, {0, 1, 0, 0});
  // Here x = (0, 0, 1) x (0, -1, 0) = (1, 0, 0), and z x x gives back (0, 0, 1) as y.
  EXPECT_FLOAT_EQ(basis[2].y, -1.0f);
  EXPECT_FLOAT_EQ(basis[1].z, 1.0f);
  EXPECT_FLOAT_EQ(basis[0].x, 1.0f);

  SMapFrustumPlane planes[2]{};
  SetPlaneNormalFromDirection(planes, 1, {0, 0, 5, 0});
  EXPECT_FLOAT_EQ(planes[1].normal.z, -1.0f);
  EXPECT_FLOAT_EQ(GetPlaneNormalNegated(planes, 1).z, 1.0f);
  SetPlanePoint(planes, 1, {1, 2, 3, 1});
  EXPECT_EQ(GetPlanePoint(planes, 1).y, 2.0f);
  MapMatrix m = orgl::kIdentityMatrix;
  // The vector's w of 0 must not reach m[3][3].
  SetMatrixTranslation(&m, {4, 5, 6, 0});
  EXPECT_EQ(m.m[3][2], 6.0f);
  EXPECT_EQ(m.m[3][3], 1.0f);
}

TEST(MapGeometry, ConstantRangesWiden) {
  SMapConstantBlock block;
  MapVec storage[8]{};
  // The slot starts with [4, 6) already marked.
  block.slots[3] = {4, 2, storage, 8};
  const MapVec v[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  SetConstantRange(&block, 3, 6, 2, v);
  EXPECT_EQ(block.dirtyMask, u64{1} << 3);
  EXPECT_EQ(block.slots[3].dirtyStart, 4);
  EXPECT_EQ(block.slots[3].dirtyCount, 4);
  EXPECT_EQ(storage[7].w, 8.0f);
  // The end stays max(6 + ... , 1) = 8, so the count is 8 - 1 = 7; null is allowed because nothing
  // is copied.
  SetConstantRange(&block, 3, 1, 0, nullptr);  // empty: still dirty, start moves down
  EXPECT_EQ(block.slots[3].dirtyStart, 1);
  EXPECT_EQ(block.slots[3].dirtyCount, 7);
}

TEST(MapGeometry, PercentRollAndPolyline) {
  SMapPercentRoll roll;
  u32 hits = 0;
  for (u32 i = 0; i < 200; ++i) {
    EXPECT_FALSE(RandomPercent(&roll, 0));
    EXPECT_TRUE(RandomPercent(&roll, 100));
    hits += RandomPercent(&roll, 50) ? 1 : 0;
  }
  // Wide bounds around the expected 100 of 200; the fixed starting seed makes the count the same
  // on every run.
  EXPECT_GT(hits, 50u);
  EXPECT_LT(hits, 150u);
  // First roll from seed 1, worked by hand: two turns of the first step, one of the second.
  SMapPercentRoll first;
  u32 s = 1;
  for (u32 i = 0; i < 2; ++i) s = std::rotl((s - 123u) * 110351541u + 123456u, 16);
  s = std::rotl(s * 1103515245u + 12345u, 16);
  const bool expected = (s & 0x7FFFFFFFu) % 100u < 37u;
  // This call must come before the seed check, since it is what advances first.seed.
  EXPECT_EQ(RandomPercent(&first, 37), expected);
  EXPECT_EQ(first.seed, s);

  // Heights differ but do not count: sqrt(9 + 16) + 6 = 11.
  const SMapPolylinePoint line[] = {{0, 9, 0}, {3, -9, 4}, {3, 0, 10}};
  EXPECT_FLOAT_EQ(PolylineLength(line, 3), 11.0f);
  EXPECT_EQ(PolylineLength(line, 0), 0.0f);
  EXPECT_EQ(PolylineLength(line, 1), 0.0f);
}

TEST(MapGeometry, PointsAndRects) {
  plat::POINT p = MakePoint(3, 4);
  OffsetPoint(&p, -1, 2);
  EXPECT_EQ(p.x, 2);
  EXPECT_EQ(p.y, 6);
  const plat::RECT r{0, 0, 10, 5};
  EXPECT_TRUE(PtInMapRect(r, {0, 0}));
  // x = 10 equals the right edge, which is already outside.
  EXPECT_FALSE(PtInMapRect(r, {10, 2}));
  EXPECT_FALSE(PtInMapRect(r, {2, 5}));
  EXPECT_EQ(RectWidth(r), 10);
  EXPECT_EQ(RectHeight(r), 5);
}

}  // namespace
