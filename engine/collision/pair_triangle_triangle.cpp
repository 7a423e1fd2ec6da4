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

V4 Centroid(const STriangle& t) { return Scale(Add(Add(t.v[0], t.v[1]), t.v[2]), 1.0f / 3.0f); }

f32 PlaneDistance(const STriangle& t, const V4& p) { return Dot3(t.plane, p) + t.plane.w; }

// All three distances on one side, none on the plane.
bool OneSide(const f32 d[3]) { return d[1] * d[0] > 0.0f && d[2] * d[0] > 0.0f; }

// How many of A's edge tests q passes, in order, stopping at the first
// failure (3: inside A).
int ContainmentCount(const STriangle& a, const V4& q) {
  int count = 0;
  for (int k = 0; k < 3; ++k) {
    const V4 edge = Sub(a.v[(k + 1) % 3], a.v[k]);
    if (Dot3(Sub(q, a.v[k]), Cross3(a.plane, edge)) < 0.0f) break;
    ++count;
  }
  return count;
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

bool TestOverlapTriangleTriangle(const STriangle& a, const STriangle& b) {
  f32 dA[3], dB[3];
  for (int k = 0; k < 3; ++k) {
    dA[k] = PlaneDistance(b, a.v[k]);
    dB[k] = PlaneDistance(a, b.v[k]);
  }
  if (OneSide(dA) || OneSide(dB)) return false;
  V4 crossing[3];
  int count = 0;
  for (int k = 0; k < 3; ++k) {
    const int next = (k + 1) % 3;
    const f32 product = dB[k] * dB[next];
    if (product < 0.0f)
      crossing[count++] = MulAdd(b.v[k], Sub(b.v[next], b.v[k]), dB[k] / (dB[k] - dB[next]));
    else if (dB[k] == 0.0f)
      crossing[count++] = b.v[k];
  }
  if (count == 0) return false;
  const int c0 = ContainmentCount(a, crossing[0]);
  const int c1 = count > 1 ? ContainmentCount(a, crossing[1]) : 0;
  return c0 != c1 || c0 == 3;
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
