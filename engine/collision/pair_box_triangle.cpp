// Box against triangle: everything runs on an axis-aligned box and a
// triangle; oriented boxes take the triangle into their own frame first.
#include <cfloat>
#include <cmath>

#include "engine/collision/pair_common.h"
#include "engine/collision/ray_cast.h"
#include "engine/collision/segment_kernels.h"
#include "engine/collision/vector_ops.h"

namespace orgl {

using namespace cvec;

namespace {

// Axes: 0-2 the box axes, 3 + 3i + j box axis i × edge j, 12 the plane.
constexpr int kTriangleAxes = 13;

// Working record of the depth-recording test: for each axis minus the
// penetration depth along its positive and negative direction.
struct SBoxTriangleSatState {
  const SBoundingBox* box;
  const STriangle* triangle;
  // Entries are zero or negative while the shapes overlap, so the largest is the shallowest way
  // out; -FLT_MAX marks an axis that must not be chosen. The record is complete only when
  // BoxTriangleAxes returns true, since it stops at the first separating axis.
  f32 depth[kTriangleAxes][2];
  V4 edges[3];
};

// (box axis k) × e.
V4 BoxAxisCross(int k, const V4& e) {
  // The result is not unit length: it is e with component k dropped and turned a quarter, so
  // callers that compare depths must divide by its length.
  switch (k) {
    case 0: return {0.0f, -e.z, e.y, 0.0f};
    case 1: return {e.z, 0.0f, -e.x, 0.0f};
    default: return {-e.y, e.x, 0.0f, 0.0f};
  }
}

// The thirteen axes in the overlap order; with a record, the depths too.
bool BoxTriangleAxes(const SBoundingBox& box, const STriangle& tri, SBoxTriangleSatState* record) {
  // Vertices are taken relative to the box centre, so the box projects onto an axis as the
  // symmetric interval from -r to r.
  const V4 c = Scale(Add(box.max, box.min), 0.5f), h = Sub(box.max, c);
  const V4 v[3] = {Sub(tri.v[0], c), Sub(tri.v[1], c), Sub(tri.v[2], c)};
  const V4 edges[3] = {Sub(tri.v[1], tri.v[0]), Sub(tri.v[2], tri.v[1]), Sub(tri.v[0], tri.v[2])};
  if (record) {
    record->box = &box;
    record->triangle = &tri;
    for (int j = 0; j < 3; ++j) record->edges[j] = edges[j];
  }
  for (int j = 0; j < 3; ++j) {
    const V4& e = edges[j];
    for (int i = 0; i < 3; ++i) {
      const V4 axis = BoxAxisCross(i, e);
      f32 min = Dot3(axis, v[0]), max = min;
      for (int k = 1; k < 3; ++k) {
        const f32 p = Dot3(axis, v[k]);
        min = std::fmin(min, p);
        max = std::fmax(max, p);
      }
      const f32 r = std::fabs(axis.x) * h.x + std::fabs(axis.y) * h.y + std::fabs(axis.z) * h.z;
      // Strict comparisons let shapes that just touch count as overlapping: with r = 1, a triangle
      // starting at exactly 1 is not separated.
      if (min > r || max < -r) return false;
      if (record) {
        f32* depth = record->depth[3 + 3 * i + j];
        // An edge parallel to box axis i gives a cross product near zero and so a depth near zero,
        // which would win as the shallowest. The marker keeps it out and also spares it the later
        // division by length.
        const bool flat = r >= -kCollisionEpsilon && r <= kCollisionEpsilon;
        // With r = 1 and a triangle spanning 0.8 to 2, the entries are -0.2 and -3, so the
        // positive direction is the shallower.
        depth[0] = flat ? -FLT_MAX : min - r;
        depth[1] = flat ? -FLT_MAX : -r - max;
      }
    }
  }
  for (int k = 0; k < 3; ++k) {
    f32 min = Comp(v[0], k), max = min;
    for (int i = 1; i < 3; ++i) {
      min = std::fmin(min, Comp(v[i], k));
      max = std::fmax(max, Comp(v[i], k));
    }
    const f32 half = Comp(h, k);
    if (min > half || max < -half) return false;
    if (record) {
      record->depth[k][0] = min - half;
      record->depth[k][1] = -half - max;
    }
  }
  const V4 n = WithW(tri.plane, 0.0f);
  // The box's extreme corners along n and -n give its signed range about the plane. Equal signs
  // put the whole box on one side; a zero product is contact and passes.
  const f32 dPlus = Dot3(n, BoundingBoxSupport(box, n)) + tri.plane.w;
  const f32 dMinus = Dot3(n, BoundingBoxSupport(box, Neg(n))) + tri.plane.w;
  if (dPlus * dMinus > 0.0f) return false;
  if (record) {
    record->depth[12][0] = -std::fabs(dPlus);
    record->depth[12][1] = -std::fabs(dMinus);
  }
  return true;
}

// The triangle in the box's frame (vertex w 0, plane recomputed) and the
// box as {h, −h}.
void IntoBoxFrame(const SBoxShape& box, const STriangle& triangle, SBoundingBox* local, STriangle* localTriangle) {
  *local = {WithW(box.halfExtents, 0.0f), WithW(Neg(box.halfExtents), 0.0f)};
  for (int k = 0; k < 3; ++k) localTriangle->v[k] = BoxWorldToLocalPoint(box, triangle.v[k]);
  // Must follow the loop, because the plane comes from the vertices just written and
  // BoxTriangleAxes reads it for axis 12.
  UpdateTrianglePlane(localTriangle);
}

}  // namespace

bool TestOverlapBoundingBoxTriangle(const SBoundingBox& box, const STriangle& triangle) {
  return BoxTriangleAxes(box, triangle, nullptr);
}

bool TestOverlapTriangleBoundingBox(const STriangle& triangle, const SBoundingBox& box) {
  return BoxTriangleAxes(box, triangle, nullptr);
}

bool ComputeSeparationBoundingBoxTriangle(V4* onBox, V4* onTriangle, const SBoundingBox& box,
                                          const STriangle& triangle) {
  // On overlap the outputs are left untouched.
  if (BoxTriangleAxes(box, triangle, nullptr)) return false;
  const V4 c = Scale(Add(box.max, box.min), 0.5f);
  // Alternating projection from the box centre: each step takes the nearest point on one shape to
  // the last point on the other, so the distance cannot grow. It runs two rounds, with no
  // convergence test.
  V4 t = TriangleClosestPoint(triangle, c);
  V4 b = BoundingBoxClosestPoint(box, t);
  t = TriangleClosestPoint(triangle, b);
  b = BoundingBoxClosestPoint(box, t);
  *onBox = AsPoint(b);
  *onTriangle = AsPoint(t);
  return true;
}

bool ComputeSeparationTriangleBoundingBox(V4* onTriangle, V4* onBox, const STriangle& triangle,
                                          const SBoundingBox& box) {
  return ComputeSeparationBoundingBoxTriangle(onBox, onTriangle, box, triangle);
}

bool ComputePenetrationBoundingBoxTriangle(V4* onBox, V4* onTriangle, const SBoundingBox& box,
                                           const STriangle& tri, V4* normalOut) {
  SBoxTriangleSatState s;
  if (!BoxTriangleAxes(box, tri, &s)) return false;
  // Edge depths compare per unit length of their axis.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const V4& e = s.edges[j];
      // This is the length of BoxAxisCross(i, e). For e = (3, 4, 0) and i = 0 the axis is (0, 0,
      // 4) and the length 4, so a raw depth of -2 becomes -0.5.
      const f32 length = std::sqrt(LengthSq3(e) - Comp(e, i) * Comp(e, i));
      f32* depth = s.depth[3 + 3 * i + j];
      for (int side = 0; side < 2; ++side)
        if (depth[side] != -FLT_MAX) depth[side] /= length;
    }
  // The strict comparison below gives ties to the earlier entry: box axes before edge axes before
  // the plane, and the positive side before the negative.
  int axis = 0, side = 0;
  for (int k = 0; k < kTriangleAxes; ++k)
    for (int d = 0; d < 2; ++d)
      if (s.depth[k][d] > s.depth[axis][side]) {
        axis = k;
        side = d;
      }
  const f32 e = -s.depth[axis][side];
  const f32 sign = side == 0 ? 1.0f : -1.0f;
  V4 n;
  // The index is unpacked again here: axis 7 gives (7 - 3) / 3 = 1 and (7 - 3) % 3 = 1, box axis 1
  // with edge 1.
  if (axis < 3) n = Scale(UnitAxis(axis), sign);
  else if (axis < 12) n = Scale(BoxAxisCross((axis - 3) / 3, s.edges[(axis - 3) % 3]), sign);
  else n = Scale(WithW(tri.plane, 0.0f), sign);
  const V4 boxCentre = Scale(Add(box.max, box.min), 0.5f);
  const V4 centroid = Centroid(tri);
  // Edge and plane normals are turned to point from the box towards the triangle. Box axes keep
  // the sign of the side whose depth was chosen.
  if (axis >= 3 && Dot3(n, Sub(centroid, boxCentre)) < 0.0f) n = Neg(n);
  // A normal along one box axis is that axis (judged on the unit normal, so
  // that short edges are not taken for box axes).
  n = UnitOr(n, UnitAxis(1));
  // Changing axis also changes how the points are found: a triangle lying flat over a box face may
  // win on the plane, yet then takes the box-face branch below.
  for (int k = 0; k < 3; ++k) {
    const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
    if (std::fabs(Comp(n, k1)) <= kCollisionEpsilon && std::fabs(Comp(n, k2)) <= kCollisionEpsilon &&
        Comp(n, k) != 0.0f) {
      n = Scale(UnitAxis(k), Comp(n, k) > 0.0f ? 1.0f : -1.0f);
      axis = k;
      break;
    }
  }
  V4 pointBox, pointTriangle;
  if (axis < 3) {
    // The normal points towards the triangle, so the vertex farthest along -n is the one deepest
    // in the box.
    const u32 deepest = TriangleSupportIndex(tri, Neg(n));
    const V4& v = tri.v[deepest];
    V4 reference = v;
    if (BoundingBoxContainsPoint(box, v)) {
      pointTriangle = v;
    } else {
      const V4& next = tri.v[(deepest + 1) % 3];
      const V4& after = tri.v[(deepest + 2) % 3];
      // The vertex lies outside the box, so the edges are tried as rays, first the two leaving
      // that vertex and then the opposite one; the first hit wins.
      const SSegment rays[3] = {{v, next}, {v, after}, {next, after}};
      bool hit = false;
      for (const SSegment& r : rays) {
        const V4 direction = Sub(r.b, r.a);
        const f32 length = Length3(direction);
        // A zero-length edge has no direction and would divide by zero below.
        if (length == 0.0f) continue;
        SRaySlabHit slab;
        const SRay ray{r.a, Scale(WithW(direction, 0.0f), 1.0f / length)};
        if (BoundingBoxRayTest(&slab, box, ray)) {
          reference = MulAdd(ray.origin, ray.direction, slab.t);
          hit = true;
          break;
        }
      }
      pointTriangle = hit ? reference : BoundingBoxClosestPoint(box, v);
    }
    // The box point lies the depth away along n: for a box top at y = 1 and a vertex at 0.8, e is
    // 0.2 and the point lands on y = 1.
    pointBox = MulAdd(reference, n, e);
  } else if (axis == 12) {
    pointBox = BoundingBoxSupport(box, n);
    pointTriangle = TriangleProjectPoint(tri, pointBox);
  } else {
    SSegment boxEdge;
    // Builds the box edge lying farthest along n. A component near zero leaves that axis spanning
    // min to max; n = (0.6, 0.8, 0) gives the edge along z at max x and max y. Normals with two
    // such components were already turned into box axes, so at most one axis spans.
    for (int m = 0; m < 3; ++m) {
      const f32 c = Comp(n, m);
      if (std::fabs(c) > kCollisionEpsilon) {
        Comp(boxEdge.a, m) = Comp(boxEdge.b, m) = c > 0.0f ? Comp(box.max, m) : Comp(box.min, m);
      } else {
        Comp(boxEdge.a, m) = Comp(box.min, m);
        Comp(boxEdge.b, m) = Comp(box.max, m);
      }
    }
    boxEdge.a.w = boxEdge.b.w = 0.0f;
    const int j = (axis - 3) % 3;
    ClosestPointsSegmentSegment(&pointBox, &pointTriangle, boxEdge, SSegment{tri.v[j], tri.v[(j + 1) % 3]});
  }
  *onBox = AsPoint(pointBox);
  *onTriangle = AsPoint(pointTriangle);
  if (normalOut) {
    // Coinciding points give no direction, so the centres decide instead. Otherwise n must run
    // from the triangle's point to the box's, which for overlapping shapes is again from the box
    // towards the triangle.
    const bool flip = NearlyEqual3(*onBox, *onTriangle, kCollisionEpsilon)
                          ? Dot3(n, Sub(boxCentre, centroid)) > 0.0f
                          : Dot3(n, Sub(*onBox, *onTriangle)) < 0.0f;
    *normalOut = flip ? Neg(n) : n;
  }
  return true;
}

