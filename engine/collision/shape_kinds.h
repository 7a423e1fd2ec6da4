#pragma once
// The per-kind services that the mesh and height-map routines are written
// over: one struct of static members per kind (Box, Sphere, Cylinder,
// Capsule, Triangle, Hull, and Mesh for the height maps). A routine template
// takes the struct as its Kind; a test may derive from one and hide a member
// to watch it.
#include <algorithm>

#include "engine/collision/contact_features.h"
#include "engine/collision/height_map.h"
#include "engine/collision/mesh.h"
#include "engine/collision/pair_tests.h"
#include "engine/collision/plane_tests.h"
#include "engine/collision/portal_solver.h"
#include "engine/collision/support.h"
#include "engine/collision/vector_ops.h"

namespace orgl::kinds {

using V4 = S_FLOAT_VECTOR4;

constexpr V4 kDown{0.0f, -1.0f, 0.0f, 0.0f};

// Against one triangle and one plane: the pair routines (kind, triangle) and
// the kind's plane tests.
#define TALV_KIND_TRIANGLE_TESTS(Name)                                                                   \
  static bool PenetrateTriangle(V4* onShape, V4* onTriangle, const Shape& s, const STriangle& t) {       \
    return ComputePenetration##Name##Triangle(onShape, onTriangle, s, t, nullptr);                       \
  }                                                                                                      \
  static bool SeparateTriangle(V4* onShape, V4* onTriangle, const Shape& s, const STriangle& t) {        \
    return ComputeSeparation##Name##Triangle(onShape, onTriangle, s, t);                                 \
  }                                                                                                      \
  static bool OverlapTriangle(const Shape& s, const STriangle& t) { return TestOverlap##Name##Triangle(s, t); } \
  static bool OverlapPlane(const Shape& s, const V4& plane) { return Name##OverlapPlane(s, plane); }     \
  static bool PenetratePlane(V4* onShape, V4* onPlane, const Shape& s, const V4& plane) {               \
    return Name##PenetratePlane(onShape, onPlane, s, plane, nullptr);                                    \
  }

// Support point, nearest point and solver adaptor of a primitive kind.
#define TALV_KIND_POINTS(Name)                                                             \
  using Adaptor = C##Name##Support;                                                        \
  static V4 Support(const Shape& s, const V4& d) { return Name##Support(s, d); }          \
  static V4 ClosestPoint(const Shape& s, const V4& p) { return Name##ClosestPoint(s, p); }

// Members of a mesh kind besides the above:
//   IntoMesh(shape, mesh): the shape taken into the mesh's frame.
//   Extent(shape): the query extent (the contact recorders extrude the
//     triangle by twice it).
//   OverlapBounds / SeparateBounds: the node tests.
//   SolverKey(solver): the shape's key after a refining solve (hulls only).
//   ContactKey(shape, point, normal, stored key): the shape's key in the
//     contact reduction; kPairsKeys: whether the box pairing rule applies.
// Members of a height-map kind: DownSupport (support points along −y),
// and for the contact kinds ContactSupport and HeightMapKey.

// A feature-key routine's answer at p along d, from an empty key.
template <typename Shape, void (*Key)(u64*, const Shape&, const V4&, const V4&)>
u64 KeyAt(const Shape& s, const V4& p, const V4& d) {
  u64 key = 0;
  Key(&key, s, p, d);
  return key;
}

// The same along the direction from the centre to p, as a vertex key (its
// first index kept).
template <typename Shape, void (*Key)(u64*, const Shape&, const V4&, const V4&)>
u64 OutwardVertexKey(const Shape& s, const V4& p) {
  return (KeyAt<Shape, Key>(s, p, cvec::UnitOr(cvec::Sub(p, s.centre), kDown)) & 0x3FFF00) | eFEATURE_VERTEX;
}

// The centre-based records' way into a mesh frame: by the inverse pose.
template <typename Shape, void (*Transform)(Shape*, const S_FLOAT_MATRIX44&)>
struct ByInversePose {
  static void IntoMesh(Shape* s, const SMeshShape& mesh) { Transform(s, InversePose(mesh.pose)); }
  static u64 SolverKey(const CConvexPortalSolver&) { return 0; }
};

struct Box : ByInversePose<SBoxShape, BoxTransform> {
  using Shape = SBoxShape;
  TALV_KIND_TRIANGLE_TESTS(Box)
  TALV_KIND_POINTS(Box)
  static f32 Extent(const Shape& s) { return std::max({s.halfExtents.x, s.halfExtents.y, s.halfExtents.z}); }
  static bool OverlapBounds(const Shape& s, const SBoundingBox& b) { return TestOverlapBoxBoundingBox(s, b); }
  static bool SeparateBounds(V4* onShape, V4* onBox, const Shape& s, const SBoundingBox& b) {
    return ComputeSeparationBoxBoundingBox(onShape, onBox, s, b);
  }
  static u64 ContactKey(const Shape& s, const V4& p, const V4& n, u64) { return KeyAt<Shape, BoxFeatureKey>(s, p, n); }
  static constexpr bool kPairsKeys = true;
  static void DownSupport(const Shape& s, SSupportFeature* f) { BoxSupportFace(s, kDown, f); }
  static void ContactSupport(const Shape& s, const CHeightMapCollision*, SSupportFeature* f, u32*) {
    DownSupport(s, f);
  }
  static u64 HeightMapKey(const Shape& s, const V4& p, u32) { return OutwardVertexKey<Shape, BoxFeatureKey>(s, p); }
};

struct Sphere : ByInversePose<SSphereShape, SphereTransform> {
  using Shape = SSphereShape;
  TALV_KIND_TRIANGLE_TESTS(Sphere)
  TALV_KIND_POINTS(Sphere)
  static f32 Extent(const Shape& s) { return s.radius; }
  static bool OverlapBounds(const Shape& s, const SBoundingBox& b) { return TestOverlapSphereBoundingBox(s, b); }
  static bool SeparateBounds(V4* onShape, V4* onBox, const Shape& s, const SBoundingBox& b) {
    return ComputeSeparationSphereBoundingBox(onShape, onBox, s, b);
  }
  static u64 ContactKey(const Shape&, const V4&, const V4&, u64) { return MakeFeatureKey(eFEATURE_VERTEX, 0); }
  static constexpr bool kPairsKeys = false;
  static void DownSupport(const Shape& s, SSupportFeature* f) { SphereSupportFeature(s, kDown, f); }
};

// Capsules and cylinders: the round kinds share the record and the extent.
struct RoundExtent {
  static f32 Extent(const SCapsuleShape& s) { return std::max(s.halfLength, s.radius); }
};

struct Cylinder : ByInversePose<SCapsuleShape, CapsuleTransform>, RoundExtent {
  using Shape = SCapsuleShape;
  TALV_KIND_TRIANGLE_TESTS(Cylinder)
  TALV_KIND_POINTS(Cylinder)
  static bool OverlapBounds(const Shape& s, const SBoundingBox& b) { return TestOverlapBoundingBoxCylinder(b, s); }
  static bool SeparateBounds(V4* onShape, V4* onBox, const Shape& s, const SBoundingBox& b) {
    return ComputeSeparationBoundingBoxCylinder(onBox, onShape, b, s);
  }
  static u64 ContactKey(const Shape& s, const V4& p, const V4& n, u64) {
    return KeyAt<Shape, CylinderFeatureKey>(s, p, n);
  }
  static constexpr bool kPairsKeys = false;
  static void DownSupport(const Shape& s, SSupportFeature* f) { CylinderSupportFeature(s, kDown, f); }
  static void ContactSupport(const Shape& s, const CHeightMapCollision*, SSupportFeature* f, u32*) {
    DownSupport(s, f);
  }
  static u64 HeightMapKey(const Shape& s, const V4& p, u32) {
    return OutwardVertexKey<Shape, CylinderFeatureKey>(s, p);
  }
};

struct Capsule : ByInversePose<SCapsuleShape, CapsuleTransform>, RoundExtent {
  using Shape = SCapsuleShape;
  TALV_KIND_TRIANGLE_TESTS(Capsule)
  TALV_KIND_POINTS(Capsule)
  static bool OverlapBounds(const Shape& s, const SBoundingBox& b) { return TestOverlapCapsuleBoundingBox(s, b); }
  static bool SeparateBounds(V4* onShape, V4* onBox, const Shape& s, const SBoundingBox& b) {
    return ComputeSeparationCapsuleBoundingBox(onShape, onBox, s, b);
  }
  static u64 ContactKey(const Shape& s, const V4& p, const V4& n, u64) {
    return KeyAt<Shape, CapsuleFeatureKey>(s, p, n);
  }
  static constexpr bool kPairsKeys = false;
  static void DownSupport(const Shape& s, SSupportFeature* f) { CapsuleSupportFeature(s, kDown, f); }
};

struct Triangle : ByInversePose<STriangle, TriangleTransform> {
  using Shape = STriangle;
  TALV_KIND_TRIANGLE_TESTS(Triangle)
  TALV_KIND_POINTS(Triangle)
  // Whatever the triangle's size.
  static f32 Extent(const Shape&) { return 1.0f; }
  static bool OverlapBounds(const Shape& s, const SBoundingBox& b) { return TestOverlapTriangleBoundingBox(s, b); }
  static bool SeparateBounds(V4* onShape, V4* onBox, const Shape& s, const SBoundingBox& b) {
    return ComputeSeparationTriangleBoundingBox(onShape, onBox, s, b);
  }
  static u64 ContactKey(const Shape&, const V4&, const V4&, u64) { return MakeIndexFeatureKey(eFEATURE_FACE, 0); }
  static constexpr bool kPairsKeys = false;
  static void DownSupport(const Shape& s, SSupportFeature* f) {
    for (int k = 0; k < 3; ++k) f->points[k] = s.v[k];
    f->count = 3;
  }
  static void ContactSupport(const Shape& s, const CHeightMapCollision*, SSupportFeature* f, u32*) {
    DownSupport(s, f);
  }
  static u64 HeightMapKey(const Shape&, const V4&, u32) { return MakeFeatureKey(eFEATURE_VERTEX, 0); }
};

struct Hull {
  using Shape = SMeshShape;
  using Adaptor = CHullSupport;
  TALV_KIND_TRIANGLE_TESTS(Hull)
  // The hull's pose expressed in the mesh's frame; the data is shared.
  static void IntoMesh(Shape* s, const SMeshShape& mesh) { s->pose = MeshRelativePose(mesh, s->pose); }
  static f32 Extent(const Shape& s) {
    const V4 e = HullGetExtents(s);
    return std::max({e.x, e.y, e.z});
  }
  static bool OverlapBounds(const Shape& s, const SBoundingBox& b) { return TestOverlapHullBoundingBox(s, b); }
  static bool SeparateBounds(V4* onShape, V4* onBox, const Shape& s, const SBoundingBox& b) {
    return ComputeSeparationHullBoundingBox(onShape, onBox, s, b);
  }
  static V4 Support(const Shape& s, const V4& d) { return HullSupport(s, d, nullptr); }
  static V4 ClosestPoint(const Shape& s, const V4& p) { return HullClosestPoint(s, p, nullptr); }
  // From the hull vertices behind the portal's three points.
  static u64 SolverKey(const CConvexPortalSolver& solver) {
    return MeshHullContactKey(solver.m_featureA[1], solver.m_featureA[2], solver.m_featureA[3]);
  }
  static u64 ContactKey(const Shape&, const V4&, const V4&, u64 stored) { return stored; }
  static constexpr bool kPairsKeys = false;
  static void DownSupport(const Shape& s, SSupportFeature* f) { HullSupportFeature(s, kDown, f, nullptr); }
  // Against the slope under the hull's position, with vertex numbers.
  static void ContactSupport(const Shape& s, const CHeightMapCollision* map, SSupportFeature* f, u32* numbers) {
    STriangle under;
    HeightMapGetTriangle(map, &under, s.pose.m[3][0], s.pose.m[3][2]);
    HullSupportFeature(s, {-under.plane.x, -under.plane.y, -under.plane.z, 0.0f}, f, numbers);
  }
  static u64 HeightMapKey(const Shape&, const V4&, u32 number) { return MakeFeatureKey(eFEATURE_VERTEX, number); }
};

// Height maps only: the mesh as a whole against terrain triangles.
struct Mesh {
  using Shape = SMeshShape;
  TALV_KIND_TRIANGLE_TESTS(Mesh)
  // The three points of the support triangle, in world space.
  static void DownSupport(const Shape& s, SSupportFeature* f) {
    STriangle t;
    MeshSupportTriangle(s, kDown, &t);
    for (int k = 0; k < 3; ++k) f->points[k] = PoseTransformPoint(s.pose, t.v[k]);
    f->count = 3;
  }
};

#undef TALV_KIND_TRIANGLE_TESTS
#undef TALV_KIND_POINTS

}  // namespace orgl::kinds
