#pragma once
// Convex hulls (shape kind 5) and the pose record they share with triangle
// meshes (kind 6): the hull data block, its check, and the hull's shape
// operations (scale, rotation, bounds, containment, closest point, support
// point and support feature, plane tests).
//
// Hull data block (little-endian; positions count from byte 32):
//   48 u32 face count          52 u32 face table position (3 × u16 per face)
//   56 u32 vertex count        60 u16 vertex table position (16-byte x, y, z, w)
//   62 u16 face octant table position (0 = none): 8 × (u16 list position from
//      the table's start, u16 count) of u16 face numbers
//   64 8 × (u16 list position, u16 count): vertex octant lists of u16 vertex
//      numbers, present when octant 0's count is nonzero
// Faces wind counter-clockwise seen from outside; the local origin lies
// inside the hull (octants are seen from it).
#include "engine/collision/collision_data.h"
#include "engine/collision/primitives.h"
#include "engine/collision/support.h"

namespace orgl {

// Geometry of kinds 5 and 6: the data placed by a pose.
struct SMeshShape {
  S_FLOAT_MATRIX44 pose;     // rows: three axes (scaled), then the position
  SBoundingBox localBounds;  // the data's box in local coordinates
  f32 scale;                 // uniform scale applied when the rotation is set
  u8 mirror;                 // meshes: triangles used with reversed winding
  const u8* data;            // the block's bytes
  u64 dataSize;
};

// "No vertex number": hull searches that have not run.
constexpr u32 kNoFeature = 0xFFFFFFFFu;

// Octant of a direction or point: 4·(z > 0) + 2·(y > 0) + (x > 0).
inline u32 OctantOf(const S_FLOAT_VECTOR4& v) {
  return (v.z > 0.0f ? 4u : 0u) + (v.y > 0.0f ? 2u : 0u) + (v.x > 0.0f ? 1u : 0u);
}

// The parsed header of a checked hull block.
struct SHullView {
  u32 faceCount;
  u32 vertexCount;
  const u8* faces;
  const u8* vertices;
  const u8* faceOctants;  // null without the table
  const u8* block;
  bool vertexOctants;
};
SHullView GetHullView(const u8* block);

// A list of u16 numbers inside the block.
struct SHullList {
  const u8* entries;
  u32 count;
};
SHullList HullVertexOctantList(const SHullView& hull, u32 octant);
SHullList HullFaceOctantList(const SHullView& hull, u32 octant);

// Refuses blocks that are too short, hold no vertex or face, more than 65536
// vertices, tables, lists or face and list entries that reach past the end or
// name missing vertices or faces, or octant lists that are empty.
bool ValidateHullData(const u8* bytes, u64 size);

// Vertex i as stored, w 0.
S_FLOAT_VECTOR4 HullVertex(const SHullView& hull, u32 i);
void HullFaceIndices(const SHullView& hull, u32 face, u16 out[3]);
// Face f as a triangle with its plane (vertex w 0).
void HullFaceTriangle(const SHullView& hull, u32 face, STriangle* out);

// ---- Operations shared with meshes --------------------------------------------

// Rows 0, 1, 2 × s.x, s.y, s.z; scale × s.x.
void MeshScale(SMeshShape* shape, const S_FLOAT_VECTOR4& s);
// d through the 3×3 part of the inverse pose; w copied.
S_FLOAT_VECTOR4 MeshWorldToLocalDir(const SMeshShape& shape, const S_FLOAT_VECTOR4& d);
// M expressed in the shape's frame: M · inverse(pose).
S_FLOAT_MATRIX44 MeshRelativePose(const SMeshShape& shape, const S_FLOAT_MATRIX44& m);
// A local box through the pose, bounded.
void PosedBoxBounds(SBoundingBox* out, const SBoundingBox& local, const S_FLOAT_MATRIX44& pose);
// The inverse of a pose; the identity for one that cannot be inverted, so
// that a degenerate shape gives finite nonsense instead of garbage.
S_FLOAT_MATRIX44 InversePose(const S_FLOAT_MATRIX44& pose);
// (row-vector) d times the 3×3 part of the pose; w copied.
S_FLOAT_VECTOR4 PoseTransformDirection(const S_FLOAT_MATRIX44& pose, const S_FLOAT_VECTOR4& d);
// (p.x, p.y, p.z, 1) through the pose, w 0.
S_FLOAT_VECTOR4 PoseTransformPoint(const S_FLOAT_MATRIX44& pose, const S_FLOAT_VECTOR4& p);
// (p.x, p.y, p.z, 1) through the inverse pose, w 0.
S_FLOAT_VECTOR4 PoseInversePoint(const SMeshShape& shape, const S_FLOAT_VECTOR4& p);

// ---- Hull operations ------------------------------------------------------------

// Pose := scale·rotation(q) with the position kept; q used as given.
void HullSetRotation(SMeshShape* shape, const S_FLOAT_QUATERNION& q);
void HullGetBounds(SBoundingBox* out, const SMeshShape& shape);
// Half the size of the bounds (four components).
S_FLOAT_VECTOR4 HullGetExtents(const SMeshShape& shape);
bool HullContainsPoint(const SMeshShape& shape, const S_FLOAT_VECTOR4& p);
// The same for a point already in the hull's frame.
bool HullContainsLocalPoint(const SHullView& hull, const S_FLOAT_VECTOR4& q);
// Nearest surface point (also from inside); the face number when asked.
S_FLOAT_VECTOR4 HullClosestPoint(const SMeshShape& shape, const S_FLOAT_VECTOR4& p, u32* face);
// The same in the hull's frame (w 0).
S_FLOAT_VECTOR4 HullClosestLocalPoint(const SHullView& hull, const S_FLOAT_VECTOR4& q, u32* face);
// The vertex farthest along d (the first of equal ones), w 0; its number
// when asked.
S_FLOAT_VECTOR4 HullSupport(const SMeshShape& shape, const S_FLOAT_VECTOR4& d, u32* vertex);
// The same search in the hull's frame: the winning vertex number.
u32 HullSupportVertex(const SHullView& hull, const S_FLOAT_VECTOR4& e);
// The face, edge or vertex that carries the support along d; the vertex
// numbers of its points when asked.
void HullSupportFeature(const SMeshShape& shape, const S_FLOAT_VECTOR4& d, SSupportFeature* feature, u32* vertices);
// The vertices' box widened by 0.1%.
void HullDataBounds(const u8* block, SBoundingBox* out);

bool HullOverlapPlane(const SMeshShape& shape, const S_FLOAT_VECTOR4& plane);
bool HullPenetratePlane(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const SMeshShape& shape, const S_FLOAT_VECTOR4& plane,
                        S_FLOAT_VECTOR4* outPlane);
bool HullSeparatePlane(S_FLOAT_VECTOR4* a, S_FLOAT_VECTOR4* b, const SMeshShape& shape, const S_FLOAT_VECTOR4& plane);

// Face score margins of the feature search.
constexpr f32 kHullFaceMargin = kCollisionEpsilon;
constexpr f32 kHullFaceTie = kCollisionEpsilonSmall;

}  // namespace orgl
