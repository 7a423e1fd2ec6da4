#pragma once
// Small geometry operations the war map's renderer, its queries and the
// screens that draw its footprint share: planes and rays, frustum tests,
// basis and screen matrices, constant ranges, a percent roll, points and
// rectangles. Vectors are four floats; matrices take row vectors (p' = p M,
// translation in row 3); a plane (a, b, c, d) holds a x + b y + c z + d = 0.
//
// The engine's maths serve where they already fit: `PlaneFromPoints` (the
// zero plane for collinear points), `InverseOrthogonalTransform` (inverse of
// a matrix with orthogonal, scaled rows), `MatrixInverse` and
// `Mat44FromAxisAngle`.
#include "engine/core/maths.h"
#include "platform/types.h"
#include "platform/window.h"

using MapVec = orgl::S_FLOAT_VECTOR4;
using MapMatrix = orgl::S_FLOAT_MATRIX44;

// Below this a denominator counts as zero.
inline constexpr f32 kMapEpsilon = 1.1920929e-5f;

// ---- Planes and rays --------------------------------------------------------

// Unit normal of (b - a) x (c - a) and d = -(a . n); collinear points are not checked.
MapVec PlaneFromTriangle(const MapVec& a, const MapVec& b, const MapVec& c);
// (normal, -(normal . point)); the normal is taken as it is.
MapVec PlaneFromPointNormal(const MapVec& point, const MapVec& normal);
// The line p0 + t (p1 - p0) against the plane; false when it runs parallel.
// The point's w is p1's. t may be any value.
[[nodiscard]] bool IntersectSegmentPlane(MapVec* point, f32* t, const MapVec& plane, const MapVec& p0, const MapVec& p1);
// origin + t dir against the plane y = h, true for t >= 0.
[[nodiscard]] bool IntersectRayPlaneY(MapVec* point, const MapVec& origin, const MapVec& dir, f32 h);
// Front-facing triangle (p, q, r) hit by origin + t dir, t >= 0.
[[nodiscard]] bool IntersectRayTriangle(MapVec* hit, f32* distance, const MapVec& origin, const MapVec& dir,
                                        const MapVec& p, const MapVec& q, const MapVec& r);
// True when the point (in the triangle's plane) lies inside or on an edge.
[[nodiscard]] bool PointInTriangle(const MapVec& point, const MapVec& a, const MapVec& b, const MapVec& c);

// ---- Frustum and projection -------------------------------------------------

// Eight corners against a view-projection (clip x, y in [-w, w], z in [0, w]).
// Conservative: false only when one clip plane has every corner outside.
[[nodiscard]] bool IsBoxInFrustum(const MapVec corners[8], const MapMatrix& viewProjection);
// Strictly inside the clip volume after the divide by w.
[[nodiscard]] bool IsInsideClipVolume(const MapMatrix& viewProjection, const MapVec& point);
// The point through the view-projection and the screen matrix to pixels,
// each coordinate truncated toward zero.
void WorldToScreenPixel(const MapMatrix& viewProjection, const MapMatrix& screen, const MapVec& point, i32 pixel[2]);
[[nodiscard]] bool IsWideScreen(u32 width, u32 height);

// ---- Matrix builders ----------------------------------------------------------

// Normalised device coordinates to pixels: x scale w / 2, y scale -h / 2,
// z scale zFar - zNear, translation (w / 2, h / 2, zNear).
void MakeScreenMatrix(MapMatrix* out, f32 width, f32 height, f32 zNear, f32 zFar);
// Rows x, y, z of a frame looking along direction; a direction straight up
// or down takes its up from the z axis.
void MakeBasis(MapVec out[3], const MapVec& direction, const MapVec& up);
void SetMatrixTranslation(MapMatrix* m, const MapVec& v);
// A uniform scale, then a turn by `yaw` radians about the vertical axis,
// then the move to `at`.
[[nodiscard]] MapMatrix MakeYawTransform(f32 scale, f32 yaw, const MapVec& at);
inline constexpr MapVec GetUpVector() { return {0.0f, 1.0f, 0.0f, 0.0f}; }
inline constexpr MapVec GetOriginPoint() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

// A frustum plane of the renderer's frustum set: inward normal, then a point on it.
struct SMapFrustumPlane {
  MapVec normal;
  MapVec point;
};
static_assert(sizeof(SMapFrustumPlane) == 32);
MapVec GetPlaneNormalNegated(const SMapFrustumPlane* planes, u32 i);
MapVec GetPlanePoint(const SMapFrustumPlane* planes, u32 i);
void SetPlanePoint(SMapFrustumPlane* planes, u32 i, const MapVec& point);
void SetPlaneNormalFromDirection(SMapFrustumPlane* planes, u32 i, const MapVec& direction);

// ---- Constant ranges ----------------------------------------------------------

// One slot of a constant block: the range changed since the last upload.
struct SMapConstantSlot {
  u16 dirtyStart = 0;
  u16 dirtyCount = 0;
  MapVec* vectors = nullptr;
  u32 capacity = 0;  // vectors held by `vectors`
};
struct SMapConstantBlock {
  u64 dirtyMask = 0;
  SMapConstantSlot slots[64];
};
// Marks the slot dirty, widens its range over [start, start + count) and
// copies the vectors in. The range must fit the slot's storage.
void SetConstantRange(SMapConstantBlock* block, u32 slot, u32 start, u32 count, const MapVec* vectors);

// ---- Other ------------------------------------------------------------------

// The map's own roll; seed starts at 1.
struct SMapPercentRoll {
  u32 seed = 1;
};
[[nodiscard]] bool RandomPercent(SMapPercentRoll* roll, u32 percent);

// A point of a map polyline as its files store it.
struct SMapPolylinePoint {
  f32 x, y, z;
};
static_assert(sizeof(SMapPolylinePoint) == 12);
// Sum of the distances between consecutive points over their x and z.
f32 PolylineLength(const SMapPolylinePoint* points, u32 count);

inline plat::POINT MakePoint(i32 x, i32 y) { return {x, y}; }
inline void SetPoint(plat::POINT* p, i32 x, i32 y) { *p = {x, y}; }
inline void OffsetPoint(plat::POINT* p, i32 dx, i32 dy) {
  p->x += dx;
  p->y += dy;
}
inline void CopyMapRect(plat::RECT* out, const plat::RECT& in) { *out = in; }
// Right and bottom edges are outside.
[[nodiscard]] inline bool PtInMapRect(const plat::RECT& r, plat::POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}
inline i32 RectWidth(const plat::RECT& r) { return r.right - r.left; }
inline i32 RectHeight(const plat::RECT& r) { return r.bottom - r.top; }
