/*
 * Answers overlap, penetration and separation for each shape kind from one signed distance, that
 * of the shape's support point along −n.
 */
#include "engine/collision/plane_tests.h"

#include "engine/collision/support.h"

namespace orgl {

namespace {

// a = s, b = s − dist·n, both w 1.
void WritePoints(const SPlaneContact& contact, S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const S_FLOAT_VECTOR4& plane) {
  // As n is unit length, stepping back by t along it lands b on the plane: s.y = −0.25 against y =
  // 0 gives b.y = −0.25 + 0.25 = 0.
  const S_FLOAT_VECTOR4& s = contact.deepest;
  const f32 t = contact.distance;
  *a = {s.x, s.y, s.z, 1.0f};
  *b = {s.x - t * plane.x, s.y - t * plane.y, s.z - t * plane.z, 1.0f};
}

}  // namespace

bool PenetratePlaneFrom(const SPlaneContact& contact, S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b,
                        const S_FLOAT_VECTOR4& plane, S_FLOAT_VECTOR4* outPlane) {
  // Returns before any write, so a miss leaves the caller's points as they were.
  if (contact.distance > 0.0f) return false;
  WritePoints(contact, a, b, plane);
  if (outPlane) *outPlane = plane;
  return true;
}

bool SeparatePlaneFrom(const SPlaneContact& contact, S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b,
                       const S_FLOAT_VECTOR4& plane) {
  // Written before the test, because callers get both points even when the answer is false.
  WritePoints(contact, a, b, plane);
  return contact.distance > 0.0f;
}

TALV_PLANE_TESTS(Box, SBoxShape, BoxSupport)
TALV_PLANE_TESTS(Sphere, SSphereShape, SphereSupport)
TALV_PLANE_TESTS(Cylinder, SCapsuleShape, CylinderSupport)
TALV_PLANE_TESTS(Capsule, SCapsuleShape, CapsuleSupport)
TALV_PLANE_TESTS(Triangle, STriangle, TriangleSupport)

bool BoundingBoxOverlapPlane(const SBoundingBox& bounds, const S_FLOAT_VECTOR4& plane) {
  return DeepestPointBelowPlane(bounds, plane, BoundingBoxSupport).distance <= 0.0f;
}

}  // namespace orgl
