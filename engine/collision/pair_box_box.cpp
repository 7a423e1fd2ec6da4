// Box against box: separating axes, penetration, separation and contacts.
#include <cfloat>
#include <cmath>

#include "engine/collision/pair_tests.h"
#include "engine/collision/segment_kernels.h"
#include "engine/collision/vector_ops.h"

namespace orgl {

using namespace cvec;

namespace {

f32 Half(const SBoxShape& box, int k) { return Comp(box.halfExtents, k); }

// Points of a face axis: the other box's deepest point moved into the
// reference face's slab, and that point pressed onto the face plane.
void FaceAxisPoints(const SBoxShape& reference, int k, const V4& n, const SBoxShape& other, V4* facePoint,
                    V4* otherPoint) {
  const V4 p = BoxSupport(other, Neg(n));
  const V4 offset = Sub(p, reference.centre);
  // q keeps its depth along axis k and is clamped on the other two, so it stays over the face.
  // With half extents of 1 and a deepest point at (0.8, 1.5, 0) against the +x face, q is (0.8, 1,
  // 0).
  V4 q = MulAdd(reference.centre, reference.axis[k], Dot3(offset, reference.axis[k]));
  for (int m = 0; m < 3; ++m) {
    if (m == k) continue;
    const f32 h = Half(reference, m);
    q = MulAdd(q, reference.axis[m], std::fmin(std::fmax(Dot3(offset, reference.axis[m]), -h), h));
  }
  // d is the height of q over the face plane, negative inside the box: -0.2 in that example, which
  // puts the face point at (1, 1, 0). At or above the plane, within the small tolerance, both
  // points are the same.
  const f32 d = Dot3(Sub(q, MulAdd(reference.centre, n, Half(reference, k))), n);
  *facePoint = d >= -kCollisionEpsilonSmall ? q : MulAdd(q, n, -d);
  *otherPoint = q;
}

// The vertex or edge of a box facing a direction, for an edge axis.
struct SEdgeOrVertex {
  // The point is a corner when isEdge is false and the middle of the edge when it is true. The
  // edge is filled either way, collapsed to the point for a corner.
  V4 point;
  SSegment edge;
  bool isEdge;
};
SEdgeOrVertex FacingEdge(const SBoxShape& box, const V4& direction) {
  V4 p = box.centre;
  // An axis square to the direction, within kCollisionEpsilon, has no facing side and becomes the
  // edge's axis. If two are, the last wins and the edge runs through the middle of the face: for
  // +x on a cube of half extent 1, from (1, 0, 1) to (1, 0, -1).
  int edgeAxis = -1;
  for (int m = 0; m < 3; ++m) {
    const f32 c = Dot3(box.axis[m], direction);
    if (c > kCollisionEpsilon) p = MulAdd(p, box.axis[m], Half(box, m));
    else if (c < -kCollisionEpsilon) p = MulAdd(p, box.axis[m], -Half(box, m));
    else edgeAxis = m;
  }
  SEdgeOrVertex r{p, {p, p}, edgeAxis >= 0};
  if (r.isEdge) {
    r.edge.a = MulAdd(p, box.axis[edgeAxis], Half(box, edgeAxis));
    r.edge.b = MulAdd(p, box.axis[edgeAxis], -Half(box, edgeAxis));
  }
  return r;
}

V4 EdgeAxis(const SBoxSatState& s, u32 index) {
  // Index 11 gives i = 1 and j = 2. The cross product must not vanish: BoxSatTest marks
  // near-parallel pairs with FLT_MAX, which keeps them from being chosen. The result points from a
  // to b.
  const u32 i = (index - 6) / 3, j = (index - 6) % 3;
  V4 n = Unit3(Cross3(s.a->axis[i], s.b->axis[j]));
  if (Dot3(n, Sub(s.b->centre, s.a->centre)) < 0.0f) n = Neg(n);
  return n;
}

// The points of the chosen axis; the record's normal becomes the axis.
void AxisPoints(SBoxSatState* s, V4* onA, V4* onB) {
  const SBoxShape& a = *s->a;
  const SBoxShape& b = *s->b;
  const V4 T = Sub(b.centre, a.centre);
  const u32 index = s->axis;
  if (index < 6) {
    const bool referenceA = index < 3;
    const SBoxShape& reference = referenceA ? a : b;
    const int k = static_cast<int>(referenceA ? index : index - 3);
    V4 n = WithW(reference.axis[k], 0.0f);
    // n points from the reference box to the other, so the recorded normal runs from b to a when b
    // is the reference. A caller that needs one fixed direction has to turn it.
    if (Dot3(n, referenceA ? T : Neg(T)) < 0.0f) n = Neg(n);
    V4 facePoint, otherPoint;
    FaceAxisPoints(reference, k, n, referenceA ? b : a, &facePoint, &otherPoint);
    *onA = referenceA ? facePoint : otherPoint;
    *onB = referenceA ? otherPoint : facePoint;
    s->normal = n;
    return;
  }
  const V4 n = EdgeAxis(*s, index);
  const SEdgeOrVertex fa = FacingEdge(a, n), fb = FacingEdge(b, Neg(n));
  if (fa.isEdge && fb.isEdge) {
    ClosestPointsSegmentSegment(onA, onB, fa.edge, fb.edge);
  } else if (fa.isEdge) {
    *onA = SegmentClosestPoint(fa.edge, fb.point);
    *onB = fb.point;
  } else if (fb.isEdge) {
    *onA = fa.point;
    *onB = SegmentClosestPoint(fb.edge, fa.point);
  } else {
    *onA = fa.point;
    *onB = fb.point;
  }
  s->normal = n;
}

// ---- Contacts -----------------------------------------------------------------------------

u32 FaceMaskOf(int k, bool positive) { return positive ? BoxPlusBit(k) : BoxMinusBit(k); }

u64 FaceKey(u32 mask) { return MakeIndexFeatureKey(eFEATURE_FACE, mask); }
u64 EdgeKey(u32 c0, u32 c1) { return NormalizeEdgeKey(MakeFeatureKey(eFEATURE_EDGE, c0, c1)); }
u64 VertexKey(u32 corner) { return MakeFeatureKey(eFEATURE_VERTEX, corner); }

// A reference face: its box, outward normal, plane, corners and masks.
struct SReferenceFace {
  // The box is held by pointer and must outlive the face. A point is outside the face when Dot3(n,
  // p) + d is positive. The corners must run around the face, since EdgeFaceContact joins each
  // with the next to get its four edges.
  const SBoxShape* box;
  int axis;
  u32 mask;
  V4 n;
  f32 d;
  V4 corners[4];
  u32 cornerMasks[4];
};

SReferenceFace MakeReferenceFace(const SBoxShape& box, int k, bool positive) {
  SReferenceFace f;
  f.box = &box;
  f.axis = k;
  f.mask = FaceMaskOf(k, positive);
  f.n = Unit3(box.axis[k]);
  if (!positive) f.n = Neg(f.n);
  BoxFaceCornerMasks(f.mask, f.cornerMasks);
  for (int i = 0; i < 4; ++i) f.corners[i] = BoxCornerPoint(box, f.cornerMasks[i]);
  f.d = -Dot3(f.n, f.corners[0]);
  return f;
}

// One contact as points on the reference and the incident box and their keys.
struct SBoxContact {
  // Roles here are reference and incident, not a and b; CollectContactsBoxBox maps them back at
  // the end.
  V4 onReference, onIncident;
  u64 referenceKey, incidentKey;
};

SBoxContact FaceFaceContact(const SReferenceFace& f, const SBoxShape& incident, u32 incidentMask) {
  SBoxContact c;
  FaceAxisPoints(*f.box, f.axis, f.n, incident, &c.onReference, &c.onIncident);
  c.referenceKey = FaceKey(f.mask);
  c.incidentKey = FaceKey(incidentMask);
  return c;
}

SBoxContact FaceVertexContact(const SReferenceFace& f, const V4& corner, u32 cornerMask) {
  const f32 height = Dot3(f.n, corner) + f.d;
  return {MulAdd(corner, f.n, -height), corner, FaceKey(f.mask), VertexKey(cornerMask)};
}

// Weighs two kinds of contact: an incident end inside the reference box, reported as face against
// vertex, and the incident edge paired with one of the face's edges. The deeper one wins. If
// neither exists, the face edge whose connecting line follows the normal best is used.
SBoxContact EdgeFaceContact(const SReferenceFace& f, const V4 ends[2], const u32 endMasks[2], const V4& contactNormal) {
  // The deepest incident end inside the reference box.
  int vertex = -1;
  f32 vertexDistance = FLT_MAX;
  for (int e = 0; e < 2; ++e) {
    if (!BoxContainsPoint(*f.box, ends[e])) continue;
    f32 distance = Dot3(f.n, ends[e]) + f.d;
    // An end inside the box has a height of zero or less, but rounding can lift it slightly.
    // Forcing the sign keeps the smallest value the deepest end.
    if (distance > 0.0f) distance = -distance;
    if (distance < vertexDistance) {
      vertexDistance = distance;
      vertex = e;
    }
  }
  const SSegment incidentEdge{ends[0], ends[1]};
  int kept = -1, largest = 0;
  f32 keptDistance = -1.0f, largestValue = -FLT_MAX;
  V4 keptPoints[2], largestPoints[2];
  for (int e = 0; e < 4; ++e) {
    const SSegment faceEdge{f.corners[e], f.corners[(e + 1) % 4]};
    V4 onFace, onIncident;
    const bool apart = ClosestPointsSegmentSegment(&onFace, &onIncident, faceEdge, incidentEdge);
    const V4 between = Sub(onFace, onIncident);
    // This is the cosine, without its sign, between the connecting line and the normal, so
    // contactNormal may point either way. Segments that meet count as 1.
    const f32 value = apart ? std::fabs(Dot3(UnitOr(between, contactNormal), contactNormal)) : 1.0f;
    if (value >= largestValue) {
      largestValue = value;
      largest = e;
      largestPoints[0] = onFace;
      largestPoints[1] = onIncident;
    }
    // The band around 1 admits lines up to about 0.01 radians, or 0.6 degrees, off the normal.
    const bool candidate = !apart || (value >= 0.99995f && value <= 1.00005f);
    const f32 distance = LengthSq3(between);
    if (candidate && distance > keptDistance) {
      keptDistance = distance;
      kept = e;
      keptPoints[0] = onFace;
      keptPoints[1] = onIncident;
    }
  }
  // keptDistance is a squared length, so the depth is squared too: an end 0.3 deep gives 0.09 and
  // beats an edge pair at 0.04. With no pair it is still -1 and the end wins; on a tie the edge
  // pair stays.
  if (vertex >= 0 && vertexDistance * vertexDistance > keptDistance) {
    const f32 signedHeight = Dot3(f.n, ends[vertex]) + f.d;
    return {MulAdd(ends[vertex], f.n, -signedHeight), ends[vertex], FaceKey(f.mask), VertexKey(endMasks[vertex])};
  }
  const int edge = kept >= 0 ? kept : largest;
  const V4* points = kept >= 0 ? keptPoints : largestPoints;
  return {points[0], points[1], EdgeKey(f.cornerMasks[edge], f.cornerMasks[(edge + 1) % 4]),
          EdgeKey(endMasks[0], endMasks[1])};
}

// The contact of a reference face against whatever the incident box offers
// along −n.
SBoxContact ContactOnFace(const SReferenceFace& f, const SBoxShape& incident, const V4& contactNormal) {
  V4 points[4];
  u32 masks[4];
  const u32 count = BoxSupportFeature(points, masks, incident, Neg(f.n));
  // The bits that all four corner masks share are those of the face they lie on.
  if (count == 4) return FaceFaceContact(f, incident, masks[0] & masks[1] & masks[2] & masks[3]);
  if (count == 2) return EdgeFaceContact(f, points, masks, contactNormal);
  if (count == 1) return FaceVertexContact(f, points[0], masks[0]);
  return FaceFaceContact(f, incident, 0);
}

// The face a box offers along d as a reference face.
SReferenceFace FacingFace(const SBoxShape& box, u32 faceMask) {
  // The first set bit decides, and a mask without side bits falls back to the plus side of axis 0.
  for (int k = 0; k < 3; ++k) {
    if (faceMask & BoxPlusBit(k)) return MakeReferenceFace(box, k, true);
    if (faceMask & BoxMinusBit(k)) return MakeReferenceFace(box, k, false);
  }
  return MakeReferenceFace(box, 0, true);
}

}  // namespace

// ---- Separating axes ---------------------------------------------------------------------------

bool BoxSatTest(SBoxSatState* s, const SBoxShape& a, const SBoxShape& b) {
  // The state keeps pointers to both boxes for EdgeAxis and AxisPoints, so they must outlive it.
  // An early false leaves the later entries unset, so ChooseBoxContactAxis may run only after a
  // true result.
  s->a = &a;
  s->b = &b;
  const V4 T = Sub(b.centre, a.centre);
  for (int i = 0; i < 3; ++i) {
    f32 reach = Half(a, i);
    for (int j = 0; j < 3; ++j) {
      s->r[i][j] = Dot3(a.axis[i], b.axis[j]);
      s->absR[i][j] = std::fabs(s->r[i][j]);
      reach += Half(b, j) * s->absR[i][j];
    }
    s->t[i] = Dot3(T, a.axis[i]);
    // Overlap is both boxes' reach along the axis less the distance between centres. Aligned cubes
    // of half extent 1 with centres 1.5 apart give 2 - 1.5 = 0.5. Exactly 0, mere touching, still
    // counts as overlapping.
    s->overlap[i] = reach - std::fabs(s->t[i]);
    if (s->overlap[i] < 0.0f) return false;
  }
  for (int j = 0; j < 3; ++j) {
    f32 reach = Half(b, j);
    for (int i = 0; i < 3; ++i) reach += Half(a, i) * s->absR[i][j];
    s->overlap[3 + j] = reach - std::fabs(Dot3(T, b.axis[j]));
    if (s->overlap[3 + j] < 0.0f) return false;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      f32& overlap = s->overlap[6 + 3 * i + j];
      // If either entry is near zero, the cross product lies along a face axis of a, tested above,
      // or has almost no length. FLT_MAX takes the pair out of the choice and keeps the later
      // division away from zero.
      if (s->absR[i1][j] <= kCollisionEpsilon || s->absR[i2][j] <= kCollisionEpsilon) {
        overlap = FLT_MAX;
        continue;
      }
      // The cross product is not unit length, so this overlap is scaled by its length. The sign is
      // enough here; ChooseBoxContactAxis divides the length out.
      overlap = Half(a, i1) * s->absR[i2][j] + Half(a, i2) * s->absR[i1][j] + Half(b, j1) * s->absR[i][j2] +
                Half(b, j2) * s->absR[i][j1] - std::fabs(s->t[i2] * s->r[i1][j] - s->t[i1] * s->r[i2][j]);
      if (overlap < 0.0f) return false;
    }
  }
  return true;
}

