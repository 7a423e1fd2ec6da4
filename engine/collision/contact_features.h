#pragma once
// Contacts and the 64-bit feature keys that name, on each shape, the face,
// edge or vertex that carries a contact, so that contacts can be matched
// from one step to the next.
//
// Key layout: bits 0-7 the kind; bits 8-21 a first index (14 bits) and bits
// 22-36 a second (15 bits); kinds 0 and 6 hold one 29-bit index in bits
// 8-36; kind 5 three 16-bit vertex numbers from bits 8, 24 and 40; kind 3 a
// 25-bit cell number in bits 8-32 and a 4-bit triangle type in bits 33-36.
//
// Box features are named by masks of the box's local faces: 1 −X, 2 −Y,
// 4 −Z, 8 +X, 16 +Y, 32 +Z; a corner is the mask of its three faces.
#include "engine/collision/hull.h"

namespace orgl {

enum EFeatureKind : u64 {
  eFEATURE_FACE = 0,
  eFEATURE_EDGE = 1,
  eFEATURE_VERTEX = 2,
  eFEATURE_HEIGHT_MAP_TRIANGLE = 3,
  eFEATURE_CYLINDER_CAP = 4,
  eFEATURE_HULL_FACE = 5,
  eFEATURE_MESH_POINT = 6,
};

constexpr u64 MakeFeatureKey(u64 kind, u64 first, u64 second = 0) {
  return (kind & 0xFF) | (first & 0x3FFF) << 8 | (second & 0x7FFF) << 22;
}
// Kinds 0 and 6.
constexpr u64 MakeIndexFeatureKey(u64 kind, u64 index) { return (kind & 0xFF) | (index & 0x1FFFFFFF) << 8; }
constexpr u64 MakeHullFaceKey(u64 a, u64 b, u64 c) {
  return eFEATURE_HULL_FACE | (a & 0xFFFF) << 8 | (b & 0xFFFF) << 24 | (c & 0xFFFF) << 40;
}
// Kind 3: a height-map triangle by its cell number and triangle type.
constexpr u64 MakeHeightMapFeatureKey(u64 cell, u64 type) {
  return eFEATURE_HEIGHT_MAP_TRIANGLE | (cell & 0x1FFFFFF) << 8 | (type & 0xF) << 33;
}
constexpr u64 FeatureKind(u64 key) { return key & 0xFF; }
// The key with its kind byte replaced.
constexpr u64 WithFeatureKind(u64 key, u64 kind) { return (key & ~u64{0xFF}) | (kind & 0xFF); }
constexpr u32 FeatureFirst(u64 key) { return static_cast<u32>(key >> 8 & 0x3FFF); }
constexpr u32 FeatureSecond(u64 key) { return static_cast<u32>(key >> 22 & 0x7FFF); }
constexpr u32 FeatureIndex(u64 key) { return static_cast<u32>(key >> 8 & 0x1FFFFFFF); }
constexpr u32 FeatureHullVertex(u64 key, int k) { return static_cast<u32>(key >> (8 + 16 * k) & 0xFFFF); }

// A vertex key keeps only its kind and first index.
constexpr u64 CutVertexKey(u64 key) { return FeatureKind(key) == eFEATURE_VERTEX ? key & 0x3FFFFF : key; }
// An edge key holds the smaller index first.
u64 NormalizeEdgeKey(u64 key);

// A point on each shape, the normal from A towards B and a key per shape.
struct CollisionContact {
  S_FLOAT_VECTOR4 pointA;
  S_FLOAT_VECTOR4 pointB;
  S_FLOAT_VECTOR4 normal;
  u64 keyA;
  u64 keyB;
};
static_assert(sizeof(CollisionContact) == 64);

struct CollisionContactSet {
  CollisionContact contacts[4];
  u32 count;
  u8 hasContacts;
};

// Exchanges the points and the keys and negates the normal's x, y, z.
void SwapContact(CollisionContact* contact);
// What the pair table does after a contact routine wrote n contacts: the
// count, the flag, and the swap of each contact when the pair was evaluated
// in the reversed order. Returns n.
u32 FinishContactSet(CollisionContactSet* set, u32 n, bool swapped);

// ---- Box features ----------------------------------------------------------------------

constexpr u32 BoxMinusBit(int axis) { return 1u << axis; }
constexpr u32 BoxPlusBit(int axis) { return 8u << axis; }
// Axes whose dot product with a direction lies within this are
// perpendicular to it.
constexpr f32 kBoxFeatureSine = 0.0175f;

// The face bits facing d; sets *signedAxes to the number of axes that are
// not perpendicular to d (1 face, 2 edge, 3 corner, 0 none).
u32 ClassifyBoxDirection(const SBoxShape& box, const S_FLOAT_VECTOR4& d, u32* signedAxes);
// The four corners of a face, in winding order (the first face of the order
// 1, 8, 2, 16, 4, 32 in the mask decides).
void BoxFaceCornerMasks(u32 faceMask, u32 corners[4]);
// A corner in world space, w 1.
S_FLOAT_VECTOR4 BoxCornerPoint(const SBoxShape& box, u32 cornerMask);
// The corners of the face, edge or corner facing d, and their masks: 4, 2,
// 1 or 0 points.
u32 BoxSupportFeature(S_FLOAT_VECTOR4 points[4], u32 masks[4], const SBoxShape& box, const S_FLOAT_VECTOR4& d);

// ---- Feature keys by kind -------------------------------------------------------------------
// Given a shape, a point on it and the direction it faces the other shape.

// Face by the direction, refined to an edge or corner by the point.
void BoxFeatureKey(u64* key, const SBoxShape& box, const S_FLOAT_VECTOR4& point, const S_FLOAT_VECTOR4& d);
// An end (vertex 0 or 1) or the side (edge 0–1).
void CapsuleFeatureKey(u64* key, const SCapsuleShape& capsule, const S_FLOAT_VECTOR4& point, const S_FLOAT_VECTOR4& d);
// A cap (kind 4, 0 or 1) or the side (edge 0–1).
void CylinderFeatureKey(u64* key, const SCapsuleShape& cylinder, const S_FLOAT_VECTOR4& point,
                        const S_FLOAT_VECTOR4& d);
// Vertex 0 / face 0, keeping the key's other bits.
void SphereFeatureKey(u64* key);
void TriangleFeatureKey(u64* key);
// A mesh triangle's vertex, edge or face by where the point lies; kind 6
// for a point off the triangle's plane.
void MeshTriangleFeatureKey(u64* key, const STriangle& triangle, const u16 ids[3], u32 triangleNumber,
                            const S_FLOAT_VECTOR4& point);
// The key of a hull feature given by up to three vertex numbers (kNoFeature
// = unset, taken as the number before it): a vertex, an edge (unordered) or
// a face with the smallest number first; a face of no area becomes the edge
// of its two farthest vertices.
u64 HullFeatureKey(const SHullView& hull, u32 i0, u32 i1, u32 i2);
// The hull side of a contact against a mesh triangle, from the hull vertices
// behind the solver's portal points 1, 2, 3 (kNoFeature = none): a hull face
// (i1, i3, i2) turned so that the smallest comes first when all three differ,
// else the edge (i1, i3) as found; 0 when i3 is none or equals i1.
u64 MeshHullContactKey(u32 i1, u32 i2, u32 i3);
// The pairing of a box key s with a mesh-triangle key t in a contact (face
// 0, edge 1, vertex 2): a box vertex on a triangle edge becomes the box edge
// there, a box face on a triangle edge makes it a triangle vertex, a box
// edge on a triangle vertex makes that the triangle's edge, a box vertex on a
// triangle vertex makes it the triangle's face (index triangle), a box edge
// on anything else becomes a vertex. Vertex keys are cut afterwards.
void PairFeatureKeys(u64* s, u64* t, u64 triangle);

}  // namespace orgl
