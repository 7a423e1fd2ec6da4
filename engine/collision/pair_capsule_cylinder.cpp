// Pairs of boxes, cylinders and capsules, and cylinders and capsules
// against triangles: the segment kernels or the portal solver, with the
// outputs in the pair's order.
#include "engine/collision/pair_common.h"
#include "engine/collision/segment_kernels.h"

namespace orgl {

using namespace cvec;
using namespace pairs;

namespace {

// Writes the points only when the kernel's answer is the one asked for.
template <typename Kernel>
bool WriteWhen(bool wanted, V4* onA, V4* onB, Kernel kernel) {
  // The kernels return true for shapes apart and false for overlap. Collecting the points in
  // locals leaves the caller's outputs untouched when the answer is not the wanted one.
  V4 a, b;
  if (kernel(&a, &b) != wanted) return false;
  *onA = a;
  *onB = b;
  return true;
}

bool TriangleCylinderPenetration(V4* onTriangle, V4* onCylinder, const STriangle& t, const SCapsuleShape& c,
                                 V4* normal) {
  // Takes the triangle first, the reverse of the public routine, which is why that one goes
  // through SwappedPenetration.
  return PortalPenetration(onTriangle, onCylinder, CTriangleSupport(t), CCylinderSupport(c), normal);
}

}  // namespace

// ---- Box, cylinder ------------------------------------------------------------------------

bool ComputePenetrationBoxCylinder(V4* onBox, V4* onCylinder, const SBoxShape& b, const SCapsuleShape& c,
                                   V4* normal) {
  V4 n;
  // False is the wanted answer because penetration needs overlap. The normal is collected in a
  // local even if the caller passed null, and copied out only on success.
  if (!WriteWhen(false, onBox, onCylinder, [&](V4* p, V4* q) { return BoxCylinderKernel(p, q, b, c, &n); }))
    return false;
  if (normal) *normal = n;
  return true;
}
u32 CollectContactsBoxCylinder(CollisionContactSet* set, const SBoxShape& b, const SCapsuleShape& c) {
  // Yields at most one contact, written to the set's first slot, and returns how many were
  // written. The cylinder's key is taken with the negated normal, the way its surface faces the
  // box.
  return ContactFromPenetration(set, b, c, ComputePenetrationBoxCylinder, BoxKey, CylinderKey);
}
bool ComputeSeparationBoxCylinder(V4* onBox, V4* onCylinder, const SBoxShape& b, const SCapsuleShape& c) {
  // The same kernel as for penetration with the opposite answer wanted, so for one pair just one
  // of the two routines succeeds.
  return WriteWhen(true, onBox, onCylinder, [&](V4* p, V4* q) { return BoxCylinderKernel(p, q, b, c, nullptr); });
}
bool TestOverlapBoxCylinder(const SBoxShape& b, const SCapsuleShape& c) {
  // The points are discarded; the kernel just needs somewhere to write them.
  V4 p, q;
  return !BoxCylinderKernel(&p, &q, b, c, nullptr);
}

bool ComputeSeparationBoundingBoxCylinder(V4* onBox, V4* onCylinder, const SBoundingBox& box, const SCapsuleShape& c) {
  SBoxShape b;
  // The axis-aligned box is turned into an oriented one so that the oriented routine can serve
  // both.
  BoundingBoxToBox(box, &b);
  return ComputeSeparationBoxCylinder(onBox, onCylinder, b, c);
}
bool TestOverlapBoundingBoxCylinder(const SBoundingBox& box, const SCapsuleShape& c) {
  SBoxShape b;
  BoundingBoxToBox(box, &b);
  return TestOverlapBoxCylinder(b, c);
}

// ---- Box, capsule ---------------------------------------------------------------------------

bool ComputePenetrationBoxCapsule(V4* onBox, V4* onCapsule, const SBoxShape& b, const SCapsuleShape& c, V4* normal) {
  // Despite its name, the helper takes the box first, so nothing is exchanged here.
  return CapsuleBoxPenetration(onBox, onCapsule, b, c, normal);
}
u32 CollectContactsBoxCapsule(CollisionContactSet* set, const SBoxShape& b, const SCapsuleShape& c) {
  return ContactFromPenetration(set, b, c, ComputePenetrationBoxCapsule, BoxKey, CapsuleKey);
}
bool ComputeSeparationBoxCapsule(V4* onBox, V4* onCapsule, const SBoxShape& b, const SCapsuleShape& c) {
  return CapsuleBoxSeparation(onBox, onCapsule, b, c);
}
bool TestOverlapBoxCapsule(const SBoxShape& b, const SCapsuleShape& c) {
  const SSegment segment = GetCapsuleSegment(c);
  SSegmentBoxState state;
  // The state has to be set up from this box and segment before the closest-point query reads it.
  SegmentBoxSetUp(&state, b, segment);
  V4 q, s;
  // False means that the capsule's core segment already meets the box, which is overlap whatever
  // the radius. Otherwise q, the box point nearest the segment, decides: the shapes overlap if the
  // capsule contains it.
  if (!ClosestPointsSegmentBox(state, &q, &s)) return true;
  return CapsuleContainsPoint(c, q);
}

bool ComputeSeparationCapsuleBoundingBox(V4* onCapsule, V4* onBox, const SCapsuleShape& c, const SBoundingBox& box) {
  // The helper works in box, capsule order, so both the shapes and the output pointers are
  // exchanged.
  return CapsuleBoundingBoxSeparation(onBox, onCapsule, box, c);
}
bool TestOverlapCapsuleBoundingBox(const SCapsuleShape& c, const SBoundingBox& box) {
  V4 q, s;
  // The same two-step test as for the oriented box, but this query needs no prepared state.
  if (!ClosestPointsSegmentBoundingBox(&q, &s, box, GetCapsuleSegment(c))) return true;
  return CapsuleContainsPoint(c, q);
}

// ---- Cylinder pairs through the portal solver -------------------------------------------------

#define TALV_PORTAL_PAIR(Name, AdaptorA, AdaptorB, KeyA, KeyB)                                              \
  bool ComputePenetration##Name(V4* onA, V4* onB, const SCapsuleShape& a, const SCapsuleShape& b, V4* normal) { \
    return PortalPenetration(onA, onB, AdaptorA(a), AdaptorB(b), normal);                                     \
  }                                                                                                           \
  u32 CollectContacts##Name(CollisionContactSet* set, const SCapsuleShape& a, const SCapsuleShape& b) {        \
    return ContactFromPenetration(set, a, b, ComputePenetration##Name, KeyA, KeyB);                           \
  }                                                                                                           \
  bool ComputeSeparation##Name(V4* onA, V4* onB, const SCapsuleShape& a, const SCapsuleShape& b) {             \
    return PortalSeparation(onA, onB, AdaptorA(a), AdaptorB(b));                                              \
  }                                                                                                           \
  bool TestOverlap##Name(const SCapsuleShape& a, const SCapsuleShape& b) {                                    \
    return PortalOverlap(AdaptorA(a), AdaptorB(b));                                                           \
  }
