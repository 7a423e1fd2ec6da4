/*
 * Answers yes-or-no collision queries for segments, circles, swept spheres and boxes, and sorts
 * axis-aligned boxes against a view frustum. The 2-D tests work on points projected by dropping y
 * (seen from above) or z (seen from the side), and the quad test combines both projections.
 * TestCollisionShape turns an upright body into a segment with a radius and picks a test by the
 * shape's kind. The frustum keeps its planes between calls, so Build has to run before TestBox
 * gives useful answers.
 */
#include "engine/core/maths_geometry.h"

using orgl::S_COLLISION_SHAPE;
using orgl::S_FLOAT_MATRIX44;
using orgl::S_FLOAT_RECT;
using orgl::S_FLOAT_VECTOR2;
using orgl::S_FLOAT_VECTOR4;

namespace {

f32 Dot2(S_FLOAT_VECTOR2 a, S_FLOAT_VECTOR2 b) { return a.x * b.x + a.y * b.y; }
// Positive when b lies anticlockwise of a, 0 when they are parallel; the quad test relies on this
// sign.
f32 Cross2(S_FLOAT_VECTOR2 a, S_FLOAT_VECTOR2 b) { return a.x * b.y - a.y * b.x; }
f32 Max(f32 a, f32 b) { return a > b ? a : b; }
f32 Min(f32 a, f32 b) { return a < b ? a : b; }

// Edges count as inside.
bool RectContains(const S_FLOAT_RECT* rect, S_FLOAT_VECTOR2 p) {
  return p.x >= rect->x && p.x <= rect->x + rect->width && p.y >= rect->y && p.y <= rect->y + rect->height;
}

S_FLOAT_VECTOR2 XZ(const S_FLOAT_VECTOR4& v) { return {v.x, v.z}; }
S_FLOAT_VECTOR2 XY(const S_FLOAT_VECTOR4& v) { return {v.x, v.y}; }

// Signed distances of a box's nearest and farthest corners from a plane.
void BoxPlaneRange(const S_FLOAT_VECTOR4& plane, const S_FLOAT_VECTOR4* lo, const S_FLOAT_VECTOR4* hi,
                   f32* nearest, f32* farthest) {
  // The sign of each normal component picks the box side, so two corners stand for all eight.
  // Plane (1, 0, 0, -5) with a box from x = 2 to x = 7 gives nearest -3 and farthest 2: the box
  // straddles it.
  const S_FLOAT_VECTOR4 a{plane.x >= 0.0f ? lo->x : hi->x, plane.y >= 0.0f ? lo->y : hi->y,
                          plane.z >= 0.0f ? lo->z : hi->z, 0.0f};
  const S_FLOAT_VECTOR4 b{plane.x >= 0.0f ? hi->x : lo->x, plane.y >= 0.0f ? hi->y : lo->y,
                          plane.z >= 0.0f ? hi->z : lo->z, 0.0f};
  *nearest = Vec3Dot(&plane, &a) + plane.w;
  *farthest = Vec3Dot(&plane, &b) + plane.w;
}

}  // namespace

bool CircleTouchesSegment2D(S_FLOAT_VECTOR2 centre, f32 radius, S_FLOAT_VECTOR2 p, S_FLOAT_VECTOR2 q) {
  const f32 r2 = radius * radius;
  const S_FLOAT_VECTOR2 cp = Vec2Sub(centre, p), cq = Vec2Sub(centre, q);
  // Testing both ends first means that the projection below only has to deal with the segment's
  // interior.
  if (Dot2(cp, cp) <= r2 || Dot2(cq, cq) <= r2) return true;
  const S_FLOAT_VECTOR2 d = Vec2Sub(q, p);
  const f32 length2 = Dot2(d, d);
  // A segment this short is covered by its end points; leaving here also keeps the division away
  // from zero.
  if (length2 < 0.0011920929f) return false;
  // Fraction along p to q of the point closest to the centre. Centre (2, 1) with p (0, 0) and q
  // (4, 0) gives 8 / 16 = 0.5, so the closest point is (2, 0), at distance 1.
  const f32 u = Dot2(cp, d) / length2;
  if (u < 0.0f || u > 1.0f) return false;
  const S_FLOAT_VECTOR2 off{p.x + u * d.x - centre.x, p.y + u * d.y - centre.y};
  return Dot2(off, off) <= r2;
}