u32 ChooseBoxContactAxis(SBoxSatState* s) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      f32& overlap = s->overlap[6 + 3 * i + j];
      if (overlap == FLT_MAX) continue;
      // These two entries give the cross product's length: 0.3 and 0.4 make 0.5, so a stored
      // overlap of 0.1 is a depth of 0.2 before the bias. The result overwrites the entry, so this
      // may run only once per BoxSatTest.
      const f32 r1 = s->r[(i + 1) % 3][j], r2 = s->r[(i + 2) % 3][j];
      overlap = overlap / std::sqrt(r1 * r1 + r2 * r2) * kBoxEdgeAxisBias;
    }
  // The strict comparison gives ties to the lower index: faces of a, then faces of b, then edge
  // pairs.
  u32 best = 0;
  for (u32 k = 1; k < 15; ++k)
    if (s->overlap[k] < s->overlap[best]) best = k;
  s->axis = best;
  return best;
}

bool TestOverlapBoxBox(const SBoxShape& a, const SBoxShape& b) {
  SBoxSatState s;
  return BoxSatTest(&s, a, b);
}

bool ComputePenetrationBoxBox(V4* onA, V4* onB, const SBoxShape& a, const SBoxShape& b, V4* normal) {
  SBoxSatState s;
  if (!BoxSatTest(&s, a, b)) return false;
  ChooseBoxContactAxis(&s);
  AxisPoints(&s, onA, onB);
  *onA = AsPoint(*onA);
  *onB = AsPoint(*onB);
  // The recorded normal may run either way, so the caller's copy is turned to point from a to b.
  if (normal) {
    const V4 n = WithW(s.normal, 0.0f);
    *normal = Dot3(n, Sub(b.centre, a.centre)) < 0.0f ? Neg(n) : n;
  }
  return true;
}