// ---- Oriented boxes ---------------------------------------------------------------------------

bool TestOverlapBoxTriangle(const SBoxShape& box, const STriangle& triangle) {
  SBoundingBox local;
  STriangle t;
  IntoBoxFrame(box, triangle, &local, &t);
  return BoxTriangleAxes(local, t, nullptr);
}

bool ComputeSeparationBoxTriangle(V4* onBox, V4* onTriangle, const SBoxShape& box, const STriangle& triangle) {
  SBoundingBox local;
  STriangle t;
  IntoBoxFrame(box, triangle, &local, &t);
  V4 b, p;
  // Results go to locals first, so the caller's outputs stay as they were when the shapes overlap.
  if (!ComputeSeparationBoundingBoxTriangle(&b, &p, local, t)) return false;
  *onBox = AsPoint(BoxLocalToWorldPoint(box, b));
  *onTriangle = AsPoint(BoxLocalToWorldPoint(box, p));
  return true;
}

bool ComputePenetrationBoxTriangle(V4* onBox, V4* onTriangle, const SBoxShape& box, const STriangle& triangle,
                                   V4* normal) {
  SBoundingBox local;
  STriangle t;
  IntoBoxFrame(box, triangle, &local, &t);
  V4 b, p, n;
  if (!ComputePenetrationBoundingBoxTriangle(&b, &p, local, t, normal ? &n : nullptr)) return false;
  *onBox = AsPoint(BoxLocalToWorldPoint(box, b));
  *onTriangle = AsPoint(BoxLocalToWorldPoint(box, p));
  // A direction is only rotated back, without the box's translation.
  if (normal) *normal = BoxLocalToWorldDir(box, n);
  return true;
}

u32 CollectContactsBoxTriangle(CollisionContactSet* set, const SBoxShape& box, const STriangle& triangle) {
  // The normal faces from box to triangle, so BoxKey receives it as it is and TriangleKey its
  // negation.
  return pairs::ContactFromPenetration(set, box, triangle, ComputePenetrationBoxTriangle, pairs::BoxKey,
                                       pairs::TriangleKey);
}

}  // namespace orgl