// Each use defines four functions, here ComputePenetrationCylinderCylinder and its contact,
// separation and overlap companions. Both solids share the type SCapsuleShape, so only the
// adaptors and keys decide which is meant; passing shapes to CylinderCapsule in the wrong order
// still compiles.
TALV_PORTAL_PAIR(CylinderCylinder, CCylinderSupport, CCylinderSupport, CylinderKey, CylinderKey)
TALV_PORTAL_PAIR(CylinderCapsule, CCylinderSupport, CCapsuleSupport, CylinderKey, CapsuleKey)
#undef TALV_PORTAL_PAIR

bool ComputePenetrationCylinderTriangle(V4* onCylinder, V4* onTriangle, const SCapsuleShape& c, const STriangle& t,
                                        V4* normal) {
  // The inner routine's normal runs from triangle to cylinder and is negated for this order: (0,
  // 1, 0) comes back as (0, -1, 0). A null normal is passed through and skipped.
  return SwappedPenetration(onCylinder, onTriangle, c, t, normal, TriangleCylinderPenetration);
}
u32 CollectContactsCylinderTriangle(CollisionContactSet* set, const SCapsuleShape& c, const STriangle& t) {
  return ContactFromPenetration(set, c, t, ComputePenetrationCylinderTriangle, CylinderKey, TriangleKey);
}
bool ComputeSeparationCylinderTriangle(V4* onCylinder, V4* onTriangle, const SCapsuleShape& c, const STriangle& t) {
  // With no normal to negate, exchanging the output pointers is enough to put the triangle first.
  return PortalSeparation(onTriangle, onCylinder, CTriangleSupport(t), CCylinderSupport(c));
}
bool TestOverlapCylinderTriangle(const SCapsuleShape& c, const STriangle& t) {
  // Overlap does not depend on the order; the triangle goes first as in the other
  // cylinder-triangle queries.
  return PortalOverlap(CTriangleSupport(t), CCylinderSupport(c));
}