bool ComputeSeparationBoxBox(V4* onA, V4* onB, const SBoxShape& a, const SBoxShape& b) {
  SBoxSatState s;
  if (BoxSatTest(&s, a, b)) return false;
  // Alternating projection: starting at a's support point towards b, each step moves to the
  // closest point on the other box, so the distance does not grow. The number of rounds is fixed
  // at two.
  V4 p = BoxSupport(a, Sub(b.centre, a.centre)), q;
  for (int i = 0; i < 2; ++i) {
    q = BoxClosestPoint(b, p);
    p = BoxClosestPoint(a, q);
  }
  *onA = AsPoint(p);
  *onB = AsPoint(q);
  return true;
}

bool ComputeSeparationBoxBoundingBox(V4* onBox, V4* onOther, const SBoxShape& box, const SBoundingBox& other) {
  SBoxShape b;
  BoundingBoxToBox(other, &b);
  return ComputeSeparationBoxBox(onBox, onOther, box, b);
}

bool TestOverlapBoxBoundingBox(const SBoxShape& box, const SBoundingBox& other) {
  SBoxShape b;
  BoundingBoxToBox(other, &b);
  return TestOverlapBoxBox(box, b);
}

u32 CollectContactsBoxBox(CollisionContactSet* set, const SBoxShape& a, const SBoxShape& b) {
  SBoxSatState s;
  // Nothing is written when the boxes are apart; otherwise one contact overwrites contacts[0].
  if (!BoxSatTest(&s, a, b)) return 0;
  const u32 index = ChooseBoxContactAxis(&s);
  const V4 T = Sub(b.centre, a.centre);
  SBoxContact c;
  bool referenceIsA = true;
  V4 normal;
  if (index < 6) {
    referenceIsA = index < 3;
    const SBoxShape& reference = referenceIsA ? a : b;
    const int k = static_cast<int>(referenceIsA ? index : index - 3);
    const bool positive = Dot3(reference.axis[k], referenceIsA ? T : Neg(T)) >= 0.0f;
    const SReferenceFace face = MakeReferenceFace(reference, k, positive);
    normal = Neg(face.n);
    c = ContactOnFace(face, referenceIsA ? b : a, normal);
  } else {
    const V4 n = EdgeAxis(s, index);
    normal = Neg(n);
    V4 pa[4], pb[4];
    u32 ma[4], mb[4];
    const u32 na = BoxSupportFeature(pa, ma, a, n), nb = BoxSupportFeature(pb, mb, b, Neg(n));
    if (na == 2 && nb == 2) {
      ClosestPointsSegmentSegment(&c.onReference, &c.onIncident, SSegment{pa[0], pa[1]}, SSegment{pb[0], pb[1]});
      c.referenceKey = EdgeKey(ma[0], ma[1]);
      c.incidentKey = EdgeKey(mb[0], mb[1]);
    } else if (na == 4) {
      // Four corners mean the edge axis is, within tolerance, also a face normal, so this becomes
      // a contact on that face.
      c = ContactOnFace(FacingFace(a, ma[0] & ma[1] & ma[2] & ma[3]), b, normal);
    } else if (nb == 4) {
      referenceIsA = false;
      c = ContactOnFace(FacingFace(b, mb[0] & mb[1] & mb[2] & mb[3]), a, normal);
    } else {
      // An edge axis always meets an edge or a face on both boxes; keep the
      // axis's points should rounding say otherwise.
      AxisPoints(&s, &c.onReference, &c.onIncident);
      c.referenceKey = na == 2 ? EdgeKey(ma[0], ma[1]) : na == 1 ? VertexKey(ma[0]) : 0;
      c.incidentKey = nb == 2 ? EdgeKey(mb[0], mb[1]) : nb == 1 ? VertexKey(mb[0]) : 0;
    }
  }
  CollisionContact& contact = set->contacts[0];
  contact.pointA = AsPoint(referenceIsA ? c.onReference : c.onIncident);
  contact.pointB = AsPoint(referenceIsA ? c.onIncident : c.onReference);
  contact.keyA = referenceIsA ? c.referenceKey : c.incidentKey;
  contact.keyB = referenceIsA ? c.incidentKey : c.referenceKey;
  // For penetrating boxes this difference runs from a to b: with a's face at x = 1 and b's corner
  // at 0.5, d is (0.5, 0, 0), and a normal of -x is turned to +x below. Points that coincide give
  // no direction, so the line between the centres stands in.
  const V4 d = NearlyEqual3(contact.pointA, contact.pointB, kCollisionEpsilon) ? T
                                                                               : Sub(contact.pointA, contact.pointB);
  contact.normal = WithW(Dot3(d, normal) < 0.0f ? Neg(normal) : normal, 0.0f);
  const u64 kindA = FeatureKind(contact.keyA), kindB = FeatureKind(contact.keyB);
  const bool kept = (kindA == eFEATURE_FACE && kindB == eFEATURE_VERTEX) ||
                    (kindA == eFEATURE_VERTEX && kindB == eFEATURE_FACE) ||
                    (kindA == eFEATURE_EDGE && kindB == eFEATURE_EDGE);
  if (!kept) {
    // Other pairs, such as face against face, lose the low eight bits of both keys.
    contact.keyA &= ~u64{0xFF};
    contact.keyB &= ~u64{0xFF};
  }
  return 1;
}

}  // namespace orgl
