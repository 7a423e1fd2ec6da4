// A sphere against every convex kind by one scheme: the other shape's point
// nearest to the sphere's centre, compared with the radius.
#include "engine/collision/pair_common.h"

namespace orgl {

using namespace cvec;
using namespace pairs;

namespace {

// What the scheme asks of the other shape: does it hold the centre, its
// nearest point, and a centre for when directions vanish.
struct OtherBoundingBox {
  // Held by reference, here and in the other adaptors, so an adaptor must not outlive its shape.
  // The routines below build one as a temporary and use it up within the same call.
  const SBoundingBox& x;
  bool Contains(const V4& c) const { return BoundingBoxContainsPoint(x, c); }
  V4 Closest(const V4& c) const { return BoundingBoxClosestPoint(x, c); }
  // The midpoint of the two corners: max 3 and min 1 on an axis give (3 + 1) * 0.5 = 2.
  V4 Fallback() const { return Scale(Add(x.max, x.min), 0.5f); }
};
struct OtherBox {
  const SBoxShape& x;
  bool Contains(const V4& c) const { return BoxContainsPoint(x, c); }
  V4 Closest(const V4& c) const { return BoxClosestPoint(x, c); }
  V4 Fallback() const { return x.centre; }
};
struct OtherSphere {
  const SSphereShape& x;
  // The bound counts as inside: with radius 2, a centre exactly 2 away gives 4 <= 4. Overlap then
  // answers true and Separation false without asking for the nearest point.
  bool Contains(const V4& c) const { return LengthSq3(Sub(c, x.centre)) <= x.radius * x.radius; }
  V4 Closest(const V4& c) const { return SphereClosestPoint(x, c); }
  V4 Fallback() const { return x.centre; }
};
struct OtherCapsule {
  const SCapsuleShape& x;
  bool Contains(const V4& c) const { return CapsuleContainsPoint(x, c); }
  V4 Closest(const V4& c) const { return CapsuleClosestPoint(x, c); }
  V4 Fallback() const { return x.centre; }
};
// Reads the same record type as OtherCapsule; nothing in the record tells the two apart. The
// adaptor chosen by the caller decides whether the ends are treated as a cylinder's or a
// capsule's.
struct OtherCylinder {
  const SCapsuleShape& x;
  bool Contains(const V4& c) const { return CylinderContainsPoint(x, c); }
  V4 Closest(const V4& c) const { return CylinderClosestPoint(x, c); }
  V4 Fallback() const { return x.centre; }
};
struct OtherHull {
  const SMeshShape& x;
  bool Contains(const V4& c) const { return HullContainsPoint(x, c); }
  V4 Closest(const V4& c) const { return HullClosestPoint(x, c, nullptr); }
  // The translation row of the pose, which is the origin of the hull's own frame and not a centre
  // worked out from its vertices. It only supplies a direction when the nearest point gives none.
  V4 Fallback() const { return {x.pose.m[3][0], x.pose.m[3][1], x.pose.m[3][2], 0.0f}; }
};
struct OtherTriangle {
  const STriangle& x;
  bool Contains(const V4& c) const { return TriangleContainsPoint(x, c); }
  V4 Closest(const V4& c) const { return TriangleClosestPoint(x, c); }
  // The mean of the three corners, which lies within the triangle.
  V4 Fallback() const { return Scale(Add(Add(x.v[0], x.v[1]), x.v[2]), 1.0f / 3.0f); }
};

// True when the two are apart. A centre inside the other shape returns false with both points
// unwritten, but a sphere that merely reaches the shape returns false after they were written, so
// callers may rely on the points only when the answer is true.
template <typename Other>
bool Separation(V4* onOther, V4* onSphere, const Other& other, const SSphereShape& s) {
  const V4& c = s.centre;
  if (other.Contains(c)) return false;
  const V4 p = other.Closest(c);
  // Points from the sphere's centre towards the other shape, so stepping one radius along it gives
  // the sphere's nearest point.
  V4 d = Sub(p, c);
  // A centre on the surface looks towards the other shape's centre.
  if (WithinBound3(d, kCollisionEpsilon)) d = Sub(other.Fallback(), c);
  *onOther = AsPoint(p);
  *onSphere = AsPoint(MulAdd(c, UnitOr(d, UnitAxis(1)), s.radius));
  // Measured from p again, because d may by now hold the fallback direction. The comparison is
  // strict: radius 2 at distance 2 gives 4 > 4, so touching is not apart.
  return LengthSq3(Sub(p, c)) > s.radius * s.radius;
}

// True when the two overlap, with u as the direction from the centre into the other shape. The
// sphere's deepest point lies one radius along u, and the normal is the reverse, from the other
// shape to the sphere. Both points and the normal stay unwritten when the answer is false.
template <typename Other>
bool Penetration(V4* onOther, V4* onSphere, const Other& other, const SSphereShape& s, V4* normal) {
  const V4& c = s.centre;
  const V4 p = other.Closest(c);
  const V4 d = Sub(p, c);
  V4 direction;
  if (other.Contains(c)) {
    // From inside, p lies on the way out, so the way in is the opposite one. With the surface 0.25
    // away along +x and radius 1, u is -x, the sphere's point is at x -1 from the centre, the
    // normal is +x and the depth is 1.25.
    direction = Neg(d);
  } else {
    // Touching is rejected here too, so at a distance of exactly one radius neither this nor
    // Separation answers true.
    if (LengthSq3(d) >= s.radius * s.radius) return false;
    direction = d;
  }
  // With the centre almost on the surface, d is too short to give a direction. The other shape's
  // centre still lies on the inner side; if that coincides with the sphere's centre as well, a
  // fixed axis keeps Unit3 from dividing by a vanishing length.
  if (WithinBound3(direction, kCollisionEpsilon)) {
    direction = Sub(other.Fallback(), c);
    if (WithinBound3(direction, kCollisionEpsilon)) direction = UnitAxis(1);
  }
  const V4 u = Unit3(direction);
  *onOther = AsPoint(p);
  *onSphere = AsPoint(MulAdd(c, u, s.radius));
  if (normal) *normal = Neg(u);
  return true;
}

// The yes-or-no form of Penetration with the same strict bound, so touching from outside is no
// overlap. The containment test comes first because a centre deep inside may be further than one
// radius from the surface.
template <typename Other>
bool Overlap(const Other& other, const SSphereShape& s) {
  if (other.Contains(s.centre)) return true;
  return s.radius * s.radius > LengthSq3(Sub(other.Closest(s.centre), s.centre));
}

}  // namespace

// ---- (other, sphere) routines ------------------------------------------------------------

bool ComputeSeparationBoundingBoxSphere(V4* onBox, V4* onSphere, const SBoundingBox& box, const SSphereShape& s) {
  return Separation(onBox, onSphere, OtherBoundingBox{box}, s);
}
bool TestOverlapBoundingBoxSphere(const SBoundingBox& box, const SSphereShape& s) {
  return Overlap(OtherBoundingBox{box}, s);
}
// Only the parameter order differs from the box-first form: the names carry each point to its
// place, and there is no normal to turn.
bool ComputeSeparationSphereBoundingBox(V4* onSphere, V4* onBox, const SSphereShape& s, const SBoundingBox& box) {
  return Separation(onBox, onSphere, OtherBoundingBox{box}, s);
}
bool TestOverlapSphereBoundingBox(const SSphereShape& s, const SBoundingBox& box) {
  return Overlap(OtherBoundingBox{box}, s);
}

bool ComputeSeparationCylinderSphere(V4* onCylinder, V4* onSphere, const SCapsuleShape& c, const SSphereShape& s) {
  return Separation(onCylinder, onSphere, OtherCylinder{c}, s);
}
bool ComputePenetrationCylinderSphere(V4* onCylinder, V4* onSphere, const SCapsuleShape& c, const SSphereShape& s,
                                      V4* normal) {
  return Penetration(onCylinder, onSphere, OtherCylinder{c}, s, normal);
}
bool ComputeSeparationCapsuleSphere(V4* onCapsule, V4* onSphere, const SCapsuleShape& c, const SSphereShape& s) {
  return Separation(onCapsule, onSphere, OtherCapsule{c}, s);
}
bool ComputePenetrationCapsuleSphere(V4* onCapsule, V4* onSphere, const SCapsuleShape& c, const SSphereShape& s,
                                     V4* normal) {
  return Penetration(onCapsule, onSphere, OtherCapsule{c}, s, normal);
}
bool ComputeSeparationHullSphere(V4* onHull, V4* onSphere, const SMeshShape& h, const SSphereShape& s) {
  return Separation(onHull, onSphere, OtherHull{h}, s);
}
bool ComputePenetrationHullSphere(V4* onHull, V4* onSphere, const SMeshShape& h, const SSphereShape& s, V4* normal) {
  return Penetration(onHull, onSphere, OtherHull{h}, s, normal);
}
bool ComputeSeparationTriangleSphere(V4* onTriangle, V4* onSphere, const STriangle& t, const SSphereShape& s) {
  return Separation(onTriangle, onSphere, OtherTriangle{t}, s);
}

// Does not go through Penetration: a triangle has no inside to push out of, and its own plane
// supplies both an early rejection and a direction for a centre lying on it.
bool ComputePenetrationTriangleSphere(V4* onTriangle, V4* onSphere, const STriangle& t, const SSphereShape& s,
                                      V4* normal) {
  const V4& c = s.centre;
  const f32 r2 = s.radius * s.radius;
  // Signed distance from the plane, which takes the plane's normal to be of unit length. Squaring
  // it below treats both sides alike: radius 1 at height -1.5 gives 2.25 > 1 and skips the
  // nearest-point search.
  const f32 height = Dot3(t.plane, c) + t.plane.w;
  if (height * height > r2) return false;
  const V4 p = TriangleClosestPoint(t, c);
  const V4 d = Sub(p, c);
  // Still needed after the plane test, since the centre may be close to the plane yet far beside
  // the triangle.
  if (LengthSq3(d) >= r2) return false;
  // A centre on the triangle goes out against the plane's normal.
  const V4 u = WithinBound3(d, kCollisionEpsilon) ? WithW(Neg(t.plane), 0.0f) : Unit3(d);
  *onTriangle = AsPoint(p);
  *onSphere = AsPoint(MulAdd(c, u, s.radius));
  // For a centre on the triangle this is the plane's own normal, so the sphere is pushed to the
  // plane's front side.
  if (normal) *normal = Neg(u);
  return true;
}

// ---- Pair-table entries ---------------------------------------------------------------------

bool ComputePenetrationBoxSphere(V4* onBox, V4* onSphere, const SBoxShape& b, const SSphereShape& s, V4* normal) {
  return Penetration(onBox, onSphere, OtherBox{b}, s, normal);
}
bool ComputeSeparationBoxSphere(V4* onBox, V4* onSphere, const SBoxShape& b, const SSphereShape& s) {
  return Separation(onBox, onSphere, OtherBox{b}, s);
}
bool TestOverlapBoxSphere(const SBoxShape& b, const SSphereShape& s) { return Overlap(OtherBox{b}, s); }
// The key functions are given in the order of the shapes, box then sphere, matching the order in
// which the penetration routine writes its points.
u32 CollectContactsBoxSphere(CollisionContactSet* set, const SBoxShape& b, const SSphereShape& s) {
  return ContactFromPenetration(set, b, s, ComputePenetrationBoxSphere, BoxKey, SphereKey);
}

// Here a plays the other shape and b the sphere, so the normal runs from a to b. With a at x 0, b
// at x 1.5 and both radii 1, onA is x 1, onB is x 0.5 and the normal is +x.
bool ComputePenetrationSphereSphere(V4* onA, V4* onB, const SSphereShape& a, const SSphereShape& b, V4* normal) {
  return Penetration(onA, onB, OtherSphere{a}, b, normal);
}
bool ComputeSeparationSphereSphere(V4* onA, V4* onB, const SSphereShape& a, const SSphereShape& b) {
  return Separation(onA, onB, OtherSphere{a}, b);
}
bool TestOverlapSphereSphere(const SSphereShape& a, const SSphereShape& b) { return Overlap(OtherSphere{a}, b); }
u32 CollectContactsSphereSphere(CollisionContactSet* set, const SSphereShape& a, const SSphereShape& b) {
  return ContactFromPenetration(set, a, b, ComputePenetrationSphereSphere, SphereKey, SphereKey);
}

// The sphere-first pairs: the (other, sphere) routines with the outputs
// exchanged and the normal negated.
#define TALV_SPHERE_FIRST(Name, Type, Other)                                                                  \
  bool ComputePenetrationSphere##Name(V4* onSphere, V4* onOther, const SSphereShape& s, const Type& x,         \
                                      V4* normal) {                                                            \
    return SwappedPenetration(onSphere, onOther, s, x, normal, ComputePenetration##Name##Sphere);              \
  }                                                                                                            \
  bool ComputeSeparationSphere##Name(V4* onSphere, V4* onOther, const SSphereShape& s, const Type& x) {        \
    return ComputeSeparation##Name##Sphere(onOther, onSphere, x, s);                                           \
  }                                                                                                            \
  bool TestOverlapSphere##Name(const SSphereShape& s, const Type& x) { return Overlap(Other{x}, s); }