bool RectIntersectsSegment2D(const S_FLOAT_RECT* rect, S_FLOAT_VECTOR2 p, S_FLOAT_VECTOR2 q) {
  const f32 left = rect->x, right = rect->x + rect->width;
  const f32 bottom = rect->y, top = rect->y + rect->height;
  if (Max(p.x, q.x) < left || Min(p.x, q.x) > right || Max(p.y, q.y) < bottom || Min(p.y, q.y) > top) return false;
  if (RectContains(rect, p) || RectContains(rect, q)) return true;
  // Level and upright segments already overlap the rectangle on the other axis; taking the upright
  // ones out here also keeps the slope's divisor non-zero.
  if (p.y == q.y) return p.y >= bottom && p.y <= top;
  if (p.x == q.x) return p.x >= left && p.x <= right;
  // The line's heights at the left and right edges must overlap the
  // rectangle's; with the box test above this is exact for the segment.
  const f32 slope = (q.y - p.y) / (q.x - p.x);
  // For a rectangle from (0, 0) to (2, 2), p (-1, 1) and q (1, 5) have slope 2 and heights 3 and
  // 7; the lower one is above 2, so the segment misses although the bounding boxes overlap.
  const f32 y1 = p.y + (left - p.x) * slope;
  const f32 y2 = p.y + (right - p.x) * slope;
  return Max(y1, y2) >= bottom && Min(y1, y2) <= top;
}

// Sphere r1 moves from s to p while sphere r2 moves from c to q, both over the same time 0 to 1.
bool SweptSphereHitsSphere(const S_FLOAT_VECTOR4* p, const S_FLOAT_VECTOR4* q, const S_FLOAT_VECTOR4* s,
                           const S_FLOAT_VECTOR4* c, f32 r1, f32 r2) {
  // Relative position c - s moving by -(D) over the interval; the first
  // time their distance reaches r1 + r2 must lie within it.
  const S_FLOAT_VECTOR4 e{c->x - s->x, c->y - s->y, c->z - s->z, 0.0f};
  const S_FLOAT_VECTOR4 d{p->x - s->x - q->x + c->x, p->y - s->y - q->y + c->y, p->z - s->z - q->z + c->z, 0.0f};
  const f32 reach = r1 + r2;
  // Squared gap at the start: negative means that the spheres already overlap.
  const f32 k = Vec3Dot(&e, &e) - reach * reach;
  if (k < 0.0f) return true;
  const f32 dd = Vec3Dot(&d, &d);
  if (dd < orgl::kMathsEpsilon) return false;
  const f32 b = Vec3Dot(&d, &e);
  // The distance is not shrinking at the start, and under straight motion it never will.
  if (b <= 0.0f) return false;
  const f32 discriminant = b * b - dd * k;
  if (discriminant < 0.0f) return false;
  // The smaller root is the first contact. With e = (4, 0, 0), d = (8, 0, 0) and reach 1, k is 15,
  // b is 32 and the root is (32 - 8) / 64 = 0.375.
  return (b - std::sqrt(discriminant)) / dd <= 1.0f;
}

// Separating-axis test in the box's own frame, against a box grown by radius on every side. The
// transform must be rigid, since its inverse is taken by transposing.
bool SegmentHitsBox(const S_FLOAT_VECTOR4* p0, const S_FLOAT_VECTOR4* p1, f32 radius,
                    const S_FLOAT_MATRIX44* boxTransform, const S_FLOAT_VECTOR4* boxSize) {
  S_FLOAT_MATRIX44 toBox;
  Mat44InverseOrthonormal(&toBox, boxTransform);
  S_FLOAT_VECTOR4 a{p0->x, p0->y, p0->z, 1.0f}, b{p1->x, p1->y, p1->z, 1.0f};
  Vec4Transform(&a, &toBox, &a);
  Vec4Transform(&b, &toBox, &b);
  const f32 hx = boxSize->x * 0.5f;
  const f32 ex = hx + radius, ey = boxSize->y * 0.5f + radius, ez = boxSize->z * 0.5f + radius;
  const f32 cx = (a.x + b.x) * 0.5f, cy = (a.y + b.y) * 0.5f, cz = (a.z + b.z) * 0.5f;
  // The box runs from 0 to boxSize.x along local x but is centred on y and z, so the transform's
  // origin sits in the middle of one face.
  const f32 mx = cx - hx, my = cy, mz = cz;
  const f32 dx = cx - a.x, dy = cy - a.y, dz = cz - a.z;
  const f32 ax = std::fabs(dx), ay = std::fabs(dy), az = std::fabs(dz);
  if (std::fabs(mx) > ex + ax || std::fabs(my) > ey + ay || std::fabs(mz) > ez + az) return false;
  // The three cross products of the segment with the box axes catch misses that the face axes
  // above let through.
  if (std::fabs(my * dz - mz * dy) > ey * az + ez * ay) return false;
  if (std::fabs(mz * dx - mx * dz) > ex * az + ez * ax) return false;
  if (std::fabs(mx * dy - my * dx) > ex * ay + ey * ax) return false;
  return true;
}

