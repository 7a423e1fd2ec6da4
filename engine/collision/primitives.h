#pragma once
// The plain geometry records of the collision library (box, sphere,
// cylinder/capsule, triangle, bounding box, segment, ray), their transforms,
// rotations, bounds and point containment, and the small helpers the rest of
// the library shares.
//
// Geometry lives in vec4 records: points carry w 1, directions w 0, unless an
// operation says which w it writes. A plane is (unit normal, d) and a point p
// lies in front of it when n·p + d > 0.
#include <cstddef>

#include "engine/core/maths.h"

namespace orgl {

// Coincident points, flatness and containment.
constexpr f32 kCollisionEpsilon = 0.0011920929f;
// Zero lengths, degenerate cross products and parallel directions.
constexpr f32 kCollisionEpsilonSmall = 1.1920929e-5f;

// The maximum corner always comes first.
struct SBoundingBox {
  S_FLOAT_VECTOR4 max;
  S_FLOAT_VECTOR4 min;
};

// An oriented box: the axes are the rows of its rotation; halfExtents.k runs
// along axis k.
struct SBoxShape {
  S_FLOAT_VECTOR4 centre;
  S_FLOAT_VECTOR4 axis[3];
  S_FLOAT_VECTOR4 halfExtents;
};

struct SSphereShape {
  S_FLOAT_VECTOR4 centre;
  f32 radius;
};

// Cylinders (flat caps) and capsules (round caps) share the record; the end
// points are centre ∓ halfLength·axis.
struct SCapsuleShape {
  S_FLOAT_VECTOR4 centre;
  S_FLOAT_VECTOR4 axis;
  f32 halfLength;
  f32 radius;
};

// Three vertices and their plane, kept current by UpdateTrianglePlane; seen
// from the side the normal points to, the vertices run counter-clockwise.
struct STriangle {
  S_FLOAT_VECTOR4 v[3];
  S_FLOAT_VECTOR4 plane;
};

struct SSegment {
  S_FLOAT_VECTOR4 a;
  S_FLOAT_VECTOR4 b;
};

struct SRay {
  S_FLOAT_VECTOR4 origin;
  S_FLOAT_VECTOR4 direction;  // unit
};

// Effect data and shapes store these records byte for byte.
static_assert(sizeof(SBoundingBox) == 32);
static_assert(sizeof(SBoxShape) == 80 && offsetof(SBoxShape, halfExtents) == 64);
static_assert(offsetof(SSphereShape, radius) == 16);
static_assert(offsetof(SCapsuleShape, halfLength) == 32 && offsetof(SCapsuleShape, radius) == 36);
static_assert(sizeof(STriangle) == 64);

// ---- Initialisation -------------------------------------------------------

// Copies the five vectors with every w 0 (the centre's too).
void BoxInitAxes(SBoxShape* box, const S_FLOAT_VECTOR4& centre, const S_FLOAT_VECTOR4& axis0,
                 const S_FLOAT_VECTOR4& axis1, const S_FLOAT_VECTOR4& axis2, const S_FLOAT_VECTOR4& halfExtents);
// Axes from the rows of the quaternion's rotation; all w 0.
void BoxInitRotation(SBoxShape* box, const S_FLOAT_VECTOR4& centre, const S_FLOAT_QUATERNION& rotation,
                     const S_FLOAT_VECTOR4& halfExtents);
void UpdateTrianglePlane(STriangle* triangle);
// World axes; centre (max + min) / 2, half extents max − centre; all w 0.
void BoundingBoxToBox(const SBoundingBox& bounds, SBoxShape* box);

// ---- Transforms by a row-vector matrix --------------------------------------
// Lengths (half extents, radii, half lengths) scale by the length of M's
// first column, so a non-uniform scale turns axes but keeps their ratios.

void BoxTransform(SBoxShape* box, const S_FLOAT_MATRIX44& m);
void CapsuleTransform(SCapsuleShape* capsule, const S_FLOAT_MATRIX44& m);  // centre w 0
void RayTransform(SRay* ray, const S_FLOAT_MATRIX44& m);                   // origin w 0
void SphereTransform(SSphereShape* sphere, const S_FLOAT_MATRIX44& m);
void TriangleTransform(STriangle* triangle, const S_FLOAT_MATRIX44& m);  // vertex w 0, plane recomputed

// ---- Scale, rotation, translation -------------------------------------------

// Vertices scaled per axis about the centroid (w kept); the plane follows.
void TriangleScale(STriangle* triangle, const S_FLOAT_VECTOR4& scale);
// Vertices += t (four components); d −= n·t.
void TriangleTranslate(STriangle* triangle, const S_FLOAT_VECTOR4& t);
// The frame Z = unit(vertex 0 − centroid), Y = normal, X = Y × Z as a unit quaternion.
S_FLOAT_QUATERNION TriangleGetRotation(const STriangle& triangle);
// Turns the vertices about the centroid so that TriangleGetRotation gives q.
void TriangleSetRotation(STriangle* triangle, const S_FLOAT_QUATERNION& q);
S_FLOAT_QUATERNION BoxGetRotation(const SBoxShape& box);
void BoxSetRotation(SBoxShape* box, const S_FLOAT_QUATERNION& q);
// The rotation turning +y into the axis.
S_FLOAT_QUATERNION CapsuleGetRotation(const SCapsuleShape& capsule);
// axis := q's rotated +y.
void CapsuleSetRotation(SCapsuleShape* capsule, const S_FLOAT_QUATERNION& q);

// ---- Bounds (x, y, z; w 0) --------------------------------------------------

void BoxGetBounds(SBoundingBox* out, const SBoxShape& box);
void CylinderGetBounds(SBoundingBox* out, const SCapsuleShape& cylinder);
void CapsuleGetBounds(SBoundingBox* out, const SCapsuleShape& capsule);
void SphereGetBounds(SBoundingBox* out, const SSphereShape& sphere);
void TriangleGetBounds(SBoundingBox* out, const STriangle& triangle);

// ---- Point containment --------------------------------------------------------

// Strict, widened by kCollisionEpsilon on every side; an axis with half
// extent exactly 0 is widened a second time on its lower side.
bool BoxContainsPoint(const SBoxShape& box, const S_FLOAT_VECTOR4& p);
// Inclusive: the cap rim is inside.
bool CylinderContainsPoint(const SCapsuleShape& cylinder, const S_FLOAT_VECTOR4& p);
bool CapsuleContainsPoint(const SCapsuleShape& capsule, const S_FLOAT_VECTOR4& p);
// Within kCollisionEpsilon of the plane and inside the prism.
bool TriangleContainsPoint(const STriangle& triangle, const S_FLOAT_VECTOR4& p);
// Inside or on the three edge planes perpendicular to the triangle.
bool TriangleContainsPointInPrism(const STriangle& triangle, const S_FLOAT_VECTOR4& p);
// Strict, widened by kCollisionEpsilon.
bool BoundingBoxContainsPoint(const SBoundingBox& bounds, const S_FLOAT_VECTOR4& p);
// Inclusive: centre.k − r ≤ p.k ≤ centre.k + r.
bool CubeContainsPoint(const S_FLOAT_VECTOR4& p, const S_FLOAT_VECTOR4& centre, f32 r);

// ---- Helpers --------------------------------------------------------------------

// False for a NaN plane or a normal with every component in (−ε1, ε1).
bool TriangleIsValid(const S_FLOAT_VECTOR4& p0, const S_FLOAT_VECTOR4& p1, const S_FLOAT_VECTOR4& p2);
// Widens the box to take in p (x, y, z).
void ExtendBoundingBox(SBoundingBox* bounds, const S_FLOAT_VECTOR4& p);
// Lowers min by kCollisionEpsilon on every axis where min equals max.
void InflateFlatBoundingBox(SBoundingBox* bounds);
// A unit vector perpendicular to v, made by zeroing v's smallest component;
// (1, 0, 0, 0) for the zero vector.
S_FLOAT_VECTOR4 PerpendicularUnit(const S_FLOAT_VECTOR4& v);
// a below 0, b above 1, the blend in between (four components).
S_FLOAT_VECTOR4 LerpClamped(const SSegment& segment, f32 t);
// Projection of p onto the segment: 0 at a, 1 at b; 0 for a zero-length segment.
f32 SegmentParameter(const SSegment& segment, const S_FLOAT_VECTOR4& p);
// centre + Σ l.k·axis k; w = centre.w.
S_FLOAT_VECTOR4 BoxLocalToWorldPoint(const SBoxShape& box, const S_FLOAT_VECTOR4& local);
// ((p − centre)·axis k); w 0.
S_FLOAT_VECTOR4 BoxWorldToLocalPoint(const SBoxShape& box, const S_FLOAT_VECTOR4& p);
// Σ d.k·axis k; w 0.
S_FLOAT_VECTOR4 BoxLocalToWorldDir(const SBoxShape& box, const S_FLOAT_VECTOR4& d);
// centre ± halfLength·axis (four components); side true is the + end.
S_FLOAT_VECTOR4 CapsuleEndPoint(const SCapsuleShape& capsule, bool side);
// The end point with w 0 and the capsule's radius.
SSphereShape CapsuleEndSphere(const SCapsuleShape& capsule, bool side);
// The outward plane of one cap.
S_FLOAT_VECTOR4 CylinderCapPlane(const SCapsuleShape& cylinder, bool side);
// The axis segment centre ∓ halfLength·axis, w 0.
SSegment GetCapsuleSegment(const SCapsuleShape& capsule);

}  // namespace orgl