// ---- Capsule pairs ------------------------------------------------------------------------------

bool ComputePenetrationCapsuleCapsule(V4* onA, V4* onB, const SCapsuleShape& a, const SCapsuleShape& b,
                                      V4* normal) {
  V4 n;
  // A false kernel answer means overlap, so only then are the points and the normal passed on.
  if (!WriteWhen(false, onA, onB, [&](V4* p, V4* q) { return CapsuleCapsuleKernel(p, q, a, b, &n); })) return false;
  if (normal) *normal = n;
  return true;
}
u32 CollectContactsCapsuleCapsule(CollisionContactSet* set, const SCapsuleShape& a, const SCapsuleShape& b) {
  // Both sides use CapsuleKey, but a's key is taken with the normal and b's with its negation.
  return ContactFromPenetration(set, a, b, ComputePenetrationCapsuleCapsule, CapsuleKey, CapsuleKey);
}
bool ComputeSeparationCapsuleCapsule(V4* onA, V4* onB, const SCapsuleShape& a, const SCapsuleShape& b) {
  // No normal is requested, since only the closest points are reported for capsules apart.
  return WriteWhen(true, onA, onB, [&](V4* p, V4* q) { return CapsuleCapsuleKernel(p, q, a, b, nullptr); });
}
bool TestOverlapCapsuleCapsule(const SCapsuleShape& a, const SCapsuleShape& b) {
  V4 p, q;
  return !CapsuleCapsuleKernel(&p, &q, a, b, nullptr);
}

bool ComputePenetrationCapsuleTriangle(V4* onCapsule, V4* onTriangle, const SCapsuleShape& c, const STriangle& t,
                                       V4* normal) {
  // CapsuleTrianglePenetration answers in triangle, capsule order, so points and normal are turned
  // round here.
  return SwappedPenetration(onCapsule, onTriangle, c, t, normal, CapsuleTrianglePenetration);
}
u32 CollectContactsCapsuleTriangle(CollisionContactSet* set, const SCapsuleShape& c, const STriangle& t) {
  return ContactFromPenetration(set, c, t, ComputePenetrationCapsuleTriangle, CapsuleKey, TriangleKey);
}
bool ComputeSeparationCapsuleTriangle(V4* onCapsule, V4* onTriangle, const SCapsuleShape& c, const STriangle& t) {
  // The helper expects the triangle first, for its outputs as well as its shapes.
  return CapsuleTriangleSeparation(onTriangle, onCapsule, t, c);
}
bool TestOverlapCapsuleTriangle(const SCapsuleShape& c, const STriangle& t) {
  V4 q, s;
  // A core segment that meets the triangle is overlap at once. Otherwise the triangle's nearest
  // point q is tested against the capsule, which brings in the radius.
  if (!ClosestPointsSegmentTriangle(t, GetCapsuleSegment(c), &q, &s)) return true;
  return CapsuleContainsPoint(c, q);
}

}  // namespace orgl
