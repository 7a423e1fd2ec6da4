#pragma once
// Light-space fitting of shadow maps: a small kit of convex-volume geometry
// (corners, planes, outcodes, clipped edges, the points of two volumes'
// intersection) and, per light kind, the fitting of a light's view and
// projection to the receivers a camera sees and the casters that can shadow
// them. Everything works on plain records and the caller's storage, so the
// mappers and the shadow-map workers run the same routines on their own
// copies, on any thread.
//
// Frame order per record: reset, finish (receivers), caster function over
// every potential caster, projection.
#include "engine/core/maths.h"
#include "engine/shader/scene_environment.h"

namespace orgl {

inline constexpr f32 kShadowEmpty = 3.3e33f;
inline constexpr f32 kShadowNearClamp = 1e-5f;
inline constexpr u32 kClipPointCapacity = 48;

// Fitting modes.
enum : u32 { kShadowModeDirectional = 1, kShadowModePoint = 2, kShadowModeSpot = 3 };

struct S_SHADOW_BOUNDS {
  S_FLOAT_VECTOR4 min;
  S_FLOAT_VECTOR4 max;
};

// Largest |x/z|, largest |y/z|, smallest z, largest z of light-view points.
struct S_PERSPECTIVE_EXTENT {
  f32 tanX;
  f32 tanY;
  f32 minZ;
  f32 maxZ;
};

struct S_DIRECTIONAL_SHADOW_FIT {
  S_SHADOW_BOUNDS receivers;  // light view space
  S_SHADOW_BOUNDS casters;
  u32 receiversFound;
  u32 castersFound;
  u32 stabilise;  // the owner's: stable window size and texel snapping
  i32 mapWidth;   // the cell size for cascades
  i32 mapHeight;
  S_FLOAT_MATRIX44 lightToWorld;
  f32 depthRange;
};

struct S_POINT_SHADOW_FIT {
  S_PERSPECTIVE_EXTENT receivers;
  S_PERSPECTIVE_EXTENT casters;
  S_FLOAT_VECTOR4 lightPosition;  // w 0
  f32 nearClamp;
  u32 receiversFound;
  u32 castersFound;
  f32 depthRange;
};

struct S_SPOT_SHADOW_FIT {
  S_PERSPECTIVE_EXTENT receivers;
  S_PERSPECTIVE_EXTENT casters;
  f32 nearClamp;
  f32 coneTangent;
  u32 receiversFound;
  u32 castersFound;
  f32 depthRange;
};

// A convex volume of 8 corners and 6 inward planes (n, d): p is inside plane
// j when n·p.xyz + d·p.w >= 0. Corner bit 0 is the +third axis (far), bit 1
// the +second (up), bit 2 the +first (right).
struct S_CLIP_VOLUME {
  S_FLOAT_VECTOR4 corners[8];
  S_FLOAT_VECTOR4 planes[6];
  u32 planeMask;   // bit j: plane j is used
  u32 edgeMask;    // bit e: edge e exists
  u32 cornerMask;  // bit k: corner k is finite
};

// One volume's corners against another volume's planes.
struct S_CLIP_CODES {
  u32 outcodes[8];  // bit j: inside plane j of the other volume, or that plane unused
  f32 distances[8][6];
  const S_CLIP_VOLUME* volume;
};

struct S_CLIP_POINT_LIST {
  S_FLOAT_VECTOR4 points[kClipPointCapacity];
  u32 count;
};

// What the fitting reads of a light setup: the camera, the fitting mode and
// the light record (directional: direction; point: position, squared range in
// light[3].w; spot: position, direction, squared range in light[4].w, cone
// angle in light[5].z).
struct S_SHADOW_VIEW {
  S_CAMERA camera;
  u32 mode;
  u32 receiverCount;
  S_FLOAT_VECTOR4 light[6];
};

inline constexpr S_FLOAT_MATRIX44 kNullShadowMatrix = {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}};

// The edges' corner pairs, in edge order.
extern const u8 kClipVolumeEdges[12][2];

// ---- records ----------------------------------------------------------------

