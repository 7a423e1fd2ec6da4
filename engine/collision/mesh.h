#pragma once
// Triangle meshes (shape kind 6): the mesh data block, its check, triangle
// assembly, the leaf scan, and the mesh's shape operations (rotation, bounds,
// containment, support point and support triangle, plane tests). The pose
// record and the operations shared with hulls are in hull.h.
//
// Mesh data block (little-endian; positions count from byte 32):
//   52 u32 root node position   60 u32 index table position (3 × u16 each)
//   68 u32 vertex table position (16-byte x, y, z, w; w ignored)
//   72 u32 plane table position (16 bytes per triangle; 0 = none)
// A node is 48 bytes: bounds (max, then min), child count (0 = leaf), first
// child (counted in nodes from this node; the children follow each other),
// triangle count, first triangle.
#include "engine/collision/hull.h"

namespace orgl {

struct SMeshNode {
  SBoundingBox bounds;
  u32 childCount;
  u32 firstChild;
  u32 triangleCount;
  u32 firstTriangle;
};
static_assert(sizeof(SMeshNode) == 48);

// Ray casts and searches keep this many child slots per level.
constexpr u32 kMeshMaxChildren = 8;
// Deeper trees are refused so that the recursive walks stay on the stack.
constexpr u32 kMeshMaxDepth = 64;

struct SMeshView {
  const u8* block;
  u64 size;
  const u8* root;
  const u8* indices;
  const u8* vertices;
  const u8* planes;  // null without a plane table
};
SMeshView GetMeshView(const u8* block, u64 size);
inline SMeshView GetMeshView(const SMeshShape& shape) { return GetMeshView(shape.data, shape.dataSize); }

SMeshNode ReadMeshNode(const u8* node);
inline const u8* MeshChild(const u8* node, const SMeshNode& record, u32 k) {
  return node + sizeof(SMeshNode) * (u64{record.firstChild} + k);
}

// Refuses blocks that are too short, nodes with more than 8 children or
// children that do not follow their parent, trees deeper than 64 levels or
// with more visits than the block has room for nodes, and nodes, index,
// vertex or plane records that reach past the end of the block.
bool ValidateMeshData(const u8* bytes, u64 size);

// Triangle t: vertices (i0, i1, i2), or (i0, i2, i1) when mirrored, w 0;
// the stored plane (negated when mirrored) or one computed from the points.
// ids receives the vertex numbers in the assembled order when given.
void MeshAssembleTriangle(const SMeshView& mesh, u32 t, bool mirror, STriangle* out, u16 ids[3] = nullptr);
// Vertex i as stored, w 0.
S_FLOAT_VECTOR4 MeshVertex(const SMeshView& mesh, u32 i);
// Whether vertex i and triangle t lie inside the block (for numbers that do
// not come from the checked tree, such as feature keys).
bool MeshHasVertex(const SMeshView& mesh, u64 i);
bool MeshHasTriangle(const SMeshView& mesh, u64 t);

// Hands every triangle of a leaf to test(triangle, number, ids) in order;
// true as soon as a test returns true.
template <typename Test>
bool MeshLeafScan(const SMeshView& mesh, const SMeshNode& leaf, bool mirror, Test&& test) {
  for (u32 k = 0; k < leaf.triangleCount; ++k) {
    STriangle triangle;
    u16 ids[3];
    const u32 t = leaf.firstTriangle + k;
    MeshAssembleTriangle(mesh, t, mirror, &triangle, ids);
    if (test(static_cast<const STriangle&>(triangle), t, static_cast<const u16*>(ids))) return true;
  }
  return false;
}

// The running minimum of a separation query over leaf triangles.
struct SMeshSeparation {
  f32 bestDistanceSq = 3.4028235e38f;
  S_FLOAT_VECTOR4 onShape{};
  S_FLOAT_VECTOR4 onMesh{};
  bool found = false;  // false until some triangle gave a pair
};
// The separation member of the leaf scan: separate(onShape, onMesh, triangle)
// answers true when the shape and the triangle are apart. True (and the scan
// stops) as soon as one touches; otherwise the nearest pair is kept, the
// earlier triangle on ties. A query whose scans found no pair (empty leaves)
// has no answer: its entry must report false rather than read the points.
template <typename Separate>
bool MeshLeafSeparation(const SMeshView& mesh, const SMeshNode& leaf, bool mirror, SMeshSeparation* best,
                        Separate separate) {
  return MeshLeafScan(mesh, leaf, mirror, [&](const STriangle& t, u32, const u16*) {
    S_FLOAT_VECTOR4 onShape, onMesh;
    if (!separate(&onShape, &onMesh, t)) return true;
    const f32 dx = onShape.x - onMesh.x, dy = onShape.y - onMesh.y, dz = onShape.z - onMesh.z;
    const f32 distance = dx * dx + dy * dy + dz * dz;
    if (distance < best->bestDistanceSq) {
      best->bestDistanceSq = distance;
      best->onShape = onShape;
      best->onMesh = onMesh;
      best->found = true;
    }
    return false;
  });
}

// ---- Mesh operations ------------------------------------------------------------

// A hull (kind 5) or mesh (kind 6) record over a checked block: the pose is
// the position alone (set the rotation next), the local bounds the hull's
// vertex box or the mesh's root box.
void InitMeshShape(SMeshShape* shape, bool hull, const u8* data, u64 size, const S_FLOAT_VECTOR4& position, f32 scale,
                   bool mirror);
// q over its four-component length, then as HullSetRotation.
void MeshSetRotation(SMeshShape* shape, const S_FLOAT_QUATERNION& q);
// The root node's box through the pose.
void MeshGetBounds(SBoundingBox* out, const SMeshShape& shape);
S_FLOAT_VECTOR4 MeshGetExtents(const SMeshShape& shape);
// A world point, taken into the mesh's frame, lies behind or on every plane
// of some leaf reached through the boxes that hold it (a leaf without
// triangles takes every point that reaches it).
bool MeshContainsPoint(const SMeshShape& shape, const S_FLOAT_VECTOR4& p);
// The triangle point farthest along d, w 0 (best-first over the node boxes).
S_FLOAT_VECTOR4 MeshSupport(const SMeshShape& shape, const S_FLOAT_VECTOR4& d);
// The same, and the triangle that holds it in local coordinates.
S_FLOAT_VECTOR4 MeshSupportTriangle(const SMeshShape& shape, const S_FLOAT_VECTOR4& d, STriangle* out);

bool MeshOverlapPlane(const SMeshShape& shape, const S_FLOAT_VECTOR4& plane);
bool MeshPenetratePlane(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const SMeshShape& shape, const S_FLOAT_VECTOR4& plane,
                        S_FLOAT_VECTOR4* outPlane);
bool MeshSeparatePlane(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const SMeshShape& shape, const S_FLOAT_VECTOR4& plane);

}  // namespace orgl
