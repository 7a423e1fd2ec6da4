// Triangle against triangle. Triangles have no thickness: penetration means
// that they cross, with its depth measured along the best of eleven axes.
#include <cfloat>
#include <cmath>

#include "engine/collision/pair_common.h"
#include "engine/collision/segment_kernels.h"
#include "engine/collision/vector_ops.h"

namespace orgl {

using namespace cvec;

namespace {

f32 PlaneDistance(const STriangle& t, const V4& p) { return Dot3(t.plane, p) + t.plane.w; }

// All three distances on one side, none on the plane.
bool OneSide(const f32 d[3]) { return d[1] * d[0] > 0.0f && d[2] * d[0] > 0.0f; }

// Where triangle t meets the other's plane (d: its vertices' distances to
// that plane), as [lo, hi] along line; lo > hi when it does not.
void PlaneCrossing(const STriangle& t, const f32 d[3], const V4& line, f32* lo, f32* hi) {
  *lo = FLT_MAX;
  *hi = -FLT_MAX;
  auto add = [&](const V4& p) {
    const f32 s = Dot3(p, line);
    *lo = std::fmin(*lo, s);
    *hi = std::fmax(*hi, s);
  };
  for (int k = 0; k < 3; ++k) {
    const int next = (k + 1) % 3;
    if (d[k] * d[next] < 0.0f) add(MulAdd(t.v[k], Sub(t.v[next], t.v[k]), d[k] / (d[k] - d[next])));
    else if (d[k] == 0.0f) add(t.v[k]);
  }
}

// The gap between the two triangles' projections on axis (> 0: apart).
f32 ProjectionGap(const STriangle& a, const STriangle& b, const V4& axis) {
  f32 loA = FLT_MAX, hiA = -FLT_MAX, loB = FLT_MAX, hiB = -FLT_MAX;
  for (int k = 0; k < 3; ++k) {
    const f32 sA = Dot3(a.v[k], axis), sB = Dot3(b.v[k], axis);
    loA = std::fmin(loA, sA);
    hiA = std::fmax(hiA, sA);
    loB = std::fmin(loB, sB);
    hiB = std::fmax(hiB, sB);
  }
  return std::fmax(loB - hiA, loA - hiB);
}

// Triangles in (nearly) one plane: apart when an edge's normal within the
// plane separates them.
bool CoplanarOverlap(const STriangle& a, const STriangle& b) {
  for (const STriangle* t : {&a, &b})
    for (int k = 0; k < 3; ++k) {
      const V4 across = Cross3(a.plane, Sub(t->v[(k + 1) % 3], t->v[k]));
      if (ProjectionGap(a, b, across) > 0.0f) return false;
    }
  return true;
}

// s(L) of the penetration test, with L turned to point from B towards A.
f32 AxisSeparation(const STriangle& a, const STriangle& b, const V4& cA, const V4& cB, V4* axis) {
  const V4 T = Sub(cA, cB);
  if (Dot3(*axis, T) < 0.0f) *axis = Neg(*axis);
  const V4 sA = TriangleSupport(a, Neg(*axis)), sB = TriangleSupport(b, *axis);
  return std::fabs(Dot3(*axis, T)) -
         (std::fabs(Dot3(*axis, Sub(sA, cA))) + std::fabs(Dot3(*axis, Sub(sB, cB))));
}

}  // namespace

// Each triangle meets the other's plane along a stretch of the line the
// two planes share; the triangles overlap exactly when the stretches do.
bool TestOverlapTriangleTriangle(const STriangle& a, const STriangle& b) {
  f32 dA[3], dB[3];
  for (int k = 0; k < 3; ++k) {
    dA[k] = PlaneDistance(b, a.v[k]);
    dB[k] = PlaneDistance(a, b.v[k]);
  }
  if (OneSide(dA) || OneSide(dB)) return false;
  const V4 line = Cross3(a.plane, b.plane);
  // Planes this close to parallel share no line worth the name.
  if (LengthSq3(line) <= kCollisionEpsilon * kCollisionEpsilon) return CoplanarOverlap(a, b);
  f32 loA, hiA, loB, hiB;
  PlaneCrossing(a, dA, line, &loA, &hiA);
  PlaneCrossing(b, dB, line, &loB, &hiB);
  return loA <= hiA && loB <= hiB && loA <= hiB && loB <= hiA;
}

bool ComputeSeparationTriangleTriangle(V4* onA, V4* onB, const STriangle& a, const STriangle& b) {
  if (TestOverlapTriangleTriangle(a, b)) return false;
  const V4 a0 = TriangleSupport(a, Sub(Centroid(b), Centroid(a)));
  const V4 b1 = TriangleClosestPoint(b, a0);
  const V4 a1 = TriangleClosestPoint(a, b1);
  const V4 b2 = TriangleClosestPoint(b, a1);
  *onA = AsPoint(a1);
  *onB = AsPoint(b2);
  return true;
}

bool ComputePenetrationTriangleTriangle(V4* onA, V4* onB, const STriangle& a, const STriangle& b, V4* normal) {
  const V4 cA = Centroid(a), cB = Centroid(b);
  V4 best = WithW(a.plane, 0.0f);
  f32 bestValue = AxisSeparation(a, b, cA, cB, &best);
  if (bestValue > 0.0f) return false;
  int bestIndex = 0;
  for (int index = 1; index < 11; ++index) {
    V4 axis;
    if (index == 1) {
      axis = WithW(b.plane, 0.0f);
    } else {
      const int i = (index - 2) / 3, j = (index - 2) % 3;
      axis = Cross3(Sub(a.v[(i + 1) % 3], a.v[i]), Sub(b.v[(j + 1) % 3], b.v[j]));
      if (WithinBound3(axis, kCollisionEpsilon)) continue;
      axis = Unit3(axis);
    }
    const f32 value = AxisSeparation(a, b, cA, cB, &axis);
    if (value > 0.0f) return false;
    if (value > bestValue) {
      best = axis;
      bestIndex = index;
      // An edge axis is kept at a discount, so that later axes beat it more
      // easily than they beat a face.
      bestValue = index >= 2 ? value * 1.1f : value;
    }
  }
  V4 pa, pb;
  if (bestIndex == 0) {
    pb = TriangleSupport(b, best);
    pa = TriangleProjectPoint(a, pb);
  } else if (bestIndex == 1) {
    pa = TriangleSupport(a, Neg(best));
    pb = TriangleProjectPoint(b, pa);
  } else {
    const int i = (bestIndex - 2) / 3, j = (bestIndex - 2) % 3;
    ClosestPointsSegmentSegment(&pa, &pb, SSegment{a.v[i], a.v[(i + 1) % 3]}, SSegment{b.v[j], b.v[(j + 1) % 3]});
  }
  *onA = AsPoint(pa);
  *onB = AsPoint(pb);
  if (normal) *normal = WithW(Dot3(best, Sub(cA, cB)) > 0.0f ? Neg(best) : best, 0.0f);
  return true;
}

u32 CollectContactsTriangleTriangle(CollisionContactSet* set, const STriangle& a, const STriangle& b) {
  return pairs::ContactFromPenetration(set, a, b, ComputePenetrationTriangleTriangle, pairs::TriangleKey,
                                       pairs::TriangleKey);
}

}  // namespace orgl
