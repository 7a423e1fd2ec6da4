// Convex kinds against triangle meshes: the entries of mesh_query.h for each
// kind, and the mesh-first triangle forms the height maps use.
#include "engine/collision/mesh_query.h"
#include "engine/collision/pair_common.h"

namespace orgl {

// Each entry forwards to a template chosen by Kind, whose nested Shape is the record the caller
// passes. The shape's point comes first in the outputs and the mesh's second. A new kind needs
// such a type and one more line in the list below.
#define TALV_MESH_PAIR(Name, Kind)                                                                          \
  bool ComputePenetration##Name##Mesh(V4Out onShape, V4Out onMesh, const Kind::Shape& shape,                \
                                      const SMeshShape& mesh, V4Out normal) {                                \
    return PenetrateMesh<Kind>(onShape, onMesh, shape, mesh, normal);                                        \
  }                                                                                                          \
  u32 CollectContacts##Name##Mesh(CollisionContactSet* set, const Kind::Shape& shape, const SMeshShape& mesh) { \
    return CollectMeshContactSet<Kind>(set, shape, mesh);                                                    \
  }                                                                                                          \
  bool ComputeSeparation##Name##Mesh(V4Out onShape, V4Out onMesh, const Kind::Shape& shape,                 \
                                     const SMeshShape& mesh) {                                               \
    return SeparateMesh<Kind>(onShape, onMesh, shape, mesh);                                                 \
  }                                                                                                          \
  bool TestOverlap##Name##Mesh(const Kind::Shape& shape, const SMeshShape& mesh) {                          \
    return OverlapMesh<Kind>(shape, mesh);                                                                   \
  }

// Cylinder and Capsule are told apart by the Kind type, not by their record, so a wrong Kind on
// one of those lines would still compile.
TALV_MESH_PAIR(Box, kinds::Box)
TALV_MESH_PAIR(Sphere, kinds::Sphere)
TALV_MESH_PAIR(Cylinder, kinds::Cylinder)
TALV_MESH_PAIR(Capsule, kinds::Capsule)
TALV_MESH_PAIR(Triangle, kinds::Triangle)
TALV_MESH_PAIR(Hull, kinds::Hull)
#undef TALV_MESH_PAIR

bool ComputePenetrationMeshTriangle(V4Out onMesh, V4Out onTriangle, const SMeshShape& mesh, const STriangle& triangle,
                                    V4Out normal) {
  // Exchanging the shapes also turns the normal round: a triangle-first normal of (0, -1, 0) comes
  // back as (0, 1, 0).
  return pairs::SwappedPenetration(onMesh, onTriangle, mesh, triangle, normal, ComputePenetrationTriangleMesh);
}

bool ComputeSeparationMeshTriangle(V4Out onMesh, V4Out onTriangle, const SMeshShape& mesh, const STriangle& triangle) {
  // There is no normal to turn here, so it is enough to cross the two output arguments; the result
  // passes through unchanged.
  return ComputeSeparationTriangleMesh(onTriangle, onMesh, triangle, mesh);
}

bool TestOverlapMeshTriangle(const SMeshShape& mesh, const STriangle& triangle) {
  // Overlap is symmetric, so only the order of the arguments changes.
  return TestOverlapTriangleMesh(triangle, mesh);
}

}  // namespace orgl
