/*
 * Finds closest and deepest points between segments, boxes, triangles, capsules and cylinders. A
 * capsule is handled as its inner segment: a segment kernel yields a point on the other shape, one
 * on the segment and whether they are apart, and a shared helper carries the segment point out by
 * the radius. An oriented box is treated as an aligned one in its own frame, so SegmentBoxSetUp
 * has to fill the state before ClosestPointsSegmentBox reads it. The segment kernels, the
 * separations, CapsuleCapsuleKernel and BoxCylinderKernel return true for apart, the penetrations
 * true for overlap.
 */
#include "engine/collision/segment_kernels.h"

#include <cfloat>
#include <cmath>

#include "engine/collision/pair_common.h"
#include "engine/collision/ray_cast.h"
#include "engine/collision/support.h"
#include "engine/collision/vector_ops.h"

namespace orgl {

using namespace cvec;

namespace {

// The deepest points of a segment overlapping a box, on the record of a test
// that found the overlap.
void SegmentBoundingBoxDeepest(SSegmentBoundingBoxTest* r, V4* boxPoint, V4* segmentPoint) {
  // Needs T, D and axes as TestSegmentBoundingBox left them, with no value above 0; the one
  // nearest 0 is the least overlap. For a box of ±1 and a segment from (0, 0.5, 0) to (0, 3, 0), y
  // gives 1.75 − (1 + 1.25) = −0.5 and the rest −1 or less, so the depth is 0.5, the segment point
  // (0, 0.5, 0) and the box point (0, 1, 0).
  const SBoundingBox& box = *r->box;
  const SSegment& s = *r->segment;
  const f32 halfLength = Length3(r->D);
  const V4 u = halfLength > 0.0f ? Scale(WithW(r->D, 0.0f), 1.0f / halfLength) : V4{0.0f, 0.0f, 0.0f, 0.0f};
  f32 values[6];
  for (int k = 0; k < 3; ++k) {
    values[k] = r->axes[k];
    // Cross axes were measured along box axis × D, so their values grow with the segment's length;
    // dividing by halfLength takes that out. A dropped axis gets −FLT_MAX and cannot beat a face
    // axis, so the faces alone settle a zero-length segment.
    const f32 c = std::fabs(Comp(u, k));
    // A cross axis of a segment (nearly) along box axis k has no length.
    values[3 + k] = halfLength > 0.0f && !(c >= 0.9f && c <= 1.1f) ? r->axes[3 + k] / halfLength : -FLT_MAX;
  }
  int best = 0;
  for (int k = 1; k < 6; ++k)
    if (values[k] > values[best]) best = k;
  const f32 depth = -values[best];
  r->depth = depth;
  if (best < 3) {
    // n points from the box's centre towards the segment's, so the end lowest along n is the
    // deepest one.
    const V4 n = Comp(r->T, best) > 0.0f ? UnitAxis(best) : Neg(UnitAxis(best));
    const V4& end = Dot3(s.b, n) < Dot3(s.a, n) ? s.b : s.a;
    const V4 p = BoundingBoxContainsPoint(box, end) ? end : BoundingBoxClosestPoint(box, end);
    *segmentPoint = AsPoint(p);
    *boxPoint = AsPoint(MulAdd(p, n, depth));
    return;
  }
  V4 n = Cross3(UnitAxis(best - 3), u);
  if (Dot3(n, r->T) < 0.0f) n = Neg(n);
  n = UnitOr(n, UnitAxis(best - 3));
  // n is square to the segment and T·n ≥ 0, so a shift by the whole diagonal takes the segment
  // clear of the box, which reaches at most half of it from its centre. The box point nearest the
  // shifted segment is then on the side n points to.
  const f32 diagonal = Length3(Sub(box.max, box.min));
  const SSegment moved{MulAdd(s.a, n, diagonal), MulAdd(s.b, n, diagonal)};
  V4 movedPoint;
  SegmentBoundingBoxApart(boxPoint, &movedPoint, box, moved);
  const f32 t = SegmentParameter(s, *boxPoint);
  *segmentPoint = AsPoint(LerpClamped(s, std::fmin(std::fmax(t, 0.0f), 1.0f)));
  *boxPoint = AsPoint(*boxPoint);
}

// The capsule-penetration scheme shared by boxes and triangles.
bool CapsulePenetrationFrom(V4* otherPoint, V4* capsulePoint, const V4& q, const V4& s, bool apart,
                            const V4& otherCentre, const SCapsuleShape& capsule, V4* normal) {
  const SSegment segment = GetCapsuleSegment(capsule);
  V4 d = Sub(q, s);
  // Coinciding points give no direction, so the line from the other shape's centre to the nearest
  // segment point stands in. Clearing apart also skips the containment test below.
  if (NearlyEqual3(q, s, kCollisionEpsilon)) {
    const V4 nearest = LerpClamped(segment, SegmentParameter(segment, otherCentre));
    d = Sub(nearest, otherCentre);
    apart = false;
  }
  // With the segment apart, n points to q. With the segment inside the other shape, q shows the
  // way out, so n points away from it and the capsule point lands deeper in.
  const V4 n = Scale(UnitOr(d, PerpendicularUnit(capsule.axis)), apart ? 1.0f : -1.0f);
  const V4 onCapsule = AsPoint(MulAdd(s, n, capsule.radius));
  if (apart && !CapsuleContainsPoint(capsule, q)) return false;
  *otherPoint = AsPoint(q);
  *capsulePoint = onCapsule;
  if (normal) {
    V4 result;
    if (NearlyEqual3(*otherPoint, onCapsule, kCollisionEpsilon)) {
      const V4 axisPoint = LerpClamped(segment, SegmentParameter(segment, onCapsule));
      result = UnitOr(Sub(axisPoint, onCapsule), Neg(n));
    } else {
      // The normal follows the way from the capsule point to the other point. With radius 1, s at
      // 0 and q at x = 0.5, n is +x, the capsule point x = 1 and the normal −x.
      result = Neg(n);
      if (Dot3(result, Sub(*otherPoint, onCapsule)) < 0.0f) result = n;
    }
    *normal = WithW(result, 0.0f);
  }
  return true;
}

// The capsule-separation scheme: the segment kernel's pair (q on the other
// shape, s on the segment) apart and q outside the capsule.
bool CapsuleSeparationFrom(V4* otherPoint, V4* capsulePoint, const V4& q, const V4& s, bool apart,
                           const SCapsuleShape& capsule) {
  if (!apart || CapsuleContainsPoint(capsule, q)) return false;
  *otherPoint = q;
  *capsulePoint = AsPoint(MulAdd(s, UnitOr(Sub(q, s), PerpendicularUnit(capsule.axis)), capsule.radius));
  return true;
}

}  // namespace

// ---- Segment against an axis-aligned box ---------------------------------------------------

bool TestSegmentBoundingBox(SSegmentBoundingBoxTest* r) {
  const SBoundingBox& box = *r->box;
  const SSegment& s = *r->segment;
  const V4 c = Scale(Add(box.max, box.min), 0.5f), e = Sub(box.max, c);
  const V4 m = Scale(Add(s.a, s.b), 0.5f);
  const V4 T = Sub(m, c), D = Sub(s.b, m);
  // T, D and the axes stay on the record because SegmentBoundingBoxDeepest reads them; all six
  // axes are written before the first can end the test. A value of exactly 0, a touch, counts as
  // overlap.
  r->T = T;
  r->D = D;
  const f32 adx = std::fabs(D.x), ady = std::fabs(D.y), adz = std::fabs(D.z);
  r->axes[0] = std::fabs(T.x) - (e.x + adx);
  r->axes[1] = std::fabs(T.y) - (e.y + ady);
  r->axes[2] = std::fabs(T.z) - (e.z + adz);
  r->axes[3] = std::fabs(T.y * D.z - D.y * T.z) - (e.z * ady + e.y * adz);
  r->axes[4] = std::fabs(D.x * T.z - T.x * D.z) - (e.z * adx + e.x * adz);
  r->axes[5] = std::fabs(D.y * T.x - T.y * D.x) - (e.y * adx + e.x * ady);
  for (f32 v : r->axes)
    if (v > 0.0f) return false;
  return true;
}

bool ClosestPointsSegmentBoundingBox(V4* boxPoint, V4* segmentPoint, const SBoundingBox& box, const SSegment& segment) {
  SSegmentBoundingBoxTest record{};
  record.box = &box;
  record.segment = &segment;
  record.depth = FLT_MAX;
  if (TestSegmentBoundingBox(&record)) {
    SegmentBoundingBoxDeepest(&record, boxPoint, segmentPoint);
    return false;
  }
  SegmentBoundingBoxApart(boxPoint, segmentPoint, box, segment);
  *boxPoint = AsPoint(*boxPoint);
  *segmentPoint = AsPoint(*segmentPoint);
  return true;
}

// The ends are copied instead of computed, so a clamped answer equals the end exactly. t is a
// distance while ab has full length, hence t / length. A zero-length segment answers a.
void SegmentBoundingBoxApart(V4* boxPoint, V4* segmentPoint, const SBoundingBox& box, const SSegment& segment) {
  const V4 ab = Sub(segment.b, segment.a);
  const f32 length = Length3(ab);
  const f32 t = length > 0.0f ? LineBoundingBoxClosestParameter(box, segment.a, Scale(ab, 1.0f / length), length) : 0.0f;
  if (t == 0.0f) *segmentPoint = segment.a;
  else if (t >= length) *segmentPoint = segment.b;
  else *segmentPoint = MulAdd(segment.a, ab, t / length);
  *boxPoint = BoundingBoxClosestPoint(box, *segmentPoint);
}

void SegmentBoxSetUp(SSegmentBoxState* state, const SBoxShape& box, const SSegment& segment) {
  state->local = {WithW(box.halfExtents, 0.0f), WithW(Neg(box.halfExtents), 0.0f)};
  InflateFlatBoundingBox(&state->local);
  state->segment = {BoxWorldToLocalPoint(box, segment.a), BoxWorldToLocalPoint(box, segment.b)};
  // The state keeps pointers, so box and segment must outlive it.
  state->box = &box;
  state->worldSegment = &segment;
}

// n must have unit length, and may be flipped in place to point from the cylinder to the box.
// Positive is a gap, negative an overlap: centres 5 apart along n with reaches of 1 and 2 give 5 −
// 3 = 2.
f32 BoxCylinderAxisSeparation(const SBoxShape& box, const SCapsuleShape& cylinder, V4* n) {
  const V4 between = Sub(box.centre, cylinder.centre);
  if (Dot3(*n, between) < 0.0f) *n = Neg(*n);
  const V4 sBox = BoxSupport(box, Neg(*n)), sCylinder = CylinderSupport(cylinder, *n);
  return std::fabs(Dot3(*n, between)) -
         (std::fabs(Dot3(*n, Sub(sBox, box.centre))) + std::fabs(Dot3(*n, Sub(sCylinder, cylinder.centre))));
}

// ---- Segment kernels --------------------------------------------------------------------------

bool ClosestPointsSegmentSegment(V4* onFirst, V4* onSecond, const SSegment& first, const SSegment& second) {
  const V4 direction = Sub(second.b, second.a);
  const f32 length = Length3(direction);
  if (length == 0.0f) {
    // The second segment is a point.
    *onSecond = AsPoint(second.a);
    *onFirst = AsPoint(SegmentClosestPoint(first, second.a));
    return !NearlyEqual3(*onFirst, *onSecond, kCollisionEpsilonSmall);
  }
  const V4 u = Scale(direction, 1.0f / length);
  V4 p;
  const f32 s = SegmentLineClosestPoint(&p, first.a, first.b, second.a, u);
  if (s == 0.0f) {
    *onSecond = second.a;
  } else if (s > length) {
    *onSecond = second.b;
    // p was nearest to a line point past the segment's end, so it has to be found again for
    // second.b.
    p = SegmentClosestPoint(first, second.b);
  } else {
    *onSecond = MulAdd(second.a, u, s);
  }
  *onFirst = AsPoint(p);
  *onSecond = AsPoint(*onSecond);
  return !NearlyEqual3(*onFirst, *onSecond, length * kCollisionEpsilonSmall);
}

bool ClosestPointsSegmentBox(const SSegmentBoxState& state, V4* boxPoint, V4* segmentPoint) {
  V4 b, s;
  const bool apart = ClosestPointsSegmentBoundingBox(&b, &s, state.local, state.segment);
  *boxPoint = AsPoint(BoxLocalToWorldPoint(*state.box, b));
  *segmentPoint = AsPoint(BoxLocalToWorldPoint(*state.box, s));
  return apart;
}

bool ClosestPointsSegmentTriangle(const STriangle& triangle, const SSegment& segment, V4* trianglePoint,
                                  V4* segmentPoint) {
  f32 best = FLT_MAX;
  // Candidates in turn: the three edges, then the segment's ends projected onto the face. An equal
  // distance does not replace an earlier pair.
  for (int k = 0; k < 3; ++k) {
    V4 onEdge, onSegment;
    ClosestPointsSegmentSegment(&onEdge, &onSegment, SSegment{triangle.v[k], triangle.v[(k + 1) % 3]}, segment);
    const f32 distance = LengthSq3(Sub(onEdge, onSegment));
    if (distance < best) {
      best = distance;
      *trianglePoint = onEdge;
      *segmentPoint = onSegment;
    }
  }
  const f32 da = Dot3(triangle.plane, segment.a) + triangle.plane.w;
  const f32 db = Dot3(triangle.plane, segment.b) + triangle.plane.w;
  for (const V4* end : {&segment.a, &segment.b}) {
    const V4 projection = TriangleProjectPoint(triangle, *end);
    if (!TriangleContainsPointInPrism(triangle, projection)) continue;
    const f32 distance = LengthSq3(Sub(projection, *end));
    if (distance < best) {
      best = distance;
      *trianglePoint = AsPoint(projection);
      *segmentPoint = AsPoint(*end);
    }
  }
  if (da * db > 0.0f) return true;
  const V4 ab = Sub(segment.b, segment.a);
  const f32 length = Length3(ab);
  if (length == 0.0f) return !(da == 0.0f && TriangleContainsPointInPrism(triangle, segment.a));
  V4 hit, normal;
  // The ends are not on the same side, so a ray from a that crosses the plane does so no later
  // than b and needs no length limit. The points written stay the nearest pair found above, not
  // the crossing.
  return !TriangleRayCast(&hit, &normal, triangle, SRay{segment.a, Scale(WithW(ab, 0.0f), 1.0f / length)}, nullptr);
}

// ---- Capsules ----------------------------------------------------------------------------------

bool CapsuleCapsuleKernel(V4* onA, V4* onB, const SCapsuleShape& a, const SCapsuleShape& b, V4* normal) {
  V4 pa, pb;
  ClosestPointsSegmentSegment(&pa, &pb, GetCapsuleSegment(a), GetCapsuleSegment(b));
  V4 d = Sub(pa, pb);
  const f32 distance = Length3(d);
  // Crossing inner segments give no direction; the common perpendicular of the axes takes its
  // place, or some perpendicular of one axis when they are parallel.
  if (WithinBound3(d, kCollisionEpsilonSmall)) {
    d = Cross3(a.axis, b.axis);
    if (WithinBound3(d, kCollisionEpsilonSmall)) d = PerpendicularUnit(a.axis);
  }
  // n points from b to a. With radii 1 and inner points at x = 1.5 and 0, the surface points are x
  // = 0.5 and 1, crossed over by the overlap of 0.5.
  const V4 n = UnitOr(d, PerpendicularUnit(a.axis));
  *onA = AsPoint(MulAdd(pa, n, -a.radius));
  *onB = AsPoint(MulAdd(pb, n, b.radius));
  if (distance > a.radius + b.radius) return true;
  if (normal) *normal = Neg(n);
  return false;
}

bool CapsuleBoxSeparation(V4* boxPoint, V4* capsulePoint, const SBoxShape& box, const SCapsuleShape& capsule) {
  const SSegment segment = GetCapsuleSegment(capsule);
  SSegmentBoxState state;
  SegmentBoxSetUp(&state, box, segment);
  V4 q, s;
  const bool apart = ClosestPointsSegmentBox(state, &q, &s);
  return CapsuleSeparationFrom(boxPoint, capsulePoint, q, s, apart, capsule);
}

bool CapsuleBoundingBoxSeparation(V4* boxPoint, V4* capsulePoint, const SBoundingBox& box,
                                  const SCapsuleShape& capsule) {
  V4 q, s;
  const bool apart = ClosestPointsSegmentBoundingBox(&q, &s, box, GetCapsuleSegment(capsule));
  return CapsuleSeparationFrom(boxPoint, capsulePoint, q, s, apart, capsule);
}

bool CapsuleTriangleSeparation(V4* trianglePoint, V4* capsulePoint, const STriangle& triangle,
                               const SCapsuleShape& capsule) {
  V4 q, s;
  const bool apart = ClosestPointsSegmentTriangle(triangle, GetCapsuleSegment(capsule), &q, &s);
  return CapsuleSeparationFrom(trianglePoint, capsulePoint, q, s, apart, capsule);
}

bool CapsuleBoxPenetration(V4* boxPoint, V4* capsulePoint, const SBoxShape& box, const SCapsuleShape& capsule,
                           V4* normal) {
  const SSegment segment = GetCapsuleSegment(capsule);
  SSegmentBoxState state;
  SegmentBoxSetUp(&state, box, segment);
  V4 q, s;
  // Here apart speaks of the inner segment alone; the capsule may still overlap through its
  // radius, which CapsulePenetrationFrom decides.
  const bool apart = ClosestPointsSegmentBox(state, &q, &s);
  return CapsulePenetrationFrom(boxPoint, capsulePoint, q, s, apart, box.centre, capsule, normal);
}

bool CapsuleTrianglePenetration(V4* trianglePoint, V4* capsulePoint, const STriangle& triangle,
                                const SCapsuleShape& capsule, V4* normal) {
  V4 q, s;
  const bool apart = ClosestPointsSegmentTriangle(triangle, GetCapsuleSegment(capsule), &q, &s);
  const V4 centroid = Scale(Add(Add(triangle.v[0], triangle.v[1]), triangle.v[2]), 1.0f / 3.0f);
  return CapsulePenetrationFrom(trianglePoint, capsulePoint, q, s, apart, centroid, capsule, normal);
}

// ---- Box against cylinder ------------------------------------------------------------------------

bool BoxCylinderKernel(V4* boxPoint, V4* cylinderPoint, const SBoxShape& box, const SCapsuleShape& cylinder,
                       V4* normal) {
  const SSegment segment = GetCapsuleSegment(cylinder);
  SSegmentBoxState state;
  SegmentBoxSetUp(&state, box, segment);
  V4 q, s;
  const bool segmentApart = ClosestPointsSegmentBox(state, &q, &s);
  const V4 between = Sub(box.centre, cylinder.centre);
  V4 first = NearlyEqual3(q, s, kCollisionEpsilon) ? UnitOr(between, WithW(box.axis[0], 0.0f))
                                            : Scale(UnitOr(Sub(q, s), WithW(box.axis[0], 0.0f)), segmentApart ? 1.0f : -1.0f);
  V4 axes[5] = {first, WithW(cylinder.axis, 0.0f), WithW(box.axis[0], 0.0f), WithW(box.axis[1], 0.0f),
                WithW(box.axis[2], 0.0f)};
  f32 smallestGap = FLT_MAX, leastOverlap = -FLT_MAX;
  V4 gapAxis{}, overlapAxis = axes[0];
  // Gaps keep the smallest, overlaps the one nearest 0; a single gap proves the shapes apart
  // whatever the other axes say.
  for (V4& axis : axes) {
    const f32 separation = BoxCylinderAxisSeparation(box, cylinder, &axis);
    if (separation > 0.0f) {
      if (separation < smallestGap) {
        smallestGap = separation;
        gapAxis = axis;
      }
    } else if (separation > leastOverlap) {
      leastOverlap = separation;
      overlapAxis = axis;
    }
  }
  // Five axes do not settle every pair: a box edge or corner can pass the
  // cylinder's rim or side with none of them separating the two. The
  // portal solver settles those.
  bool apart = smallestGap < FLT_MAX;
  V4 p;
  if (apart) {
    V4 n = gapAxis;
    if (Dot3(n, between) < 0.0f) n = Neg(n);
    p = CylinderSupport(cylinder, n);
  } else if (!pairs::PortalOverlap(CBoxSupport(box), CCylinderSupport(cylinder))) {
    apart = true;
    p = CylinderClosestPoint(cylinder, box.centre);
  }
  if (apart) {
    V4 b = BoxClosestPoint(box, p);
    // No squared distance equals −1, so the first pass cannot stop the loop. Going back and forth
    // between nearest points of two convex shapes does not lengthen the distance, so the loop ends
    // when it repeats or at the limit.
    f32 previous = -1.0f;
    for (int i = 0; i < kBoxCylinderRefinements; ++i) {
      p = CylinderClosestPoint(cylinder, b);
      b = BoxClosestPoint(box, p);
      const f32 distance = LengthSq3(Sub(b, p));
      if (distance == previous) break;
      previous = distance;
    }
    *boxPoint = AsPoint(b);
    *cylinderPoint = AsPoint(p);
    return true;
  }
  const V4& a = overlapAxis;
  const f32 e = leastOverlap;
  SCapsuleShape moved = cylinder;
  // e ≤ 0 and a points to the box, so this backs the cylinder away by three overlaps: with e =
  // −0.5 it moves 1.5 and stands 1 clear along a. The nearest points then choose the place of
  // contact, and the cylinder point is set 0.5 from the box point.
  moved.centre = MulAdd(cylinder.centre, a, 3.0f * e);
  V4 b = BoxClosestPoint(box, moved.centre);
  p = CylinderClosestPoint(moved, b);
  b = BoxClosestPoint(box, p);
  *boxPoint = AsPoint(b);
  *cylinderPoint = AsPoint(MulAdd(b, a, -e));
  if (normal) {
    const bool agree = NearlyEqual3(*boxPoint, *cylinderPoint, kCollisionEpsilon);
    // Both cases turn the normal from the box to the cylinder. boxPoint − cylinderPoint is a·e,
    // which vanishes on a touch, so the centres decide there.
    const bool flip = agree ? Dot3(a, Sub(cylinder.centre, box.centre)) < 0.0f
                            : Dot3(a, Sub(*boxPoint, *cylinderPoint)) < 0.0f;
    *normal = WithW(flip ? Neg(a) : a, 0.0f);
  }
  return false;
}

}  // namespace orgl
