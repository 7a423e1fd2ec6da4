#pragma once
// The pair routines of the convex shape kinds (box 0, sphere 1, cylinder 2,
// capsule 3, triangle 4, hull 5), four operations each, named
// <operation><kind A><kind B> with A the smaller kind (the pair table's
// order):
//
//   bool ComputePenetrationAB(onA, onB, a, b, normal or null): true when they
//     overlap, with the deepest point of each and the normal from A to B.
//   u32 CollectContactsAB(set, a, b): writes contact 0 and returns 1 when
//     they overlap, else 0 with the set untouched. The caller sets the
//     set's count and flag (FinishContactSet).
//   bool ComputeSeparationAB(onA, onB, a, b): true when apart, with the
//     closest points.
//   bool TestOverlapAB(a, b)
//
// Triangle-triangle overlap looks only at B's crossing points with A's plane,
// tested against A. Output points carry w 1, normals w 0. Also every convex
// kind against triangle meshes and every kind but the height map against
// height maps (the same four operations), and the axis-aligned-box forms and
// reversed forms that the mesh and height-map routines use. Everything runs
// on the caller's stack and only reads its inputs.
#include "engine/collision/contact_features.h"
#include "engine/collision/hull.h"

namespace orgl {

struct SHeightMapShape;

using V4Out = S_FLOAT_VECTOR4*;

#define TALV_PAIR_OPERATIONS(Name, TA, TB)                                                      \
  bool ComputePenetration##Name(V4Out onA, V4Out onB, const TA& a, const TB& b, V4Out normal); \
  u32 CollectContacts##Name(CollisionContactSet* set, const TA& a, const TB& b);              \
  bool ComputeSeparation##Name(V4Out onA, V4Out onB, const TA& a, const TB& b);               \
  bool TestOverlap##Name(const TA& a, const TB& b);

TALV_PAIR_OPERATIONS(BoxBox, SBoxShape, SBoxShape)
TALV_PAIR_OPERATIONS(BoxSphere, SBoxShape, SSphereShape)
TALV_PAIR_OPERATIONS(BoxCylinder, SBoxShape, SCapsuleShape)
TALV_PAIR_OPERATIONS(BoxCapsule, SBoxShape, SCapsuleShape)
TALV_PAIR_OPERATIONS(BoxTriangle, SBoxShape, STriangle)
TALV_PAIR_OPERATIONS(BoxHull, SBoxShape, SMeshShape)
TALV_PAIR_OPERATIONS(SphereSphere, SSphereShape, SSphereShape)
TALV_PAIR_OPERATIONS(SphereCylinder, SSphereShape, SCapsuleShape)
TALV_PAIR_OPERATIONS(SphereCapsule, SSphereShape, SCapsuleShape)
TALV_PAIR_OPERATIONS(SphereTriangle, SSphereShape, STriangle)
TALV_PAIR_OPERATIONS(SphereHull, SSphereShape, SMeshShape)
TALV_PAIR_OPERATIONS(CylinderCylinder, SCapsuleShape, SCapsuleShape)
TALV_PAIR_OPERATIONS(CylinderCapsule, SCapsuleShape, SCapsuleShape)
TALV_PAIR_OPERATIONS(CylinderTriangle, SCapsuleShape, STriangle)
TALV_PAIR_OPERATIONS(CylinderHull, SCapsuleShape, SMeshShape)
TALV_PAIR_OPERATIONS(CapsuleCapsule, SCapsuleShape, SCapsuleShape)
TALV_PAIR_OPERATIONS(CapsuleTriangle, SCapsuleShape, STriangle)
TALV_PAIR_OPERATIONS(CapsuleHull, SCapsuleShape, SMeshShape)
TALV_PAIR_OPERATIONS(TriangleTriangle, STriangle, STriangle)
TALV_PAIR_OPERATIONS(TriangleHull, STriangle, SMeshShape)
TALV_PAIR_OPERATIONS(HullHull, SMeshShape, SMeshShape)

// Convex kinds against triangle meshes (kind 6): the shape is taken into the
// mesh's frame, the tree is walked to the triangles that can touch it, and
// the per-triangle answers are reduced to one (pair_mesh.cpp, mesh_query.h).
TALV_PAIR_OPERATIONS(BoxMesh, SBoxShape, SMeshShape)
TALV_PAIR_OPERATIONS(SphereMesh, SSphereShape, SMeshShape)
TALV_PAIR_OPERATIONS(CylinderMesh, SCapsuleShape, SMeshShape)
TALV_PAIR_OPERATIONS(CapsuleMesh, SCapsuleShape, SMeshShape)
TALV_PAIR_OPERATIONS(TriangleMesh, STriangle, SMeshShape)
TALV_PAIR_OPERATIONS(HullMesh, SMeshShape, SMeshShape)

// Every kind but the height map against height maps (kind 7): the 18
// terrain triangles around the shape's lowest point for separation and
// overlap, vertical probes for penetration and contacts
// (pair_height_map.cpp, height_map_query.h). A mesh has no contacts with a
// height map: CollectContactsMeshHeightMap always answers 0.
TALV_PAIR_OPERATIONS(BoxHeightMap, SBoxShape, SHeightMapShape)
TALV_PAIR_OPERATIONS(SphereHeightMap, SSphereShape, SHeightMapShape)
TALV_PAIR_OPERATIONS(CylinderHeightMap, SCapsuleShape, SHeightMapShape)
TALV_PAIR_OPERATIONS(CapsuleHeightMap, SCapsuleShape, SHeightMapShape)
TALV_PAIR_OPERATIONS(TriangleHeightMap, STriangle, SHeightMapShape)
TALV_PAIR_OPERATIONS(HullHeightMap, SMeshShape, SHeightMapShape)
TALV_PAIR_OPERATIONS(MeshHeightMap, SMeshShape, SHeightMapShape)
#undef TALV_PAIR_OPERATIONS

// The height map's entry of the per-kind plane block: no points; a given
// out plane has its x, y and z turned around (w kept). Always false.
bool HeightMapPenetratePlane(V4Out onShape, V4Out onPlane, const SHeightMapShape& map, const S_FLOAT_VECTOR4& plane,
                             V4Out outPlane);

// ---- Box against box: the separating-axis record ------------------------------------

// Axes 0-2 A's, 3-5 B's, 6 + 3i + j the edge axis a_i × b_j.
struct SBoxSatState {
  const SBoxShape* a;
  const SBoxShape* b;
  f32 r[3][3];     // a_i · b_j
  f32 t[3];        // T · a_i, T = centre B − centre A
  f32 absR[3][3];
  f32 overlap[15];  // ≥ 0 on every axis when the boxes overlap
  u32 axis;         // the contact axis
  S_FLOAT_VECTOR4 normal;
};
// Fills the record; false at the first separating axis.
bool BoxSatTest(SBoxSatState* state, const SBoxShape& a, const SBoxShape& b);
// The contact axis: the smallest overlap (edge overlaps normalised and
// biased by 1.0005 against faces); the lower index on ties.
u32 ChooseBoxContactAxis(SBoxSatState* state);
// Edge overlaps are scaled by this, so that a face axis wins a near tie.
constexpr f32 kBoxEdgeAxisBias = 1.0005f;

bool ComputeSeparationBoxBoundingBox(V4Out onBox, V4Out onOther, const SBoxShape& box, const SBoundingBox& other);
bool TestOverlapBoxBoundingBox(const SBoxShape& box, const SBoundingBox& other);

// ---- Box against triangle --------------------------------------------------------------

bool TestOverlapBoundingBoxTriangle(const SBoundingBox& box, const STriangle& triangle);
bool TestOverlapTriangleBoundingBox(const STriangle& triangle, const SBoundingBox& box);
bool ComputeSeparationBoundingBoxTriangle(V4Out onBox, V4Out onTriangle, const SBoundingBox& box,
                                          const STriangle& triangle);
bool ComputeSeparationTriangleBoundingBox(V4Out onTriangle, V4Out onBox, const STriangle& triangle,
                                          const SBoundingBox& box);
// Box frame: the deepest points of a triangle in an axis-aligned box and the
// normal from the box towards the triangle.
bool ComputePenetrationBoundingBoxTriangle(V4Out onBox, V4Out onTriangle, const SBoundingBox& box,
                                           const STriangle& triangle, V4Out normal);

// ---- Spheres: the (other, sphere) order and the axis-aligned box -------------------------

bool ComputeSeparationBoundingBoxSphere(V4Out onBox, V4Out onSphere, const SBoundingBox& box,
                                        const SSphereShape& sphere);
bool ComputeSeparationSphereBoundingBox(V4Out onSphere, V4Out onBox, const SSphereShape& sphere,
                                        const SBoundingBox& box);
bool TestOverlapBoundingBoxSphere(const SBoundingBox& box, const SSphereShape& sphere);
bool TestOverlapSphereBoundingBox(const SSphereShape& sphere, const SBoundingBox& box);
bool ComputeSeparationCylinderSphere(V4Out onCylinder, V4Out onSphere, const SCapsuleShape& cylinder,
                                     const SSphereShape& sphere);
bool ComputePenetrationCylinderSphere(V4Out onCylinder, V4Out onSphere, const SCapsuleShape& cylinder,
                                      const SSphereShape& sphere, V4Out normal);
bool ComputeSeparationCapsuleSphere(V4Out onCapsule, V4Out onSphere, const SCapsuleShape& capsule,
                                    const SSphereShape& sphere);
bool ComputePenetrationCapsuleSphere(V4Out onCapsule, V4Out onSphere, const SCapsuleShape& capsule,
                                     const SSphereShape& sphere, V4Out normal);
bool ComputeSeparationTriangleSphere(V4Out onTriangle, V4Out onSphere, const STriangle& triangle,
                                     const SSphereShape& sphere);
bool ComputePenetrationTriangleSphere(V4Out onTriangle, V4Out onSphere, const STriangle& triangle,
                                      const SSphereShape& sphere, V4Out normal);
bool ComputeSeparationHullSphere(V4Out onHull, V4Out onSphere, const SMeshShape& hull, const SSphereShape& sphere);
bool ComputePenetrationHullSphere(V4Out onHull, V4Out onSphere, const SMeshShape& hull, const SSphereShape& sphere,
                                  V4Out normal);

// ---- Capsules and cylinders against axis-aligned boxes -------------------------------------

bool ComputeSeparationCapsuleBoundingBox(V4Out onCapsule, V4Out onBox, const SCapsuleShape& capsule,
                                         const SBoundingBox& box);
bool TestOverlapCapsuleBoundingBox(const SCapsuleShape& capsule, const SBoundingBox& box);
bool ComputeSeparationBoundingBoxCylinder(V4Out onBox, V4Out onCylinder, const SBoundingBox& box,
                                          const SCapsuleShape& cylinder);
bool TestOverlapBoundingBoxCylinder(const SBoundingBox& box, const SCapsuleShape& cylinder);

// ---- Hull forms for meshes and height maps --------------------------------------------------

bool ComputeSeparationBoundingBoxHull(V4Out onBox, V4Out onHull, const SBoundingBox& box, const SMeshShape& hull);
bool ComputeSeparationHullBoundingBox(V4Out onHull, V4Out onBox, const SMeshShape& hull, const SBoundingBox& box);
bool TestOverlapBoundingBoxHull(const SBoundingBox& box, const SMeshShape& hull);
bool TestOverlapHullBoundingBox(const SMeshShape& hull, const SBoundingBox& box);
bool ComputeSeparationHullTriangle(V4Out onHull, V4Out onTriangle, const SMeshShape& hull, const STriangle& triangle);
bool ComputePenetrationHullTriangle(V4Out onHull, V4Out onTriangle, const SMeshShape& hull,
                                    const STriangle& triangle, V4Out normal);
bool TestOverlapHullTriangle(const SMeshShape& hull, const STriangle& triangle);
u32 CollectContactsHullTriangle(CollisionContactSet* set, const SMeshShape& hull, const STriangle& triangle);

// ---- Mesh-first triangle forms for height maps ----------------------------------------------

// The triangle-mesh routines with the two shapes (and points) exchanged; the
// penetration normal turned around.
bool ComputePenetrationMeshTriangle(V4Out onMesh, V4Out onTriangle, const SMeshShape& mesh, const STriangle& triangle,
                                    V4Out normal);
bool ComputeSeparationMeshTriangle(V4Out onMesh, V4Out onTriangle, const SMeshShape& mesh, const STriangle& triangle);
bool TestOverlapMeshTriangle(const SMeshShape& mesh, const STriangle& triangle);

}  // namespace orgl
