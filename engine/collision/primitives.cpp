/*
 * Builds, moves, bounds and tests the plain shapes in place, with no state beyond the records
 * passed in. A triangle's plane is derived from its vertices and read by the containment tests and
 * TriangleGetRotation, so functions here that move vertices also bring the plane up to date.
 * Rotations pass through matrices whose rows are the shape's axes. Directions are renormalised
 * after a transform, and lengths take the scale separately. Box and cylinder bounds come from
 * support points, while box containment works in the box's own coordinates.
 */
#include "engine/collision/primitives.h"

#include <cfloat>
#include <cmath>

#include "engine/collision/support.h"
#include "engine/collision/vector_ops.h"

namespace orgl {

using namespace cvec;

namespace {

// Length of M's first column: the one scale factor applied to lengths.
f32 FirstColumnLength(const S_FLOAT_MATRIX44& m) {
  // For a rotation with uniform scale s this is s. For a diagonal (2, 3, 4) it is 2, and lengths
  // along y and z are doubled as well.
  return std::sqrt(m.m[0][0] * m.m[0][0] + m.m[1][0] * m.m[1][0] + m.m[2][0] * m.m[2][0]);
}

// Needs a nonzero q, as the length is a divisor.
S_FLOAT_QUATERNION NormalizedQuat(const S_FLOAT_QUATERNION& q) {
  const f32 inv = 1.0f / std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return Scale(q, inv);
}

// The three rows must be perpendicular unit vectors, since only a pure rotation has a quaternion.
// The final normalisation removes rounding drift.
S_FLOAT_QUATERNION QuatOfRows(const V4& r0, const V4& r1, const V4& r2) {
  const S_FLOAT_MATRIX44 m{{{r0.x, r0.y, r0.z, 0.0f}, {r1.x, r1.y, r1.z, 0.0f}, {r2.x, r2.y, r2.z, 0.0f},
                            {0.0f, 0.0f, 0.0f, 1.0f}}};
  S_FLOAT_QUATERNION q;
  MatrixToQuaternion(&q, &m);
  return NormalizedQuat(q);
}

void SetAxesFromQuat(SBoxShape* box, const S_FLOAT_QUATERNION& q) {
  S_FLOAT_MATRIX44 m;
  QuatToMatrix(&m, &q);
  for (int k = 0; k < 3; ++k) box->axis[k] = {m.m[k][0], m.m[k][1], m.m[k][2], 0.0f};
}

// Bounds from the support points along ±x, ±y, ±z.
template <typename Shape, typename Support>
void BoundsFromSupport(SBoundingBox* out, const Shape& shape, Support support) {
  // The support point along +e has the shape's largest component k and the one along −e its
  // smallest. The other components of those points say nothing about the bounds and are dropped.
  for (int k = 0; k < 3; ++k) {
    const V4 e = UnitAxis(k);
    Comp(out->max, k) = Comp(support(shape, e), k);
    Comp(out->min, k) = Comp(support(shape, Neg(e)), k);
  }
  out->max.w = 0.0f;
  out->min.w = 0.0f;
}

}  // namespace

// ---- Initialisation -------------------------------------------------------

void BoxInitAxes(SBoxShape* box, const V4& centre, const V4& axis0, const V4& axis1, const V4& axis2,
                 const V4& halfExtents) {
  box->centre = WithW(centre, 0.0f);
  box->axis[0] = WithW(axis0, 0.0f);
  box->axis[1] = WithW(axis1, 0.0f);
  box->axis[2] = WithW(axis2, 0.0f);
  box->halfExtents = WithW(halfExtents, 0.0f);
}

void BoxInitRotation(SBoxShape* box, const V4& centre, const S_FLOAT_QUATERNION& rotation, const V4& halfExtents) {
  box->centre = WithW(centre, 0.0f);
  SetAxesFromQuat(box, rotation);
  box->halfExtents = WithW(halfExtents, 0.0f);
}

void UpdateTrianglePlane(STriangle* triangle) {
  // The vertex order decides which way the normal points: swapping two vertices flips it, and with
  // it the side that counts as in front.
  triangle->plane = PlaneFromPoints(&triangle->v[0], &triangle->v[1], &triangle->v[2]);
}

void BoundingBoxToBox(const SBoundingBox& bounds, SBoxShape* box) {
  const V4 centre = WithW(Scale(Add(bounds.max, bounds.min), 0.5f), 0.0f);
  // Bounds from (0, 0, 0) to (4, 2, 6) give centre (2, 1, 3) and half extents (2, 1, 3). The half
  // extents are negative if max lies below min.
  BoxInitAxes(box, centre, UnitAxis(0), UnitAxis(1), UnitAxis(2), Sub(bounds.max, centre));
}

// ---- Transforms -------------------------------------------------------------

void BoxTransform(SBoxShape* box, const S_FLOAT_MATRIX44& m) {
  box->centre = TransformPoint(m, box->centre);
  for (V4& axis : box->axis) {
    axis = TransformDir(m, axis);
    // Unit length takes the matrix scale out of the axis. The half extents receive it below, so it
    // isn't counted twice.
    Vec3Normalize(&axis, &axis);
  }
  const f32 s = FirstColumnLength(m);
  box->halfExtents.x *= s;
  box->halfExtents.y *= s;
  box->halfExtents.z *= s;
}

void CapsuleTransform(SCapsuleShape* capsule, const S_FLOAT_MATRIX44& m) {
  capsule->centre = WithW(TransformPoint(m, capsule->centre), 0.0f);
  capsule->axis = TransformDir(m, capsule->axis);
  Vec3Normalize(&capsule->axis, &capsule->axis);
  const f32 s = FirstColumnLength(m);
  capsule->halfLength *= s;
  capsule->radius *= s;
}

void RayTransform(SRay* ray, const S_FLOAT_MATRIX44& m) {
  ray->origin = WithW(TransformPoint(m, ray->origin), 0.0f);
  ray->direction = TransformDir(m, ray->direction);
  // With a unit direction, distances along the ray are measured in the units of the target space.
  Vec3Normalize(&ray->direction, &ray->direction);
}

void SphereTransform(SSphereShape* sphere, const S_FLOAT_MATRIX44& m) {
  sphere->centre = TransformPoint(m, sphere->centre);
  sphere->radius *= FirstColumnLength(m);
}

void TriangleTransform(STriangle* triangle, const S_FLOAT_MATRIX44& m) {
  for (V4& v : triangle->v) v = WithW(TransformPoint(m, v), 0.0f);
  // The vertices take the whole matrix, non-uniform scale included, so the plane is rebuilt from
  // them.
  UpdateTrianglePlane(triangle);
}

// ---- Scale, rotation, translation -------------------------------------------

void TriangleScale(STriangle* triangle, const V4& scale) {
  // Taken before the loop, because the centroid must stay fixed while the vertices move. With c.x
  // = 1 and scale 3, a vertex at x = 2 goes to 4.
  const V4 c = Centroid(*triangle);
  for (V4& v : triangle->v) {
    v.x = c.x + (v.x - c.x) * scale.x;
    v.y = c.y + (v.y - c.y) * scale.y;
    v.z = c.z + (v.z - c.z) * scale.z;
  }
  // A non-uniform scale turns the plane; containment and closest points read it.
  UpdateTrianglePlane(triangle);
}

void TriangleTranslate(STriangle* triangle, const V4& t) {
  for (V4& v : triangle->v) v = Add(v, t);
  // Moving every point by t leaves n unchanged, and n·(p + t) + d' = n·p + d gives d' = d − n·t.
  // The plane y = 2 has d = −2; lifted by 3 it has d = −5.
  triangle->plane.w -= Dot3(triangle->plane, t);
}

S_FLOAT_QUATERNION TriangleGetRotation(const STriangle& triangle) {
  // The centroid and vertex 0 both lie in the plane, so z is perpendicular to the normal used as
  // y. The stored plane must be current.
  const V4 z = Unit3(Sub(triangle.v[0], Centroid(triangle)));
  const V4 y = WithW(triangle.plane, 0.0f);
  return QuatOfRows(Cross3(y, z), y, z);
}

void TriangleSetRotation(STriangle* triangle, const S_FLOAT_QUATERNION& q) {
  // With rows as the rotated axes, M(a ⊗ b) = M(b)·M(a); the current frame F
  // goes to M(q) under F⁻¹·M(q) = M(q ⊗ conj(current)).
  const S_FLOAT_QUATERNION current = TriangleGetRotation(*triangle);
  // The conjugate is the inverse only for a unit quaternion, which TriangleGetRotation returns.
  const S_FLOAT_QUATERNION inverse{-current.x, -current.y, -current.z, current.w};
  S_FLOAT_QUATERNION r;
  QuatMultiply(&r, &q, &inverse);
  const V4 zero{0.0f, 0.0f, 0.0f, 0.0f};
  S_FLOAT_MATRIX44 m;
  QuaternionTranslationToMatrix(&m, &r, &zero);
  const V4 c = Centroid(*triangle);
  for (V4& v : triangle->v) {
    // Only the offset from the centroid is turned, so the triangle rotates on the spot.
    const V4 offset = Sub(v, c);
    V4 turned;
    Vec4Transform(&turned, &m, &offset);
    v = Add(c, turned);
  }
  UpdateTrianglePlane(triangle);
}

S_FLOAT_QUATERNION BoxGetRotation(const SBoxShape& box) { return QuatOfRows(box.axis[0], box.axis[1], box.axis[2]); }

void BoxSetRotation(SBoxShape* box, const S_FLOAT_QUATERNION& q) { SetAxesFromQuat(box, q); }

S_FLOAT_QUATERNION CapsuleGetRotation(const SCapsuleShape& capsule) {
  const V4 up{0.0f, 1.0f, 0.0f, 0.0f};
  S_FLOAT_QUATERNION q;
  QuatFromTwoVectors(&q, &up, &capsule.axis);
  return NormalizedQuat(q);
}

void CapsuleSetRotation(SCapsuleShape* capsule, const S_FLOAT_QUATERNION& q) {
  const V4 zero{0.0f, 0.0f, 0.0f, 0.0f};
  S_FLOAT_MATRIX44 m;
  QuaternionTranslationToMatrix(&m, &q, &zero);
  // Only the second row is kept, so a turn about the capsule's own axis is lost.
  // CapsuleGetRotation may therefore return a different quaternion that gives the same axis.
  capsule->axis = {m.m[1][0], m.m[1][1], m.m[1][2], 0.0f};
}

// ---- Bounds -------------------------------------------------------------------

void BoxGetBounds(SBoundingBox* out, const SBoxShape& box) { BoundsFromSupport(out, box, BoxSupport); }

void CylinderGetBounds(SBoundingBox* out, const SCapsuleShape& cylinder) {
  // Flat caps end at halfLength: an upright cylinder with half length 2 and radius 1 reaches y = 2
  // above its centre, whereas the capsule reaches 3.
  BoundsFromSupport(out, cylinder, CylinderSupport);
}

void CapsuleGetBounds(SBoundingBox* out, const SCapsuleShape& capsule) {
  // The capsule is a sphere swept along this segment, so its bounds are those of the two end
  // spheres together.
  const SSegment s = GetCapsuleSegment(capsule);
  const f32 r = capsule.radius;
  out->max = {std::fmax(s.a.x, s.b.x) + r, std::fmax(s.a.y, s.b.y) + r, std::fmax(s.a.z, s.b.z) + r, 0.0f};
  out->min = {std::fmin(s.a.x, s.b.x) - r, std::fmin(s.a.y, s.b.y) - r, std::fmin(s.a.z, s.b.z) - r, 0.0f};
}

void SphereGetBounds(SBoundingBox* out, const SSphereShape& sphere) {
  const V4& c = sphere.centre;
  const f32 r = sphere.radius;
  out->max = {c.x + r, c.y + r, c.z + r, 0.0f};
  out->min = {c.x - r, c.y - r, c.z - r, 0.0f};
}

void TriangleGetBounds(SBoundingBox* out, const STriangle& triangle) {
  // Starting from a real vertex keeps min ≤ max, which ExtendBoundingBox relies on. A triangle
  // lying flat across an axis gets equal min and max there.
  out->max = out->min = WithW(triangle.v[0], 0.0f);
  ExtendBoundingBox(out, triangle.v[1]);
  ExtendBoundingBox(out, triangle.v[2]);
}

// ---- Point containment ----------------------------------------------------------

bool BoxContainsPoint(const SBoxShape& box, const V4& p) {
  const V4 l = BoxWorldToLocalPoint(box, p);
  for (int k = 0; k < 3; ++k) {
    const f32 h = Comp(box.halfExtents, k);
    // For h = 0 the accepted range becomes about −0.0024 to 0.0012.
    const f32 min = h == 0.0f ? -h - kCollisionEpsilon : -h;
    const f32 value = Comp(l, k);
    // Written as a negated test so that a NaN coordinate counts as outside.
    if (!(min - kCollisionEpsilon < value && value < h + kCollisionEpsilon)) return false;
  }
  return true;
}

bool CylinderContainsPoint(const SCapsuleShape& cylinder, const V4& p) {
  const V4 v = Sub(p, cylinder.centre);
  const f32 t = Dot3(cylinder.axis, v);
  if (!(std::fabs(t) <= cylinder.halfLength)) return false;
  // Removing the part along the unit axis leaves the radial offset, compared squared to avoid a
  // root. With axis +y, half length 2 and radius 1, the offset (0.6, 1.5, 0.6) leaves 0.72 ≤ 1 and
  // is inside.
  return LengthSq3(MulAdd(v, cylinder.axis, -t)) <= cylinder.radius * cylinder.radius;
}

bool CapsuleContainsPoint(const SCapsuleShape& capsule, const V4& p) {
  if (CylinderContainsPoint(capsule, p)) return true;
  // Beyond the flat caps only the end spheres remain. With half length 2 and radius 1, a point 2.5
  // up the axis fails the cylinder but is 0.5 from the upper end.
  const SSegment s = GetCapsuleSegment(capsule);
  const f32 r2 = capsule.radius * capsule.radius;
  return LengthSq3(Sub(p, s.a)) <= r2 || LengthSq3(Sub(p, s.b)) <= r2;
}

bool TriangleContainsPoint(const STriangle& triangle, const V4& p) {
  const f32 distance = Dot3(triangle.plane, p) + triangle.plane.w;
  return -kCollisionEpsilon <= distance && distance <= kCollisionEpsilon && TriangleContainsPointInPrism(triangle, p);
}

bool TriangleContainsPointInPrism(const STriangle& triangle, const V4& p) {
  for (int i = 0; i < 3; ++i) {
    const V4& a = triangle.v[i];
    const V4 edge = Sub(triangle.v[(i + 1) % 3], a);
    // For counter-clockwise vertices, edge × normal points out of the triangle, so a positive dot
    // product means p is beyond that edge. Height above the plane has no effect.
    if (Dot3(Sub(p, a), Cross3(edge, triangle.plane)) > 0.0f) return false;
  }
  return true;
}

bool BoundingBoxContainsPoint(const SBoundingBox& bounds, const V4& p) {
  for (int k = 0; k < 3; ++k) {
    const f32 value = Comp(p, k);
    if (!(Comp(bounds.min, k) - kCollisionEpsilon < value && value < Comp(bounds.max, k) + kCollisionEpsilon))
      return false;
  }
  return true;
}

bool CubeContainsPoint(const V4& p, const V4& centre, f32 r) {
  for (int k = 0; k < 3; ++k) {
    const f32 value = Comp(p, k), c = Comp(centre, k);
    // No tolerance is added, so a cube with r = 0 holds just its centre.
    if (!(c - r <= value && value <= c + r)) return false;
  }
  return true;
}

// ---- Helpers ----------------------------------------------------------------------

bool TriangleIsValid(const V4& p0, const V4& p1, const V4& p2) {
  const V4 plane = PlaneFromPoints(&p0, &p1, &p2);
  // This has to come first: the negated comparison below is true for NaN and would call the
  // triangle valid.
  if (Vec4HasNaN(&plane)) return false;
  for (f32 c : {plane.x, plane.y, plane.z})
    if (!(-kCollisionEpsilon < c && c < kCollisionEpsilon)) return true;
  return false;
}

void ExtendBoundingBox(SBoundingBox* bounds, const V4& p) {
  for (int k = 0; k < 3; ++k) {
    const f32 value = Comp(p, k);
    // The else relies on min ≤ max on entry. An inverted empty box would have only its max set by
    // the first point.
    if (value > Comp(bounds->max, k)) Comp(bounds->max, k) = value;
    else if (value < Comp(bounds->min, k)) Comp(bounds->min, k) = value;
  }
}

void InflateFlatBoundingBox(SBoundingBox* bounds) {
  for (int k = 0; k < 3; ++k)
    if (Comp(bounds->min, k) == Comp(bounds->max, k)) Comp(bounds->min, k) -= kCollisionEpsilon;
}

V4 PerpendicularUnit(const V4& v) {
  const f32 ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  V4 r;
  // Dropping the smallest component and swapping the other two, one negated, gives a zero dot
  // product with v and keeps r well away from zero. For v = (3, 1, 4), r is (−4, 0, 3) with length
  // 5, and the result is (−0.8, 0, 0.6).
  if (ax >= ay && ay < az) r = {-v.z, 0.0f, v.x, 0.0f};
  else if (ax < ay && ax <= az) r = {0.0f, v.z, -v.y, 0.0f};
  else r = {v.y, -v.x, 0.0f, 0.0f};
  const f32 length = Length3(r);
  if (length > 0.0f && length <= FLT_MAX) return Scale(r, 1.0f / length);
  // Zero, or too small or large to square: retry on the vector scaled to its
  // largest component.
  const f32 largest = std::fmax(ax, std::fmax(ay, az));
  // For (1e-30, 0, 0) the squares underflow and the length is 0; scaled to (1, 0, 0) it gives (0,
  // −1, 0).
  if (largest > 0.0f && largest <= FLT_MAX && (length == 0.0f || length > FLT_MAX))
    return PerpendicularUnit(Scale(v, 1.0f / largest));
  // Vectors with an infinite component end here too, since they can't be scaled back.
  return {1.0f, 0.0f, 0.0f, 0.0f};
}

V4 LerpClamped(const SSegment& segment, f32 t) {
  if (t < 0.0f) return segment.a;
  if (t > 1.0f) return segment.b;
  // This form of the blend gives exactly b at t = 1.
  return Add(Scale(segment.a, 1.0f - t), Scale(segment.b, t));
}

f32 SegmentParameter(const SSegment& segment, const V4& p) {
  const V4 ab = Sub(segment.b, segment.a);
  const f32 lengthSq = LengthSq3(ab);
  if (lengthSq == 0.0f) return 0.0f;
  // ((p − a)·u) / |b − a| with u = (b − a) / |b − a|.
  return Dot3(Sub(p, segment.a), ab) / lengthSq;
}

V4 BoxLocalToWorldPoint(const SBoxShape& box, const V4& local) {
  return Add(box.centre, BoxLocalToWorldDir(box, local));
}

V4 BoxWorldToLocalPoint(const SBoxShape& box, const V4& p) {
  const V4 d = Sub(p, box.centre);
  // The dot products undo the rotation because the axes are perpendicular unit vectors. Nothing is
  // divided by the extents, so the result compares directly with halfExtents.
  return {Dot3(d, box.axis[0]), Dot3(d, box.axis[1]), Dot3(d, box.axis[2]), 0.0f};
}

V4 BoxLocalToWorldDir(const SBoxShape& box, const V4& d) {
  const V4 r = MulAdd(MulAdd(Scale(box.axis[0], d.x), box.axis[1], d.y), box.axis[2], d.z);
  return WithW(r, 0.0f);
}

V4 CapsuleEndPoint(const SCapsuleShape& capsule, bool side) {
  return MulAdd(capsule.centre, capsule.axis, side ? capsule.halfLength : -capsule.halfLength);
}

SSphereShape CapsuleEndSphere(const SCapsuleShape& capsule, bool side) {
  return {WithW(CapsuleEndPoint(capsule, side), 0.0f), capsule.radius};
}

V4 CylinderCapPlane(const SCapsuleShape& cylinder, bool side) {
  const V4 n = WithW(Scale(cylinder.axis, side ? 1.0f : -1.0f), 0.0f);
  const V4 end = CapsuleEndPoint(cylinder, side);
  // The offset makes n·p + d zero at the cap's centre. An upright cylinder at the origin with half
  // length 2 has d = −2 for both caps, and points between them are negative on both planes.
  return WithW(n, -Dot3(end, n));
}

SSegment GetCapsuleSegment(const SCapsuleShape& capsule) {
  // The − end comes first, so a SegmentParameter of 0 means that end and 1 the + end.
  return {WithW(MulAdd(capsule.centre, capsule.axis, -capsule.halfLength), 0.0f),
          WithW(MulAdd(capsule.centre, capsule.axis, capsule.halfLength), 0.0f)};
}

}  // namespace orgl
