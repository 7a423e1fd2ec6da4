#pragma once
// Closest points, support points (farthest along a direction) and support
// features (the face, edge or point carrying the support) of the primitive
// records. Capsule, cylinder and sphere supports add radius × direction and
// need a unit direction; the others only compare signs and dot products.
#include "engine/collision/primitives.h"

namespace orgl {

// Up to four points; only the first count are meaningful.
struct SSupportFeature {
  S_FLOAT_VECTOR4 points[4];
  u64 count;  // 1, 2 or 4
};

// ---- Closest point to p -------------------------------------------------------

// p clamped into the box; a point inside goes to the nearest face (ties: the
// max face, x over y, z over both). w 0.
S_FLOAT_VECTOR4 BoundingBoxClosestPoint(const SBoundingBox& bounds, const S_FLOAT_VECTOR4& p);
// The same in the box's frame; w = centre.w.
S_FLOAT_VECTOR4 BoxClosestPoint(const SBoxShape& box, const S_FLOAT_VECTOR4& p);
// Nearest surface point, also from inside; a point on the axis goes out along
// PerpendicularUnit(axis).
S_FLOAT_VECTOR4 CapsuleClosestPoint(const SCapsuleShape& capsule, const S_FLOAT_VECTOR4& p);
// Nearest surface point, also from inside.
S_FLOAT_VECTOR4 CylinderClosestPoint(const SCapsuleShape& cylinder, const S_FLOAT_VECTOR4& p);
// The centre itself goes along +x.
S_FLOAT_VECTOR4 SphereClosestPoint(const SSphereShape& sphere, const S_FLOAT_VECTOR4& p);
S_FLOAT_VECTOR4 TriangleClosestPoint(const STriangle& triangle, const S_FLOAT_VECTOR4& p);
S_FLOAT_VECTOR4 SegmentClosestPoint(const SSegment& segment, const S_FLOAT_VECTOR4& p);
// The origin for points behind it.
S_FLOAT_VECTOR4 RayClosestPoint(const SRay& ray, const S_FLOAT_VECTOR4& p);
// p moved along the normal onto the plane; w 0.
S_FLOAT_VECTOR4 TriangleProjectPoint(const STriangle& triangle, const S_FLOAT_VECTOR4& p);

// ---- Support point along d ------------------------------------------------------

// Per axis min when d ≤ 0, else max; w 0.
S_FLOAT_VECTOR4 BoundingBoxSupport(const SBoundingBox& bounds, const S_FLOAT_VECTOR4& d);
S_FLOAT_VECTOR4 BoxSupport(const SBoxShape& box, const S_FLOAT_VECTOR4& d);
S_FLOAT_VECTOR4 CapsuleSupport(const SCapsuleShape& capsule, const S_FLOAT_VECTOR4& d);
// The cap centre along the axis, else the rim point of the cap on d's side.
S_FLOAT_VECTOR4 CylinderSupport(const SCapsuleShape& cylinder, const S_FLOAT_VECTOR4& d);
S_FLOAT_VECTOR4 SphereSupport(const SSphereShape& sphere, const S_FLOAT_VECTOR4& d);
S_FLOAT_VECTOR4 TriangleSupport(const STriangle& triangle, const S_FLOAT_VECTOR4& d);
// Vertex 1 beats vertex 0 only when strictly farther; vertex 2 wins ties.
u32 TriangleSupportIndex(const STriangle& triangle, const S_FLOAT_VECTOR4& d);

// ---- Support feature along d -----------------------------------------------------

// The four corners of the face that faces d best (ties keep the earlier axis).
void BoxSupportFace(const SBoxShape& box, const S_FLOAT_VECTOR4& d, SSupportFeature* feature);
// Corners of the face with outward normal sign·axis k, in winding order.
void BoxFaceCorners(const SBoxShape& box, u32 k, f32 sign, S_FLOAT_VECTOR4 corners[4]);
// The side edge (result +1), or the end point on d's side plus r·d (result
// +1 when axis·d > 0, else −1).
i32 CapsuleSupportFeature(const SCapsuleShape& capsule, const S_FLOAT_VECTOR4& d, SSupportFeature* feature);
// The side edge, or CylinderSupport(d).
void CylinderSupportFeature(const SCapsuleShape& cylinder, const S_FLOAT_VECTOR4& d, SSupportFeature* feature);
void SphereSupportFeature(const SSphereShape& sphere, const S_FLOAT_VECTOR4& d, SSupportFeature* feature);
// True, with the two ends of the side line facing d, when the axis is within
// about 2° of perpendicular to d (|axis·d| < r·sin 2° / (2·halfLength)).
// axisDotD receives axis·d either way.
bool SideEdgeFeature(const SCapsuleShape& capsule, const S_FLOAT_VECTOR4& d, SSupportFeature* feature, f32* axisDotD);

// sin 2°: how close to perpendicular the axis must be for a side edge.
constexpr f32 kSideEdgeSine = 0.034899f;

}  // namespace orgl
