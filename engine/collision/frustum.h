#pragma once
// The six clip planes of a view-projection matrix for visibility culling,
// with the signs of their normals cached so that a box needs one corner per
// plane, and the frustum's corners and bounds.
#include "engine/collision/primitives.h"

namespace orgl {

// Planes are (unit normal, d) with normals pointing out: p is outside plane i
// when nᵢ·p + dᵢ > 0. Planes 0-3 are X ≥ −W, X ≤ W, Y ≥ −W, Y ≤ W; 4 and 5
// are the two depth planes in the order the depth-order flag chose.
struct SFrustum {
  S_FLOAT_VECTOR4 planes[6];
  u8 signs[6][4];  // per plane: 1 where the normal's x, y, z is negative; byte 3 unused
};

// depthFlags bit 1 (value 2): depth runs from 0 (Z ≥ 0) instead of from −W.
// depthOrder true puts Z ≤ W in plane 4 and the near-depth plane in 5.
void BuildFrustumPlanes(SFrustum* frustum, const S_FLOAT_MATRIX44& viewProjection, bool depthOrder, u32 depthFlags);
// False when the box lies wholly outside one plane; a box only touching a
// plane from outside is outside. Conservative near edges and corners.
bool FrustumContainsBoundingBox(const SBoundingBox& bounds, const SFrustum& frustum);
inline bool FrustumContainsBoundingBox(const SFrustum& frustum, const SBoundingBox& bounds) {
  return FrustumContainsBoundingBox(bounds, frustum);
}
// False when the triangle lies wholly outside one plane (a vertex on the plane reaches it).
bool FrustumContainsTriangle(const STriangle& triangle, const SFrustum& frustum);
inline bool FrustumContainsTriangle(const SFrustum& frustum, const STriangle& triangle) {
  return FrustumContainsTriangle(triangle, frustum);
}
// Corner k meets the planes (4,0,3), (4,1,3), (5,1,3), (5,0,3), (4,0,2),
// (4,1,2), (5,1,2), (5,0,2).
void FrustumCorners(const SFrustum& frustum, S_FLOAT_VECTOR4 corners[8]);
// Bounds of the corners (flat axes inflated); the corners too when asked.
void FrustumGetBounds(const SFrustum& frustum, SBoundingBox* bounds, S_FLOAT_VECTOR4* corners);

}  // namespace orgl
