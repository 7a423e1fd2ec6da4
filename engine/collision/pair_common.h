#pragma once
// Shared by the pair routine files: contacts made from a penetration, the
// portal-solver entries, and the feature-key routines in one signature.
#include "engine/collision/pair_tests.h"
#include "engine/collision/portal_solver.h"
#include "engine/collision/vector_ops.h"

namespace orgl::pairs {

// Feature-key routines as (key, shape, point on it, direction it faces).
inline void BoxKey(u64* key, const SBoxShape& box, const S_FLOAT_VECTOR4& p, const S_FLOAT_VECTOR4& d) {
  BoxFeatureKey(key, box, p, d);
}
inline void CapsuleKey(u64* key, const SCapsuleShape& c, const S_FLOAT_VECTOR4& p, const S_FLOAT_VECTOR4& d) {
  CapsuleFeatureKey(key, c, p, d);
}
inline void CylinderKey(u64* key, const SCapsuleShape& c, const S_FLOAT_VECTOR4& p, const S_FLOAT_VECTOR4& d) {
  CylinderFeatureKey(key, c, p, d);
}
inline void SphereKey(u64* key, const SSphereShape&, const S_FLOAT_VECTOR4&, const S_FLOAT_VECTOR4&) {
  SphereFeatureKey(key);
}
inline void TriangleKey(u64* key, const STriangle&, const S_FLOAT_VECTOR4&, const S_FLOAT_VECTOR4&) {
  TriangleFeatureKey(key);
}

// One contact from a penetration routine: A's key from its point and the
// normal, B's from its point and the negated normal; vertex keys cut.
template <typename A, typename B, typename Penetrate, typename KeyA, typename KeyB>
u32 ContactFromPenetration(CollisionContactSet* set, const A& a, const B& b, Penetrate penetrate, KeyA keyA,
                           KeyB keyB) {
  S_FLOAT_VECTOR4 pa, pb, n;
  if (!penetrate(&pa, &pb, a, b, &n)) return 0;
  CollisionContact& c = set->contacts[0];
  c.pointA = cvec::AsPoint(pa);
  c.pointB = cvec::AsPoint(pb);
  c.normal = n;
  u64 ka = 0, kb = 0;
  keyA(&ka, a, c.pointA, n);
  keyB(&kb, b, c.pointB, cvec::WithW(cvec::Neg(n), 0.0f));
  c.keyA = CutVertexKey(ka);
  c.keyB = CutVertexKey(kb);
  return 1;
}

// The solver's three questions on two adaptors; points with w 1.
inline bool PortalPenetration(S_FLOAT_VECTOR4* onA, S_FLOAT_VECTOR4* onB, const CSupportShape& a,
                              const CSupportShape& b, S_FLOAT_VECTOR4* normal) {
  CConvexPortalSolver solver;
  solver.Init(a, b);
  if (!solver.SolvePenetration(normal)) return false;
  *onA = cvec::AsPoint(solver.m_contactA);
  *onB = cvec::AsPoint(solver.m_contactB);
  return true;
}

inline bool PortalSeparation(S_FLOAT_VECTOR4* onA, S_FLOAT_VECTOR4* onB, const CSupportShape& a,
                             const CSupportShape& b) {
  CConvexPortalSolver solver;
  solver.Init(a, b);
  if (!solver.SolveClosestPoints()) return false;
  *onA = cvec::AsPoint(solver.m_contactA);
  *onB = cvec::AsPoint(solver.m_contactB);
  return true;
}

inline bool PortalOverlap(const CSupportShape& a, const CSupportShape& b) {
  CConvexPortalSolver solver;
  solver.Init(a, b);
  return solver.SolveOverlap();
}

// A routine of (B, A) answered for (A, B): points exchanged, normal negated.
template <typename A, typename B, typename Penetrate>
bool SwappedPenetration(S_FLOAT_VECTOR4* onA, S_FLOAT_VECTOR4* onB, const A& a, const B& b, S_FLOAT_VECTOR4* normal,
                        Penetrate penetrate) {
  if (!penetrate(onB, onA, b, a, normal)) return false;
  if (normal) *normal = cvec::WithW(cvec::Neg(*normal), 0.0f);
  return true;
}

}  // namespace orgl::pairs