bool QuadHitsCircle2D(const S_FLOAT_VECTOR4 corners[4], const S_FLOAT_VECTOR4* centre, f32 height, f32 radius,
                      S_FLOAT_VECTOR4* hitPoint) {
  const S_FLOAT_RECT side{centre->x - radius, centre->y - height * 0.5f, 2.0f * radius, height};
  const S_FLOAT_RECT above{centre->x - radius, centre->z - radius, 2.0f * radius, 2.0f * radius};
  bool crossesSide = false, crossesAbove = false;
  for (int i = 0; i < 4; ++i) {
    const S_FLOAT_VECTOR4& p = corners[i];
    const S_FLOAT_VECTOR4& q = corners[(i + 1) & 3];
    crossesSide = crossesSide || RectIntersectsSegment2D(&side, XY(p), XY(q));
    crossesAbove = crossesAbove || RectIntersectsSegment2D(&above, XZ(p), XZ(q));
  }
  // Both views must be crossed, though different edges may do it.
  if (!crossesSide || !crossesAbove) return false;

  // Seen from above: inside when the centre lies on the inner side of every
  // edge (the quad's winding tells which side that is).
  const S_FLOAT_VECTOR2 c = XZ(*centre);
  // Twice the signed area seen from above; multiplying by it makes the inside test work for either
  // corner order.
  f32 winding = 0.0f;
  for (int i = 0; i < 4; ++i) winding += Cross2(XZ(corners[i]), XZ(corners[(i + 1) & 3]));
  bool inside = true;
  for (int i = 0; i < 4 && inside; ++i) {
    const S_FLOAT_VECTOR2 p = XZ(corners[i]);
    inside = Cross2(Vec2Sub(XZ(corners[(i + 1) & 3]), p), Vec2Sub(c, p)) * winding >= 0.0f;
  }
  bool hit = inside;
  for (int i = 0; i < 4 && !hit; ++i) hit = CircleTouchesSegment2D(c, radius, XZ(corners[i]), XZ(corners[(i + 1) & 3]));
  // Reports the circle's centre, not a contact point, and leaves hitPoint unwritten on a miss.
  if (hit && hitPoint) *hitPoint = *centre;
  return hit;
}

bool TestCollisionShape(const S_FLOAT_VECTOR4* position, f32 radius, f32 height, const S_COLLISION_SHAPE* shape) {
  // Height 2 and radius 0.5 give 0.6, so the segment's ends lie 0.6 above and below position,
  // which is the body's middle.
  const f32 reach = height * 0.5f - 0.8f * radius;
  const S_FLOAT_VECTOR4 top{position->x, position->y + reach, position->z, 1.0f};
  const S_FLOAT_VECTOR4 bottom{position->x, position->y - reach, position->z, 1.0f};
  const f32* origin = shape->transform.m[3];
  switch (shape->kind) {
    case orgl::eCOLLISION_SHAPE_BOX:
      return SegmentHitsBox(&top, &bottom, radius, &shape->transform, &shape->vectorA);
    case orgl::eCOLLISION_SHAPE_CAPSULE: {
      const S_FLOAT_VECTOR4 end{origin[0], origin[1], origin[2], 1.0f};
      // vectorA is used as the capsule's other end directly, without going through the transform.
      return SweptSphereHitsSphere(&top, &end, &bottom, &shape->vectorA, radius, shape->radius);
    }
    case orgl::eCOLLISION_SHAPE_CYLINDER: {
      // The cylinder stays upright whatever the transform's rotation: only the origin is read,
      // with vectorA.x as radius and vectorA.y as full height.
      if (std::fabs(position->y - origin[1]) > (height + shape->vectorA.y) * 0.5f) return false;
      const f32 dx = position->x - origin[0], dz = position->z - origin[2];
      const f32 reachXZ = radius + shape->vectorA.x;
      return reachXZ * reachXZ > dx * dx + dz * dz;
    }
    case orgl::eCOLLISION_SHAPE_FACE_BOX: {
      // boxSize holds a full length in x but half lengths in y and z, while SegmentHitsBox expects
      // full sizes.
      const S_FLOAT_VECTOR4 size{shape->boxSize[0], 2.0f * shape->boxSize[1], 2.0f * shape->boxSize[2], 0.0f};
      if (SegmentHitsBox(&top, &bottom, radius, &shape->transform, &size)) return true;
      S_FLOAT_VECTOR4 corners[4];
      for (int i = 0; i < 4; ++i) {
        const S_FLOAT_VECTOR4 local{shape->faceCorners[i].x, shape->faceCorners[i].y, shape->faceCorners[i].z, 1.0f};
        Vec4Transform(&corners[i], &shape->transform, &local);
      }
      return QuadHitsCircle2D(corners, position, height, radius, nullptr);
    }
    default:
      return false;
  }
}

