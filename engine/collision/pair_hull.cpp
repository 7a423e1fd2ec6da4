// Convex hulls against every convex kind: the other shape is taken into the
// hull's frame, the portal solver runs on the two support adaptors, and the
// answer is taken back by the hull's pose.
#include "engine/collision/pair_common.h"

namespace orgl {

using namespace cvec;
using namespace pairs;

namespace {

// The solver works in the hull's frame, so each of its contact points has to pass through here
// before a caller sees it.
V4 BackToWorld(const SMeshShape& hull, const V4& p) { return AsPoint(TransformPoint(hull.pose, p)); }

// X taken into the hull's frame, with its adaptor (built in place: the
// adaptor points at the record beside it). Capsules and cylinders share a
// record: the adaptor says which.
template <typename Record, typename Adaptor, void (*IntoFrame)(Record*, const S_FLOAT_MATRIX44&)>
struct Local {
  // The adaptor is bound to the record before the record is moved, so it has to read the moved
  // values through its pointer. A copied Local would hold an adaptor that still points into the
  // source object, so build one per call and hand on a reference.
  Local(const Record& x, const SMeshShape& hull) : record(x), adaptor(record) {
    // The inverse pose undoes the hull's placement: with an unrotated hull at (10, 0, 0), a sphere
    // centred at (12, 0, 0) gets the centre (2, 0, 0).
    IntoFrame(&record, InversePose(hull.pose));
  }
  // Must stay declared before the adaptor: members are initialised in declaration order, and the
  // adaptor is built from this one.
  Record record;
  Adaptor adaptor;
};
using LocalBox = Local<SBoxShape, CBoxSupport, BoxTransform>;
using LocalSphere = Local<SSphereShape, CSphereSupport, SphereTransform>;
using LocalTriangle = Local<STriangle, CTriangleSupport, TriangleTransform>;
using LocalCylinder = Local<SCapsuleShape, CCylinderSupport, CapsuleTransform>;
using LocalCapsule = Local<SCapsuleShape, CCapsuleSupport, CapsuleTransform>;
// Another hull: its pose expressed in this hull's frame.
struct LocalHull {
  LocalHull(const SMeshShape& x, const SMeshShape& hull) : record(x), adaptor(record) {
    // Only the pose in the copied record changes; no vertices are rewritten.
    record.pose = MeshRelativePose(hull, x.pose);
  }
  SMeshShape record;
  CHullSupport adaptor;
};

// x must already be in the hull's frame, while hull supplies both the data to solve against and
// the pose for the way back. Outputs are written only after the solver succeeds, so on false the
// caller's values stay as they were. normal and solved may be null.
bool Penetration(V4* onX, V4* onHull, const CSupportShape& x, const SMeshShape& hull, V4* normal,
                 CConvexPortalSolver* solved = nullptr) {
  const CHullLocalSupport h(hull.data);
  CConvexPortalSolver solver;
  solver.Init(x, h);
  V4 n;
  if (!solver.SolvePenetration(&n)) return false;
  *onX = BackToWorld(hull, solver.m_contactA);
  *onHull = BackToWorld(hull, solver.m_contactB);
  // n is a direction, hence w = 0: the hull's translation must not shift it. It is brought back to
  // unit length after the pose has been applied.
  if (normal) *normal = UnitOr(TransformDir(hull.pose, WithW(n, 0.0f)), WithW(n, 0.0f));
  // Contact reads the portal's feature numbers from this copy. The support h ends with this
  // function, so use the copy for stored results and not for another solve.
  if (solved) *solved = solver;
  return true;
}

bool Separation(V4* onX, V4* onHull, const CSupportShape& x, const SMeshShape& hull) {
  const CHullLocalSupport h(hull.data);
  CConvexPortalSolver solver;
  solver.Init(x, h);
  // Without closest points there is nothing to report, and neither output is written.
  if (!solver.SolveClosestPoints()) return false;
  *onX = BackToWorld(hull, solver.m_contactA);
  *onHull = BackToWorld(hull, solver.m_contactB);
  return true;
}

// A yes or no does not depend on the frame, so nothing is taken back through the pose.
bool Overlap(const CSupportShape& x, const SMeshShape& hull) {
  const CHullLocalSupport h(hull.data);
  CConvexPortalSolver solver;
  solver.Init(x, h);
  return solver.SolveOverlap();
}

// One contact: X's key by keyOfX(key, point on X, normal, solver), the
// hull's from the vertices behind the portal.
template <typename KeyOfX>
u32 Contact(CollisionContactSet* set, const CSupportShape& x, const SMeshShape& hull, KeyOfX keyOfX) {
  CConvexPortalSolver solver;
  V4 onX, onHull, n;
  if (!Penetration(&onX, &onHull, x, hull, &n, &solver)) return 0;
  // The solver yields a single contact, so slot 0 is overwritten and 1 is returned; set->count is
  // not written here. On a miss the return above leaves the set as it was.
  CollisionContact& c = set->contacts[0];
  c.pointA = onX;
  c.pointB = onHull;
  c.normal = n;
  u64 key = 0;
  // onX and n are in world space by now, which matches a key routine holding the caller's unmoved
  // x rather than the local record.
  keyOfX(&key, onX, n, solver);
  c.keyA = CutVertexKey(key);
  c.keyB = CutVertexKey(
      HullFeatureKey(GetHullView(hull.data), solver.m_featureB[1], solver.m_featureB[2], solver.m_featureB[3]));
  return 1;
}

// The key routine of a primitive X as a solver-contact key.
template <typename Shape, typename Key>
auto PrimitiveKey(const Shape& x, Key key) {
  // x is captured by reference, so the closure must not outlive the shape; here it is used up
  // inside the Contact call that receives it.
  return [&x, key](u64* out, const V4& point, const V4& n, const CConvexPortalSolver&) { key(out, x, point, n); };
}

}  // namespace

// Inside the macro, Local is a parameter that hides the template of that name. KeyOfX is pasted as
// an expression into the body, so the x it mentions is the generated function's own parameter.
#define TALV_HULL_PAIR(Name, Type, Local, KeyOfX)                                                             \
  bool ComputePenetration##Name##Hull(V4* onX, V4* onHull, const Type& x, const SMeshShape& h, V4* normal) { \
    const Local local(x, h);                                                                                  \
    return Penetration(onX, onHull, local.adaptor, h, normal);                                                \
  }                                                                                                           \
  bool ComputeSeparation##Name##Hull(V4* onX, V4* onHull, const Type& x, const SMeshShape& h) {              \
    const Local local(x, h);                                                                                  \
    return Separation(onX, onHull, local.adaptor, h);                                                         \
  }                                                                                                           \
  bool TestOverlap##Name##Hull(const Type& x, const SMeshShape& h) {                                         \
    const Local local(x, h);                                                                                  \
    return Overlap(local.adaptor, h);                                                                         \
  }                                                                                                           \
  u32 CollectContacts##Name##Hull(CollisionContactSet* set, const Type& x, const SMeshShape& h) {            \
    const Local local(x, h);                                                                                  \
    return Contact(set, local.adaptor, h, KeyOfX);                                                            \
  }