S_SHADOW_BOUNDS EmptyShadowBounds();
S_PERSPECTIVE_EXTENT EmptyPerspectiveExtent();
// Empty bounds, found flags 0; the stabilise flag and the map size stay.
void ResetDirectionalShadowFit(S_DIRECTIONAL_SHADOW_FIT* record);
// Empty extents, position and flags 0; the near clamp stays.
void ResetPointShadowFit(S_POINT_SHADOW_FIT* record);
void ResetSpotShadowFit(S_SPOT_SHADOW_FIT* record);
S_DIRECTIONAL_SHADOW_FIT MakeDirectionalShadowFit();
S_POINT_SHADOW_FIT MakePointShadowFit();
S_SPOT_SHADOW_FIT MakeSpotShadowFit();

// ---- geometry ---------------------------------------------------------------

// A box is a matrix of three half-axis rows (w 0) and its centre (w 1).
void ComputeBoxVolumeCorners(S_FLOAT_VECTOR4* corners, const S_FLOAT_MATRIX44& box);
void ComputeBoundsCorners(S_FLOAT_VECTOR4* corners, const S_FLOAT_VECTOR4& min, const S_FLOAT_VECTOR4& max);
void BuildBoxClipVolume(S_CLIP_VOLUME* volume, const S_FLOAT_MATRIX44& box);
void BuildBoundsClipVolume(S_CLIP_VOLUME* volume, const S_FLOAT_VECTOR4& min, const S_FLOAT_VECTOR4& max);
void BuildFrustumClipVolume(S_CLIP_VOLUME* volume, const S_FLOAT_VECTOR4& eye, const S_FLOAT_VECTOR4& direction,
                            const S_FLOAT_VECTOR4& up, const S_FLOAT_VECTOR4& right, f32 nearZ, f32 farZ,
                            f32 rightTangent, f32 upTangent);

// Fills both codes (their volume pointers set by the caller).
void ComputeClipOutcodes(S_CLIP_CODES* a, S_CLIP_CODES* b);
[[nodiscard]] bool IsInsideClipVolume(const S_CLIP_CODES& codes, const S_FLOAT_VECTOR4& point, u32 skippedPlane);
// Edge e of X cut by plane p of Y; the point is kept when it lies inside Y's other planes.
[[nodiscard]] bool ClipVolumeEdge(const S_CLIP_CODES& x, u32 edge, const S_CLIP_CODES& y, u32 plane,
                                  S_FLOAT_VECTOR4* point);
// The ray from a finite corner of X through an open one, cut by plane p of Y.
[[nodiscard]] bool ClipVolumeRay(const S_CLIP_CODES& x, u32 finiteCorner, u32 openCorner, const S_CLIP_CODES& y,
                                 u32 plane, S_FLOAT_VECTOR4* point);
// Points whose convex hull is A ∩ B (at most 48; later ones are lost).
void IntersectClipVolumes(S_CLIP_POINT_LIST* list, const S_CLIP_VOLUME& a, const S_CLIP_VOLUME& b);
void IntersectClipVolumesMasked(S_CLIP_POINT_LIST* list, const S_CLIP_VOLUME& a, const S_CLIP_VOLUME& b);

void ComputeLightSpaceBounds(S_SHADOW_BOUNDS* bounds, const S_FLOAT_MATRIX44& box, const S_FLOAT_MATRIX44& lightView,
                             const S_FLOAT_MATRIX44& lightToWorld);
void ComputeBoxWorldBounds(S_SHADOW_BOUNDS* bounds, const S_FLOAT_MATRIX44& box);
void IntersectBounds(S_SHADOW_BOUNDS* out, const S_SHADOW_BOUNDS& a, const S_SHADOW_BOUNDS& b);
void MergeBounds(S_SHADOW_BOUNDS* bounds, const S_SHADOW_BOUNDS& other);
void AddPointsToBounds(S_SHADOW_BOUNDS* bounds, const S_FLOAT_VECTOR4* points, u32 count,
                       const S_FLOAT_MATRIX44& matrix);
void AddPerspectiveExtentPoint(S_PERSPECTIVE_EXTENT* extent, const S_FLOAT_VECTOR4& point);
void AddPointsToPerspectiveExtent(S_PERSPECTIVE_EXTENT* extent, const S_FLOAT_VECTOR4* points, u32 count,
                                  const S_FLOAT_MATRIX44& matrix);
