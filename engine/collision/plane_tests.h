#pragma once
// Shape against plane: does the shape reach the plane's inner side, how deep
// does it reach through it, and how far above it does it stay. The deepest
// point is the support point along −n. A plane is (unit n, d); a point p is
// above it when n·p + d > 0.
#include "engine/collision/primitives.h"

namespace orgl {

// Overlap: true when the deepest point has n·s + d ≤ 0 (touching counts).
bool BoundingBoxOverlapPlane(const SBoundingBox& bounds, const S_FLOAT_VECTOR4& plane);
bool BoxOverlapPlane(const SBoxShape& box, const S_FLOAT_VECTOR4& plane);
bool SphereOverlapPlane(const SSphereShape& sphere, const S_FLOAT_VECTOR4& plane);
bool CylinderOverlapPlane(const SCapsuleShape& cylinder, const S_FLOAT_VECTOR4& plane);
bool CapsuleOverlapPlane(const SCapsuleShape& capsule, const S_FLOAT_VECTOR4& plane);
bool TriangleOverlapPlane(const STriangle& triangle, const S_FLOAT_VECTOR4& plane);

// Penetration: false, writing nothing, when the shape stays above the plane;
// else a = the deepest point, b = a moved onto the plane (both w 1), and the
// plane copied to outPlane when given.
bool BoxPenetratePlane(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const SBoxShape& box, const S_FLOAT_VECTOR4& plane,
                       S_FLOAT_VECTOR4* outPlane);
bool SpherePenetratePlane(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const SSphereShape& sphere,
                          const S_FLOAT_VECTOR4& plane, S_FLOAT_VECTOR4* outPlane);
bool CylinderPenetratePlane(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const SCapsuleShape& cylinder,
                            const S_FLOAT_VECTOR4& plane, S_FLOAT_VECTOR4* outPlane);
bool CapsulePenetratePlane(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const SCapsuleShape& capsule,
                           const S_FLOAT_VECTOR4& plane, S_FLOAT_VECTOR4* outPlane);
bool TrianglePenetratePlane(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const STriangle& triangle,
                            const S_FLOAT_VECTOR4& plane, S_FLOAT_VECTOR4* outPlane);

// Separation: always writes a = the deepest point and b = a moved onto the
// plane (both w 1); true when the shape stays strictly above the plane.
bool BoxSeparatePlane(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const SBoxShape& box, const S_FLOAT_VECTOR4& plane);
bool SphereSeparatePlane(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const SSphereShape& sphere,
                         const S_FLOAT_VECTOR4& plane);
bool CylinderSeparatePlane(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const SCapsuleShape& cylinder,
                           const S_FLOAT_VECTOR4& plane);
bool CapsuleSeparatePlane(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const SCapsuleShape& capsule,
                          const S_FLOAT_VECTOR4& plane);
bool TriangleSeparatePlane(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const STriangle& triangle,
                           const S_FLOAT_VECTOR4& plane);

// The same three tests for any record with a support routine (the hull and
// mesh kinds reuse them with their own).
struct SPlaneContact {
  S_FLOAT_VECTOR4 deepest;  // support point along −n
  f32 distance;             // n·deepest + d
};
template <typename Shape, typename Support>
SPlaneContact DeepestPointBelowPlane(const Shape& shape, const S_FLOAT_VECTOR4& plane, Support support) {
  const S_FLOAT_VECTOR4 down{-plane.x, -plane.y, -plane.z, 0.0f};
  const S_FLOAT_VECTOR4 s = support(shape, down);
  return {s, plane.x * s.x + plane.y * s.y + plane.z * s.z + plane.w};
}
bool PenetratePlaneFrom(const SPlaneContact& contact, S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b,
                        const S_FLOAT_VECTOR4& plane, S_FLOAT_VECTOR4* outPlane);
bool SeparatePlaneFrom(const SPlaneContact& contact, S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b,
                       const S_FLOAT_VECTOR4& plane);

// Defines Kind##OverlapPlane, Kind##PenetratePlane and Kind##SeparatePlane
// for a record with a support routine (at namespace orgl scope).
#define TALV_PLANE_TESTS(Kind, Record, Support)                                                          \
  bool Kind##OverlapPlane(const Record& shape, const S_FLOAT_VECTOR4& plane) {                           \
    return DeepestPointBelowPlane(shape, plane, Support).distance <= 0.0f;                               \
  }                                                                                                      \
  bool Kind##PenetratePlane(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const Record& shape,                 \
                            const S_FLOAT_VECTOR4& plane, S_FLOAT_VECTOR4* outPlane) {                   \
    return PenetratePlaneFrom(DeepestPointBelowPlane(shape, plane, Support), a, b, plane, outPlane);     \
  }                                                                                                      \
  bool Kind##SeparatePlane(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const Record& shape,                  \
                           const S_FLOAT_VECTOR4& plane) {                                               \
    return SeparatePlaneFrom(DeepestPointBelowPlane(shape, plane, Support), a, b, plane);                \
  }

}  // namespace orgl