TALV_HULL_PAIR(Box, SBoxShape, LocalBox, PrimitiveKey(x, BoxKey))
TALV_HULL_PAIR(Cylinder, SCapsuleShape, LocalCylinder, PrimitiveKey(x, CylinderKey))
TALV_HULL_PAIR(Capsule, SCapsuleShape, LocalCapsule, PrimitiveKey(x, CapsuleKey))
TALV_HULL_PAIR(Triangle, STriangle, LocalTriangle, PrimitiveKey(x, TriangleKey))
// X's hull key comes from the vertices behind its portal points, taken in
// the order p1, p3, p2.
TALV_HULL_PAIR(Hull, SMeshShape, LocalHull,
               ([&x](u64* out, const V4&, const V4&, const CConvexPortalSolver& solver) {
                 *out = HullFeatureKey(GetHullView(x.data), solver.m_featureA[1], solver.m_featureA[3],
                                       solver.m_featureA[2]);
               }))
#undef TALV_HULL_PAIR

u32 CollectContactsSphereHull(CollisionContactSet* set, const SSphereShape& x, const SMeshShape& h) {
  const LocalSphere local(x, h);
  return Contact(set, local.adaptor, h, PrimitiveKey(x, SphereKey));
}

// ---- Forms for meshes and height maps ----------------------------------------------------------

bool ComputeSeparationBoundingBoxHull(V4* onBox, V4* onHull, const SBoundingBox& box, const SMeshShape& h) {
  SBoxShape b;
  BoundingBoxToBox(box, &b);
  return ComputeSeparationBoxHull(onBox, onHull, b, h);
}
// Separation reports no normal, so exchanging the two output arguments is all this order needs.
bool ComputeSeparationHullBoundingBox(V4* onHull, V4* onBox, const SMeshShape& h, const SBoundingBox& box) {
  return ComputeSeparationBoundingBoxHull(onBox, onHull, box, h);
}
bool TestOverlapBoundingBoxHull(const SBoundingBox& box, const SMeshShape& h) {
  SBoxShape b;
  BoundingBoxToBox(box, &b);
  return TestOverlapBoxHull(b, h);
}
bool TestOverlapHullBoundingBox(const SMeshShape& h, const SBoundingBox& box) { return TestOverlapBoundingBoxHull(box, h); }

bool ComputeSeparationHullTriangle(V4* onHull, V4* onTriangle, const SMeshShape& h, const STriangle& t) {
  return ComputeSeparationTriangleHull(onTriangle, onHull, t, h);
}
bool ComputePenetrationHullTriangle(V4* onHull, V4* onTriangle, const SMeshShape& h, const STriangle& t, V4* normal) {
  // A penetration normal has a direction from one shape to the other, so it must be turned round
  // along with the exchange of points.
  return SwappedPenetration(onHull, onTriangle, h, t, normal, ComputePenetrationTriangleHull);
}
bool TestOverlapHullTriangle(const SMeshShape& h, const STriangle& t) { return TestOverlapTriangleHull(t, h); }
u32 CollectContactsHullTriangle(CollisionContactSet* set, const SMeshShape& h, const STriangle& t) {
  const u32 n = CollectContactsTriangleHull(set, t, h);
  // The triangle-first form wrote the triangle as A and the hull as B; this order promises the
  // reverse. When n is 0 the loop does not run and the set stays untouched.
  for (u32 i = 0; i < n; ++i) SwapContact(&set->contacts[i]);
  return n;
}

}  // namespace orgl
