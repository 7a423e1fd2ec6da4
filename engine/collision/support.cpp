/*
 * Works out, from its arguments alone and with no shared state, which point of a shape lies
 * nearest to p, which lies farthest along d, and which face, edge or point carries that farthest
 * spot. An oriented box is handled in its own frame by the bounding-box code, a capsule as its
 * core segment plus a radius, and a cylinder by splitting the input into a part along the axis and
 * a radial part. The capsule and cylinder feature functions try SideEdgeFeature first and fall
 * back to a single point. Shape axes, ray directions and plane normals must arrive with unit
 * length, as they are not normalised here.
 */
#include "engine/collision/support.h"

#include <cmath>

#include "engine/collision/vector_ops.h"

namespace orgl {

using namespace cvec;

namespace {

bool AllBelow(const V4& v, f32 limit) {
  return std::fabs(v.x) < limit && std::fabs(v.y) < limit && std::fabs(v.z) < limit;
}

// t is any signed measure along the axis. Zero selects the −axis cap, which settles the tie for
// directions perpendicular to a cylinder.
V4 CapCentre(const SCapsuleShape& c, f32 t) { return MulAdd(c.centre, c.axis, t > 0.0f ? c.halfLength : -c.halfLength); }

}  // namespace

// ---- Closest points -------------------------------------------------------------

V4 BoundingBoxClosestPoint(const SBoundingBox& bounds, const V4& p) {
  V4 r = p;
  bool inside = true;
  for (int k = 0; k < 3; ++k) {
    if (Comp(p, k) < Comp(bounds.min, k)) {
      Comp(r, k) = Comp(bounds.min, k);
      inside = false;
    } else if (Comp(p, k) > Comp(bounds.max, k)) {
      Comp(r, k) = Comp(bounds.max, k);
      inside = false;
    }
  }
  // Clamping left r equal to p, so p must be pushed out to a face. For each axis, keep the nearer
  // face and its distance.
  if (inside) {
    f32 face[3], distance[3];
    for (int k = 0; k < 3; ++k) {
      const f32 toMin = Comp(p, k) - Comp(bounds.min, k), toMax = Comp(bounds.max, k) - Comp(p, k);
      face[k] = toMin >= toMax ? Comp(bounds.max, k) : Comp(bounds.min, k);
      distance[k] = toMin >= toMax ? toMax : toMin;
    }
    // Only one coordinate moves. With max 1 and min −1, (0.5, 0.5, 0) has distances 0.5, 0.5 and
    // 1, so x wins the tie and the result is (1, 0.5, 0).
    int axis = distance[0] > distance[1] ? 1 : 0;
    if (distance[2] <= distance[axis]) axis = 2;
    Comp(r, axis) = face[axis];
  }
  r.w = 0.0f;
  return r;
}

V4 BoxClosestPoint(const SBoxShape& box, const V4& p) {
  SBoundingBox local{WithW(box.halfExtents, 0.0f), WithW(Neg(box.halfExtents), 0.0f)};
  // A zero half extent makes max equal min (−0 compares equal to 0). Lowering min keeps the two
  // faces of a flat box distinct.
  for (int k = 0; k < 3; ++k)
    if (Comp(local.max, k) == Comp(local.min, k)) Comp(local.min, k) -= kCollisionEpsilon;
  return BoxLocalToWorldPoint(box, BoundingBoxClosestPoint(local, BoxWorldToLocalPoint(box, p)));
}

V4 CapsuleClosestPoint(const SCapsuleShape& capsule, const V4& p) {
  const SSegment segment = GetCapsuleSegment(capsule);
  const V4 q = LerpClamped(segment, SegmentParameter(segment, p));
  V4 v = Sub(p, q);
  // p on the core segment gives no direction and would divide by a length near zero, so any
  // perpendicular serves.
  if (AllBelow(v, kCollisionEpsilonSmall)) v = PerpendicularUnit(capsule.axis);
  // Rescaling the offset to the radius works from both sides: with r 1, an offset of 0.2 is
  // multiplied by 5, one of 3 by 1/3.
  return MulAdd(q, v, capsule.radius / Length3(v));
}

V4 CylinderClosestPoint(const SCapsuleShape& cylinder, const V4& p) {
  const V4 v = Sub(p, cylinder.centre);
  const f32 t = Dot3(cylinder.axis, v);
  V4 radial = MulAdd(v, cylinder.axis, -t);
  const f32 depth = cylinder.halfLength - std::fabs(t);  // inside the caps' slab when positive
  const f32 r = cylinder.radius;
  if (std::fabs(radial.x) <= kCollisionEpsilon && std::fabs(radial.y) <= kCollisionEpsilon &&
      std::fabs(radial.z) <= kCollisionEpsilon) {
    // On the axis every side point is r away, so the cap wins when it is closer than that. With h
    // 2 and r 1, height 1.5 has depth 0.5 and goes to the cap; height 0 has depth 2 and goes to
    // the side.
    if (depth <= 0.0f || depth < r) return CapCentre(cylinder, t);
    return MulAdd(MulAdd(cylinder.centre, cylinder.axis, t), PerpendicularUnit(cylinder.axis), r);
  }
  const f32 lengthSq = LengthSq3(radial);
  if (depth <= 0.0f) {
    // Beyond a cap, the radial part is kept when it falls within the disc and shortened to the rim
    // when it does not.
    if (lengthSq > r * r) radial = Scale(radial, r / std::sqrt(lengthSq));
    return Add(CapCentre(cylinder, t), radial);
  }
  // The on-axis case has returned already, so lengthSq is not zero here.
  const V4 side = MulAdd(MulAdd(cylinder.centre, cylinder.axis, t), radial, r / std::sqrt(lengthSq));
  // Inside, compare the distance to the cap with that to the side; squares avoid a root, and a tie
  // goes to the side.
  if (lengthSq < r * r && depth * depth < LengthSq3(Sub(side, p))) return Add(CapCentre(cylinder, t), radial);
  return side;
}

V4 SphereClosestPoint(const SSphereShape& sphere, const V4& p) {
  V4 d = WithW(Sub(p, sphere.centre), 0.0f);
  if (std::fabs(d.x) <= kCollisionEpsilonSmall && std::fabs(d.y) <= kCollisionEpsilonSmall &&
      std::fabs(d.z) <= kCollisionEpsilonSmall)
    d = {1.0f, 0.0f, 0.0f, 0.0f};
  else
    d = Unit3(d);
  // d has w 0 on both paths, so the result keeps the centre's w.
  return MulAdd(sphere.centre, d, sphere.radius);
}

V4 TriangleClosestPoint(const STriangle& triangle, const V4& p) {
  const V4 &a = triangle.v[0], &b = triangle.v[1], &c = triangle.v[2];
  const V4 ab = Sub(b, a), ac = Sub(c, a);
  const V4 ap = Sub(p, a), bp = Sub(p, b), cp = Sub(p, c);
  const f32 d1 = Dot3(ab, ap), d2 = Dot3(ac, ap);
  // The vertex regions are tested before the edges. Here p lies behind a along both edges, so a is
  // nearest.
  if (d1 <= 0.0f && d2 <= 0.0f) return a;
  const f32 d3 = Dot3(ab, bp), d4 = Dot3(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) return b;
  const f32 d5 = Dot3(ab, cp), d6 = Dot3(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) return c;
  // Edge bc: d4 − d3 and d5 − d6 measure p along the edge from b and from c. For a (0,0), b (4,0),
  // c (0,4) and p (3,3) both are 16, so the weight is 0.5 and the result (2,2).
  if (d3 * d6 - d5 * d4 <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f)
    return MulAdd(b, Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
  if (d5 * d2 - d1 * d6 <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return MulAdd(a, ac, d2 / (d2 - d6));
  if (d1 * d4 - d3 * d2 <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return MulAdd(a, ab, d1 / (d1 - d3));
  // No vertex or edge claimed p, so its projection falls within the face. This is the one branch
  // that reads triangle.plane, which must match the vertices.
  return TriangleProjectPoint(triangle, p);
}

V4 SegmentClosestPoint(const SSegment& segment, const V4& p) {
  return LerpClamped(segment, SegmentParameter(segment, p));
}

V4 RayClosestPoint(const SRay& ray, const V4& p) {
  // t is a distance only because the direction has unit length; there is no division by its
  // squared length.
  const f32 t = Dot3(ray.direction, Sub(p, ray.origin));
  return t > 0.0f ? MulAdd(ray.origin, ray.direction, t) : ray.origin;
}

V4 TriangleProjectPoint(const STriangle& triangle, const V4& p) {
  const f32 distance = Dot3(triangle.plane, p) + triangle.plane.w;
  // MulAdd also mixes plane.w into the fourth component, hence the reset to 0.
  return WithW(MulAdd(p, triangle.plane, -distance), 0.0f);
}

// ---- Support points ---------------------------------------------------------------

V4 BoundingBoxSupport(const SBoundingBox& bounds, const V4& d) {
  return {d.x <= 0.0f ? bounds.min.x : bounds.max.x, d.y <= 0.0f ? bounds.min.y : bounds.max.y,
          d.z <= 0.0f ? bounds.min.z : bounds.max.z, 0.0f};
}

V4 BoxSupport(const SBoxShape& box, const V4& d) {
  V4 r = box.centre;
  for (int k = 0; k < 3; ++k) {
    const f32 h = Comp(box.halfExtents, k);
    r = MulAdd(r, box.axis[k], Dot3(box.axis[k], d) > 0.0f ? h : -h);
  }
  return r;
}

V4 CapsuleSupport(const SCapsuleShape& capsule, const V4& d) {
  const SSegment s = GetCapsuleSegment(capsule);
  // Strictly greater, so a perpendicular d, or a segment of no length, takes end a.
  const V4& end = Dot3(d, Sub(s.b, s.a)) > 0.0f ? s.b : s.a;
  return MulAdd(end, d, capsule.radius);
}

V4 CylinderSupport(const SCapsuleShape& cylinder, const V4& d) {
  const f32 t = Dot3(cylinder.axis, d);
  const f32 at = std::fabs(t);
  // With a unit d, |axis·d| near 1 means d runs along the axis. The whole cap is then equally far,
  // and its centre stands for it.
  if (at - kCollisionEpsilonSmall <= 1.0f && at + kCollisionEpsilonSmall >= 1.0f) return CapCentre(cylinder, t);
  const V4 radial = WithW(MulAdd(d, cylinder.axis, -t), 0.0f);
  // Reached with no radial part when d is not of unit length, such as a zero vector; Unit3 would
  // divide by zero.
  if (radial.x == 0.0f && radial.y == 0.0f && radial.z == 0.0f) return CapCentre(cylinder, t);
  return MulAdd(CapCentre(cylinder, t), Unit3(radial), cylinder.radius);
}

V4 SphereSupport(const SSphereShape& sphere, const V4& d) { return MulAdd(sphere.centre, d, sphere.radius); }

V4 TriangleSupport(const STriangle& triangle, const V4& d) { return triangle.v[TriangleSupportIndex(triangle, d)]; }

u32 TriangleSupportIndex(const STriangle& triangle, const V4& d) {
  u32 best = 0;
  f32 bestDot = Dot3(triangle.v[0], d);
  const f32 dot1 = Dot3(triangle.v[1], d);
  if (dot1 > bestDot) {
    best = 1;
    bestDot = dot1;
  }
  return Dot3(triangle.v[2], d) >= bestDot ? 2 : best;
}

// ---- Support features ----------------------------------------------------------------

void BoxSupportFace(const SBoxShape& box, const V4& d, SSupportFeature* feature) {
  u32 axis = 0;
  f32 sign = 1.0f, score = 0.0f;
  for (u32 k = 0; k < 3; ++k) {
    const f32 c = Dot3(box.axis[k], d);
    const f32 candidate = c > 0.0f ? c : -c;
    // The k == 0 test matters when d is perpendicular to all three axes: it still sets the sign to
    // −1 from c, as no candidate exceeds the initial score of 0.
    if (k == 0 || candidate > score) {
      axis = k;
      sign = c > 0.0f ? 1.0f : -1.0f;
      score = candidate;
    }
  }
  BoxFaceCorners(box, axis, sign, feature->points);
  feature->count = 4;
}

void BoxFaceCorners(const SBoxShape& box, u32 k, f32 sign, V4 corners[4]) {
  // The other two axes in cyclic order: k = 2 gives a = 0, b = 1. Neighbouring corners differ in
  // one sign, so they share an edge.
  const u32 a = (k + 1) % 3, b = (k + 2) % 3;
  const V4 face = MulAdd(box.centre, box.axis[k], sign * Comp(box.halfExtents, k));
  const V4 ea = Scale(box.axis[a], Comp(box.halfExtents, a));
  const V4 eb = Scale(box.axis[b], Comp(box.halfExtents, b));
  corners[0] = Add(Add(face, ea), eb);
  corners[1] = Sub(Add(face, ea), eb);
  corners[2] = Sub(Sub(face, ea), eb);
  corners[3] = Add(Sub(face, ea), eb);
}

i32 CapsuleSupportFeature(const SCapsuleShape& capsule, const V4& d, SSupportFeature* feature) {
  f32 axisDotD;
  if (SideEdgeFeature(capsule, d, feature, &axisDotD)) return 1;
  const SSegment s = GetCapsuleSegment(capsule);
  // SideEdgeFeature has stored axisDotD even though it returned false.
  feature->points[0] = MulAdd(axisDotD > 0.0f ? s.b : s.a, d, capsule.radius);
  feature->count = 1;
  return axisDotD > 0.0f ? 1 : -1;
}

void CylinderSupportFeature(const SCapsuleShape& cylinder, const V4& d, SSupportFeature* feature) {
  f32 axisDotD;
  if (SideEdgeFeature(cylinder, d, feature, &axisDotD)) return;
  feature->points[0] = CylinderSupport(cylinder, d);
  feature->count = 1;
}

void SphereSupportFeature(const SSphereShape& sphere, const V4& d, SSupportFeature* feature) {
  feature->points[0] = SphereSupport(sphere, d);
  feature->count = 1;
}

bool SideEdgeFeature(const SCapsuleShape& capsule, const V4& d, SSupportFeature* feature, f32* axisDotD) {
  const f32 ad = Dot3(capsule.axis, d);
  *axisDotD = ad;
  // For a unit axis this is d without its part along the axis, so it points from the axis to the
  // side facing d.
  const V4 w = Cross3(Cross3(capsule.axis, d), capsule.axis);
  const f32 length = Length3(w);
  // d parallel to the axis faces no side. On a false result the feature is untouched and the
  // caller fills it.
  if (length <= kCollisionEpsilonSmall) return false;
  // |a·d| ≥ r·sin 2° / (2h), kept as a product so that h = 0 does not divide.
  if (std::fabs(ad) * (2.0f * capsule.halfLength) >= capsule.radius * kSideEdgeSine) return false;
  const V4 rim = MulAdd(capsule.centre, w, capsule.radius / length);
  // The −axis end comes first. With halfLength 0 both points coincide, yet the count stays 2.
  feature->points[0] = MulAdd(rim, capsule.axis, -capsule.halfLength);
  feature->points[1] = MulAdd(rim, capsule.axis, capsule.halfLength);
  feature->count = 2;
  return true;
}

}  // namespace orgl