// ---- CViewFrustum ---------------------------------------------------------

CViewFrustum::CViewFrustum() : m_planes{}, m_near(0.0f), m_far(0.0f) {}

// Needs eye and target to differ, as the view direction is normalised without a zero test. fovY is
// the full vertical angle in radians. Near and far are only stored; TestBox compares them with
// depths.
void CViewFrustum::Build(const S_FLOAT_VECTOR4* eye, const S_FLOAT_VECTOR4* target, const S_FLOAT_VECTOR4* up,
                         f32 nearDistance, f32 farDistance, f32 fovY, f32 aspect) {
  const f32 h = std::tan(fovY * 0.5f);
  const f32 w = h * aspect;
  const S_FLOAT_VECTOR4 toTarget{target->x - eye->x, target->y - eye->y, target->z - eye->z, 0.0f};
  S_FLOAT_VECTOR4 f, side, trueUp;
  Vec3Normalize(&f, &toTarget);
  // The up hint may lie along the view: fall back to x, then y.
  const S_FLOAT_VECTOR4 hints[3] = {*up, {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}};
  for (const S_FLOAT_VECTOR4& hint : hints) {
    Vec3Cross(&side, &f, &hint);
    if (Vec3Dot(&side, &side) > orgl::kMathsEpsilon) break;
  }
  Vec3Normalize(&side, &side);
  Vec3Cross(&trueUp, &side, &f);

  auto edge = [&](f32 sx, f32 sy) {
    return S_FLOAT_VECTOR4{f.x + side.x * w * sx + trueUp.x * h * sy, f.y + side.y * w * sx + trueUp.y * h * sy,
                           f.z + side.z * w * sx + trueUp.z * h * sy, 0.0f};
  };
  // Rays from the eye, ordered around the view so that each neighbouring pair spans one side
  // plane.
  const S_FLOAT_VECTOR4 corners[4] = {edge(1, 1), edge(1, -1), edge(-1, -1), edge(-1, 1)};
  for (int i = 0; i < 4; ++i) {
    S_FLOAT_VECTOR4 n;
    Vec3Cross(&n, &corners[i], &corners[(i + 1) & 3]);
    Vec3Normalize(&n, &n);
    if (Vec3Dot(&n, &f) > 0.0f) Vec3Scale(&n, &n, -1.0f);  // outward: away from the view direction
    // Puts the eye on the plane, so plane distances are positive outside the frustum.
    n.w = -Vec3Dot(&n, eye);
    m_planes[i] = n;
  }
  // Not a boundary: this plane through the eye measures depth along the view direction.
  m_planes[4] = {f.x, f.y, f.z, -Vec3Dot(&f, eye)};
  m_near = nearDistance;
  m_far = farDistance;
}

u32 CViewFrustum::TestBox(const S_FLOAT_VECTOR4* boxMin, const S_FLOAT_VECTOR4* boxMax, u32 depthMode, f32 farLimit,
                          f32* depth) const {
  f32 lo, hi;
  BoxPlaneRange(m_planes[4], boxMin, boxMax, &lo, &hi);
  // Written before any rejection, so the caller gets a depth even for a box reported outside.
  if (depth) *depth = depthMode == eDEPTH_NEAREST ? lo : depthMode == eDEPTH_FARTHEST ? hi : (lo + hi) * 0.5f;
  // Only farLimit rejects at the far end; passing m_far merely downgrades the result. With m_far
  // 100 and farLimit 200, a box at depths 90 to 110 is intersecting.
  if (hi <= m_near || lo >= farLimit) return eOUTSIDE;
  u32 result = lo < m_near || hi > m_far ? eINTERSECTING : eINSIDE;
  for (int i = 0; i < 4; ++i) {
    f32 nearest, farthest;
    BoxPlaneRange(m_planes[i], boxMin, boxMax, &nearest, &farthest);
    // One plane with the whole box on its outer side is enough to reject it; a box that merely
    // straddles planes is kept as intersecting.
    if (nearest > 0.0f) return eOUTSIDE;
    if (farthest > 0.0f) result = eINTERSECTING;
  }
  return result;
}
