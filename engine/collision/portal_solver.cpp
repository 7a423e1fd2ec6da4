/*
 * Decides overlap, penetration or closest points of two convex shapes by looking for the origin in
 * their Minkowski difference B − A (Minkowski portal refinement). Adaptors reduce each shape to a
 * centre, a support point and a closest point. Slot 0 holds an interior point, slots 1 to 3 the
 * portal triangle and slot 4 the newest support point, each as p = b − a with its source points.
 * After Init, a query discovers a portal around the ray from the interior point to the origin,
 * then pushes it outward; m_normal and m_hit carry the state between steps.
 */
#include "engine/collision/portal_solver.h"

#include <cmath>
#include <utility>

#include "engine/collision/vector_ops.h"

namespace orgl {

using namespace cvec;

namespace {

// A NaN component fails the comparisons, so a NaN vector is not "within"; PortalNormal tests for
// NaN separately.
bool StrictlyWithin(const V4& v, f32 bound) {
  return -bound < v.x && v.x < bound && -bound < v.y && v.y < bound && -bound < v.z && v.z < bound;
}

// The length must not be zero; callers rule out near-zero vectors first where they can arise.
V4 Normalized(const V4& v) { return WithW(Scale(v, 1.0f / Length3(v)), 0.0f); }

}  // namespace

// ---- Adaptors -----------------------------------------------------------------------------

void CBoxSupport::GetCenter(V4* out) const { *out = m_box->centre; }
void CBoxSupport::GetSupport(V4* out, const V4& d, u32*) const { *out = BoxSupport(*m_box, d); }
void CBoxSupport::GetClosestPoint(V4* out, const V4& p) const { *out = BoxClosestPoint(*m_box, p); }

void CCapsuleSupport::GetCenter(V4* out) const { *out = m_capsule->centre; }
void CCapsuleSupport::GetSupport(V4* out, const V4& d, u32*) const { *out = CapsuleSupport(*m_capsule, d); }
void CCapsuleSupport::GetClosestPoint(V4* out, const V4& p) const { *out = CapsuleClosestPoint(*m_capsule, p); }

void CCylinderSupport::GetCenter(V4* out) const { *out = m_cylinder->centre; }
void CCylinderSupport::GetSupport(V4* out, const V4& d, u32*) const { *out = CylinderSupport(*m_cylinder, d); }
void CCylinderSupport::GetClosestPoint(V4* out, const V4& p) const { *out = CylinderClosestPoint(*m_cylinder, p); }

void CSphereSupport::GetCenter(V4* out) const { *out = m_sphere->centre; }
void CSphereSupport::GetSupport(V4* out, const V4& d, u32*) const { *out = SphereSupport(*m_sphere, d); }
void CSphereSupport::GetClosestPoint(V4* out, const V4& p) const { *out = SphereClosestPoint(*m_sphere, p); }

void CTriangleSupport::GetCenter(V4* out) const {
  *out = Scale(Add(Add(m_triangle->v[0], m_triangle->v[1]), m_triangle->v[2]), 1.0f / 3.0f);
}
void CTriangleSupport::GetSupport(V4* out, const V4& d, u32*) const { *out = TriangleSupport(*m_triangle, d); }
void CTriangleSupport::GetClosestPoint(V4* out, const V4& p) const { *out = TriangleClosestPoint(*m_triangle, p); }

void CHullLocalSupport::GetCenter(V4* out) const { *out = {0.0f, 0.0f, 0.0f, 0.0f}; }
// The hull adaptors pass on the feature; the others ignore the pointer, so their slots keep
// kNoFeature.
void CHullLocalSupport::GetSupport(V4* out, const V4& d, u32* feature) const {
  const u32 vertex = HullSupportVertex(m_hull, d);
  if (feature) *feature = vertex;
  *out = HullVertex(m_hull, vertex);
}
void CHullLocalSupport::GetClosestPoint(V4* out, const V4& p) const {
  *out = HullClosestLocalPoint(m_hull, p, nullptr);
}

void CHullSupport::GetCenter(V4* out) const {
  *out = {m_shape->pose.m[3][0], m_shape->pose.m[3][1], m_shape->pose.m[3][2], 0.0f};
}
void CHullSupport::GetSupport(V4* out, const V4& d, u32* feature) const { *out = HullSupport(*m_shape, d, feature); }
void CHullSupport::GetClosestPoint(V4* out, const V4& p) const { *out = HullClosestPoint(*m_shape, p, nullptr); }

// ---- Solver -------------------------------------------------------------------------------

void CConvexPortalSolver::Init(const CSupportShape& a, const CSupportShape& b) {
  // Every slot starts defined, so that a query whose loops run out reads
  // zeros rather than stale stack.
  *this = CConvexPortalSolver{};
  // The addresses are kept, so both shapes must outlive the queries.
  m_shapeA = &a;
  m_shapeB = &b;
  a.GetCenter(&m_a[0]);
  b.GetCenter(&m_b[0]);
  m_p[0] = Sub(m_b[0], m_a[0]);
  for (int i = 0; i < 5; ++i) m_featureA[i] = m_featureB[i] = kNoFeature;
  // Coinciding centres would give DiscoverPortal no direction to start in.
  if (StrictlyWithin(m_p[0], kCollisionEpsilon)) m_p[0] = {kPortalInteriorOffset, 0.0f, 0.0f, 0.0f};
}

// Takes A's support along −n and B's along n, which makes p the furthest point of B − A along n.
// On one axis, with A = [0, 2], B = [1, 3] and n = +x: a = 0, b = 3, p = 3.
void CConvexPortalSolver::Support(int slot, const V4& n) {
  m_shapeA->GetSupport(&m_a[slot], Neg(n), &m_featureA[slot]);
  m_shapeB->GetSupport(&m_b[slot], n, &m_featureB[slot]);
  m_p[slot] = Sub(m_b[slot], m_a[slot]);
}

void CConvexPortalSolver::SwapSlots(int i, int j) {
  std::swap(m_p[i], m_p[j]);
  std::swap(m_a[i], m_a[j]);
  std::swap(m_b[i], m_b[j]);
  std::swap(m_featureA[i], m_featureA[j]);
  std::swap(m_featureB[i], m_featureB[j]);
}

void CConvexPortalSolver::Replace(int slot, int from) {
  m_p[slot] = m_p[from];
  m_a[slot] = m_a[from];
  m_b[slot] = m_b[from];
  m_featureA[slot] = m_featureA[from];
  m_featureB[slot] = m_featureB[from];
}

bool CConvexPortalSolver::DiscoverPortal() {
  const V4& p0 = m_p[0];
  m_normal = Normalized(Neg(p0));
  Support(1, m_normal);
  // If even the furthest point along the normal does not pass the origin, that normal separates
  // the shapes; the same test guards each later support point.
  if (Dot3(m_p[1], m_normal) <= 0.0f) return false;
  V4 n = Cross3(m_p[1], p0);
  if (StrictlyWithin(n, kCollisionEpsilon)) {
    // The origin lies on the segment p0–p1.
    m_hit = 1;
    return true;
  }
  m_normal = Normalized(n);
  Support(2, m_normal);
  if (Dot3(m_p[2], m_normal) <= 0.0f) return false;
  n = Cross3(Sub(m_p[1], p0), Sub(m_p[2], p0));
  // The normal must face away from p0, towards the origin's side. Swapping slots 1 and 2 reverses
  // the winding, and the tests in the loop rely on that order.
  if (Dot3(n, p0) > 0.0f) {
    SwapSlots(1, 2);
    n = Neg(n);
  }
  m_normal = Normalized(n);
  for (int i = 0; i < kPortalIterations; ++i) {
    Support(3, m_normal);
    if (Dot3(m_p[3], m_normal) <= 0.0f) return false;
    // A negative sign means the origin ray passes outside the side plane through p0, p1 and p3, so
    // p3 takes over slot 2; the next line does the same for the side through p2.
    if (Dot3(Cross3(m_p[1], m_p[3]), p0) < 0.0f) Replace(2, 3);
    else if (Dot3(Cross3(m_p[3], m_p[2]), p0) < 0.0f) Replace(1, 3);
    else return true;
    m_normal = Normalized(Cross3(Sub(m_p[1], p0), Sub(m_p[2], p0)));
  }
  return true;
}

bool CConvexPortalSolver::PortalNormal() {
  const V4 n = Cross3(Sub(m_p[2], m_p[1]), Sub(m_p[3], m_p[1]));
  if (StrictlyWithin(n, kCollisionEpsilonSmall) || Vec4HasNaN(&n)) return false;
  m_normal = Normalized(n);
  // The origin is on the inner side of the portal plane, so the shapes overlap. The flag stays set
  // while the portal is refined.
  if (!m_hit && Dot3(m_normal, m_p[1]) >= 0.0f) m_hit = 1;
  return true;
}

// Stops when the new support point fails to pass the origin, or when it lies at most
// kPortalRefineStop beyond the portal, which is then taken as the surface. Needs m_normal fresh
// from PortalNormal, and leaves the point in slot 4 for Refine and ContactPoints.
bool CConvexPortalSolver::ExpansionStops() {
  Support(4, m_normal);
  if (Dot3(m_p[4], m_normal) <= 0.0f) return true;
  return Dot3(Sub(m_p[4], m_p[3]), m_normal) <= kPortalRefineStop;
}

// p4 splits the portal into three; the signs against the plane through p4, p0 and the origin pick
// the part the origin ray crosses. p4 takes the slot of the dropped vertex, which keeps the
// winding.
void CConvexPortalSolver::Refine() {
  const V4 m = Cross3(m_p[4], m_p[0]);
  if (Dot3(m_p[1], m) > 0.0f) {
    if (Dot3(m_p[2], m) > 0.0f) Replace(1, 4);
    else Replace(3, 4);
  } else {
    if (Dot3(m_p[3], m) > 0.0f) Replace(2, 4);
    else Replace(1, 4);
  }
}

bool CConvexPortalSolver::OriginInsidePortal() {
  STriangle portal{{WithW(m_p[1], 0.0f), WithW(m_p[2], 0.0f), WithW(m_p[3], 0.0f)}, {}};
  UpdateTrianglePlane(&portal);
  if (TriangleContainsPointInPrism(portal, V4{0.0f, 0.0f, 0.0f, 0.0f})) return true;
  // Move the interior point onto the line through the origin along the
  // normal and start again from there.
  const f32 d = Dot3(m_normal, m_p[0]);
  m_p[0] = Scale(m_normal, d);
  // b moves too, so that p = b − a still holds for slot 0.
  m_b[0] = Add(m_a[0], m_p[0]);
  return false;
}

// Shifts A's points by the depth along n, then weights them by the origin's barycentric
// coordinates. With n = (0, 1, 0) and p4.y = 0.25, contact B ends 0.25 above contact A and the
// normal is (0, −1, 0). The slots are changed in place, so the portal no longer describes the
// unshifted shapes.
void CConvexPortalSolver::ContactPoints(V4* normal) {
  const V4& n = m_normal;
  const f32 t = Dot3(n, m_p[4]);
  const V4 shift = Scale(n, t);
  for (int i = 0; i < 4; ++i) {
    m_a[i] = Add(m_a[i], shift);
    m_p[i] = Sub(m_b[i], m_a[i]);
  }
  const V4 *p = m_p;
  // Volumes of the tetrahedron p0 to p3 as seen from the origin; without a positive sum, areas of
  // the portal projected along n replace them and p0 drops out.
  f32 k[4] = {Dot3(Cross3(p[1], p[2]), p[3]), Dot3(Cross3(p[3], p[2]), p[0]), Dot3(Cross3(p[0], p[1]), p[3]),
              Dot3(Cross3(p[2], p[1]), p[0])};
  f32 sum = k[0] + k[1] + k[2] + k[3];
  if (sum <= 0.0f) {
    k[0] = 0.0f;
    k[1] = Dot3(Cross3(p[2], p[3]), n);
    k[2] = Dot3(Cross3(p[3], p[1]), n);
    k[3] = Dot3(Cross3(p[1], p[2]), n);
    sum = k[1] + k[2] + k[3];
    // A portal of no area: its centroid.
    if (!(sum != 0.0f && std::isfinite(sum))) {
      k[1] = k[2] = k[3] = 1.0f;
      sum = 3.0f;
    }
  }
  V4 b{0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) b = MulAdd(b, m_a[i], k[i]);
  m_contactB = Scale(b, 1.0f / sum);
  m_contactA = Sub(m_contactB, shift);
  if (normal) *normal = {-n.x, -n.y, -n.z, 0.0f};
}

u8 CConvexPortalSolver::SolvePenetration(V4* normal) {
  bool innerCapReached = false;
  for (int outer = 0; outer < kPortalIterations && !innerCapReached; ++outer) {
    m_hit = 0;
    if (!DiscoverPortal()) return 0;
    if (m_hit) {
      m_contactA = m_a[1];
      m_contactB = m_b[1];
      if (!normal) return 1;
      const V4& a = m_a[1];
      const V4& b = m_b[1];
      const bool differ = b.x - kCollisionEpsilon > a.x || a.x > b.x + kCollisionEpsilon ||
                          b.y - kCollisionEpsilon > a.y || a.y > b.y + kCollisionEpsilon ||
                          b.z - kCollisionEpsilon > a.z || a.z > b.z + kCollisionEpsilon;
      // Points this close give no usable direction, so the normal falls back to +y.
      if (!differ) {
        *normal = {0.0f, 1.0f, 0.0f, 0.0f};
      } else {
        const V4 d = Sub(a, b);
        *normal = WithW(Scale(d, 1.0f / Length3(d)), a.w - b.w);
      }
      return 1;
    }
    for (int refinements = 0;;) {
      if (!PortalNormal()) break;
      if (ExpansionStops()) {
        // Expansion ended with the origin still outside the portal: the shapes are apart.
        if (!m_hit) return 0;
        if (OriginInsidePortal()) {
          ContactPoints(normal);
          return m_hit;
        }
        break;
      }
      Refine();
      if (++refinements == kPortalIterations) {
        // Ends the outer loop as well; the contacts then come from the portal reached so far.
        innerCapReached = true;
        break;
      }
    }
    if (!innerCapReached && outer == kPortalIterations - 1) m_normal = Normalized(m_normal);
  }
  ContactPoints(normal);
  return m_hit;
}

bool CConvexPortalSolver::SolveOverlap() {
  for (int outer = 0; outer < kPortalIterations; ++outer) {
    m_hit = 0;
    if (!DiscoverPortal()) return false;
    if (m_hit) return true;
    int pass = 0;
    for (; pass < kPortalIterations; ++pass) {
      if (!PortalNormal()) break;
      // Overlap needs no depth, so the first portal with the origin behind it is enough.
      if (m_hit) return true;
      if (ExpansionStops()) return false;
      Refine();
    }
    // m_hit is still 0 here, so running out of passes reports no overlap.
    if (pass == kPortalIterations) return m_hit != 0;
  }
  return m_hit != 0;
}

bool CConvexPortalSolver::SolveClosestPoints() {
  if (SolveOverlap()) return false;
  // SolveOverlap leaves its last search direction in m_normal; B's support along it is the point
  // of B reaching furthest towards A, a good start for the projections.
  m_shapeB->GetSupport(&m_b[4], m_normal, &m_featureB[4]);
  m_shapeA->GetClosestPoint(&m_contactA, m_b[4]);
  // Each round projects onto B and then back onto A, so contact A ends as the closest point of A
  // to contact B.
  for (int i = 0; i < 3; ++i) {
    m_shapeB->GetClosestPoint(&m_contactB, m_contactA);
    m_shapeA->GetClosestPoint(&m_contactA, m_contactB);
  }
  return true;
}

}  // namespace orgl