// sphere = (centre xyz, radius w), grown to hold the points in list order.
void GrowBoundingSphere(S_FLOAT_VECTOR4* sphere, const S_FLOAT_VECTOR4* points, u32 count);
[[nodiscard]] bool TestSphereInCone(const S_FLOAT_VECTOR4& sphere, f32 coneTangent, f32 farZ);

// (0, 1, 0, 0), or (0, 0, 1, 0) for a direction (anti)parallel to y.
S_FLOAT_VECTOR4 ShadowUpHint(const S_FLOAT_VECTOR4& direction);
// Rows right, up, direction, position: a light at `position` looking along `direction`.
void BuildLookMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4& direction, const S_FLOAT_VECTOR4& up,
                     const S_FLOAT_VECTOR4& position);
// The view matrix of that light (the look matrix's rigid inverse).
void BuildLookToViewMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4& direction, const S_FLOAT_VECTOR4& up,
                           const S_FLOAT_VECTOR4& position);
// False (out untouched) when a half size is within ±1.1920929e-5.
[[nodiscard]] bool BuildShadowOrthoProjection(S_FLOAT_MATRIX44* out, f32 halfWidth, f32 halfHeight, f32 nearZ,
                                              f32 farZ);
void BuildShadowPerspectiveProjection(const S_PERSPECTIVE_EXTENT& frame, S_FLOAT_MATRIX44* out, f32 scale);

// ---- directional ------------------------------------------------------------

// True when any receiver point was seen.
bool FinishBoundsDirectional(S_DIRECTIONAL_SHADOW_FIT* record, S_FLOAT_MATRIX44* lightView, const S_SHADOW_VIEW& view,
                             const S_FLOAT_MATRIX44* receivers);
bool AddCasterDirectional(S_DIRECTIONAL_SHADOW_FIT* record, const S_FLOAT_MATRIX44& box, f32* depth,
                          const S_FLOAT_MATRIX44& lightView);
[[nodiscard]] bool TestCasterDirectional(const S_DIRECTIONAL_SHADOW_FIT& record, const S_FLOAT_MATRIX44& box,
                                         const S_FLOAT_MATRIX44& lightView);
// `view` may be null. Degenerate windows keep the previous projection.
void ComputeProjectionDirectional(S_DIRECTIONAL_SHADOW_FIT* record, S_FLOAT_MATRIX44* lightViewProjection,
                                  S_FLOAT_MATRIX44* lightView, f32* depthParameters, const S_SHADOW_VIEW* view);

// ---- point and spot ---------------------------------------------------------

void FinishBoundsPoint(S_POINT_SHADOW_FIT* record, S_FLOAT_MATRIX44* lightView, const S_SHADOW_VIEW& view,
                       const S_FLOAT_MATRIX44* receivers);
bool AddCasterPoint(S_POINT_SHADOW_FIT* record, const S_FLOAT_MATRIX44& box, f32* depth,
                    const S_FLOAT_MATRIX44& lightView);
[[nodiscard]] bool TestCasterPoint(const S_POINT_SHADOW_FIT& record, const S_FLOAT_MATRIX44& box,
                                   const S_FLOAT_MATRIX44& lightView);
void ComputeProjectionPoint(S_POINT_SHADOW_FIT* record, S_FLOAT_MATRIX44* lightViewProjection,
                            const S_FLOAT_MATRIX44& lightView, f32* depthParameters);

void FinishBoundsSpot(S_SPOT_SHADOW_FIT* record, S_FLOAT_MATRIX44* lightView, const S_SHADOW_VIEW& view,
                      const S_FLOAT_MATRIX44* receivers);
bool AddCasterSpot(S_SPOT_SHADOW_FIT* record, const S_FLOAT_MATRIX44& box, f32* depth,
                   const S_FLOAT_MATRIX44& lightView);
[[nodiscard]] bool TestCasterSpot(const S_SPOT_SHADOW_FIT& record, const S_FLOAT_MATRIX44& box,
                                  const S_FLOAT_MATRIX44& lightView);
void ComputeProjectionSpot(S_SPOT_SHADOW_FIT* record, S_FLOAT_MATRIX44* lightViewProjection,
                           const S_FLOAT_MATRIX44& lightView, f32* depthParameters);

}  // namespace orgl
