/*
 * Derives six outward planes from a view-projection matrix and uses them to cull boxes and
 * triangles and to find the frustum's corners and bounds. BuildFrustumPlanes has to run first, as
 * the box test relies on its cached signs. Both culling tests stop at the first plane that
 * rejects.
 */
#include "engine/collision/frustum.h"

#include "engine/collision/plane_tests.h"
#include "engine/collision/vector_ops.h"

namespace orgl {

using namespace cvec;

namespace {

// Rejecting planes first: the sides, then far, top and bottom, then near.
constexpr int kTestOrder[6] = {0, 1, 4, 2, 3, 5};

V4 Column(const S_FLOAT_MATRIX44& m, int j) { return {m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]}; }

}  // namespace

void BuildFrustumPlanes(SFrustum* frustum, const S_FLOAT_MATRIX44& m, bool depthOrder, u32 depthFlags) {
  // Points are row vectors, so the dot product with column j gives clip coordinate j. X ≤ W
  // becomes p·(c0 − c3) ≤ 0, a plane whose positive side is outside.
  const V4 c0 = Column(m, 0), c1 = Column(m, 1), c2 = Column(m, 2), c3 = Column(m, 3);
  const V4 depthFar = Sub(c2, c3);
  const V4 depthNear = (depthFlags & 2) ? Neg(c2) : Neg(Add(c3, c2));
  V4* p = frustum->planes;
  p[0] = Neg(Add(c3, c0));
  p[1] = Sub(c0, c3);
  p[2] = Neg(Add(c3, c1));
  p[3] = Sub(c1, c3);
  p[4] = depthOrder ? depthFar : depthNear;
  p[5] = depthOrder ? depthNear : depthFar;
  for (int i = 0; i < 6; ++i) {
    // The distance is scaled along with the normal: (2, 0, 0, −1) becomes (1, 0, 0, −0.5).
    p[i] = Scale(p[i], 1.0f / Length3(p[i]));
    frustum->signs[i][0] = p[i].x < 0.0f;
    frustum->signs[i][1] = p[i].y < 0.0f;
    frustum->signs[i][2] = p[i].z < 0.0f;
    frustum->signs[i][3] = 0;
  }
}

bool FrustumContainsBoundingBox(const SBoundingBox& bounds, const SFrustum& frustum) {
  // A sign of 1 selects max, 0 selects min. For the plane x = 1 and a box from x = 1 to 2, min
  // gives 1 − 1 = 0, so the box is rejected.
  const V4* corner[2] = {&bounds.min, &bounds.max};
  for (int i : kTestOrder) {
    const V4& plane = frustum.planes[i];
    const u8* sign = frustum.signs[i];
    // The corner farthest inside the plane.
    const f32 x = corner[sign[0]]->x, y = corner[sign[1]]->y, z = corner[sign[2]]->z;
    if (plane.x * x + plane.y * y + plane.z * z + plane.w >= 0.0f) return false;
  }
  return true;
}

bool FrustumContainsTriangle(const STriangle& triangle, const SFrustum& frustum) {
  for (int i : kTestOrder)
    if (!TriangleOverlapPlane(triangle, frustum.planes[i])) return false;
  return true;
}

void FrustumCorners(const SFrustum& frustum, V4 corners[8]) {
  // Each triple takes one depth, one X and one Y plane.
  static constexpr int kTriples[8][3] = {{4, 0, 3}, {4, 1, 3}, {5, 1, 3}, {5, 0, 3},
                                         {4, 0, 2}, {4, 1, 2}, {5, 1, 2}, {5, 0, 2}};
  for (int k = 0; k < 8; ++k) {
    const V4& a = frustum.planes[kTriples[k][0]];
    const V4& b = frustum.planes[kTriples[k][1]];
    const V4& c = frustum.planes[kTriples[k][2]];
    // p·N = −d with the normals as N's columns: p = (−d)·N⁻¹.
    const S_FLOAT_MATRIX44 n{{{a.x, b.x, c.x, 0.0f}, {a.y, b.y, c.y, 0.0f}, {a.z, b.z, c.z, 0.0f},
                              {0.0f, 0.0f, 0.0f, 1.0f}}};
    S_FLOAT_MATRIX44 inverse;
    MatrixInverse(&inverse, nullptr, &n);
    const V4 rhs{-a.w, -b.w, -c.w, 1.0f};
    Vec4Transform(&corners[k], &inverse, &rhs);
  }
}

void FrustumGetBounds(const SFrustum& frustum, SBoundingBox* bounds, V4* corners) {
  V4 points[8];
  FrustumCorners(frustum, points);
  // Starting from a real corner keeps the origin out of the bounds.
  bounds->max = bounds->min = WithW(points[0], 0.0f);
  for (int i = 1; i < 8; ++i) ExtendBoundingBox(bounds, points[i]);
  InflateFlatBoundingBox(bounds);
  if (corners)
    for (int i = 0; i < 8; ++i) corners[i] = points[i];
}

}  // namespace orgl