// Each use defines the penetration, separation and overlap routines of one pair. The name is
// pasted into the (other, sphere) routines called, so these must exist under that exact pattern.
// Overlap has no outputs to exchange and calls the template directly.
TALV_SPHERE_FIRST(Cylinder, SCapsuleShape, OtherCylinder)
TALV_SPHERE_FIRST(Capsule, SCapsuleShape, OtherCapsule)
TALV_SPHERE_FIRST(Triangle, STriangle, OtherTriangle)
TALV_SPHERE_FIRST(Hull, SMeshShape, OtherHull)
#undef TALV_SPHERE_FIRST

u32 CollectContactsSphereCylinder(CollisionContactSet* set, const SSphereShape& s, const SCapsuleShape& c) {
  // Takes the sphere-first penetration routine, so that the points, the normal and the two keys
  // all follow the same order.
  return ContactFromPenetration(set, s, c, ComputePenetrationSphereCylinder, SphereKey, CylinderKey);
}
u32 CollectContactsSphereCapsule(CollisionContactSet* set, const SSphereShape& s, const SCapsuleShape& c) {
  return ContactFromPenetration(set, s, c, ComputePenetrationSphereCapsule, SphereKey, CapsuleKey);
}
u32 CollectContactsSphereTriangle(CollisionContactSet* set, const SSphereShape& s, const STriangle& t) {
  return ContactFromPenetration(set, s, t, ComputePenetrationSphereTriangle, SphereKey, TriangleKey);
}

}  // namespace orgl
