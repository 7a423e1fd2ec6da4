/*
 * Fits a shadow map's view and projection to what the camera can see, for directional, point and
 * spot lights. For each kind of light the order is the same: reset the record, finish the receiver
 * bounds (which also builds the light view), add casters, then compute the projection from both
 * sets of bounds. The middle part of the file supplies the geometry: convex volumes of eight
 * corners and six inward planes, their intersection as a loose list of points, and bounds or
 * tangent extents grown from those points. Vectors are rows, so a matrix keeps its axes in rows 0
 * to 2 and its translation in row 3.
 */
#include "engine/scene/shadow_fitting.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace orgl {

// Each pair differs in one bit of the corner number, because the corner builders give each axis
// its own bit. The position in this table is also the edge's bit in edgeMask, so the order
// matters.
const u8 kClipVolumeEdges[12][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {4, 5}, {6, 7},
                                    {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

namespace {

constexpr f32 kFitEpsilon = kMathsEpsilon;
// Six bits, one for each plane: a corner with this outcode is inside the whole volume.
constexpr u32 kAllPlanes = 63;

using FitVec = S_FLOAT_VECTOR4;
using FitMat = S_FLOAT_MATRIX44;

FitVec FitAdd(const FitVec& a, const FitVec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
// The w of 0 lets a scaled direction be added to a point without changing the point's w.
FitVec FitScale3(const FitVec& v, f32 s) { return {v.x * s, v.y * s, v.z * s, 0.0f}; }
f32 FitDot3(const FitVec& a, const FitVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
f32 FitDot4(const FitVec& a, const FitVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
FitVec FitCross(const FitVec& a, const FitVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// Unit x, y, z (w 0); a zero or non-finite length gives the fixed axis, never NaN.
FitVec FitNormalize(const FitVec& v, const FitVec& fallback) {
  const f32 length = std::sqrt(FitDot3(v, v));
  if (!(length > 0.0f) || !std::isfinite(length)) return fallback;
  const f32 inv = 1.0f / length;
  return {v.x * inv, v.y * inv, v.z * inv, 0.0f};
}
// The w of the input is ignored and taken as 1, so the matrix's translation applies.
FitVec FitTransformPoint(const FitVec& p, const FitMat& m) {
  FitVec q;
  const FitVec p1 = {p.x, p.y, p.z, 1.0f};
  Vec4Transform(&q, &m, &p1);
  return q;
}
// The dot product of a point (w 1) with this plane is its signed distance when the normal is unit,
// and it is positive on the side the normal points to. Normal +x through x = 2 gives {1, 0, 0,
// -2}, so x = 5 lies at 3.
FitVec FitPlane(const FitVec& normal, const FitVec& through) { return {normal.x, normal.y, normal.z, -FitDot3(normal, through)}; }
FitVec FitLerp(const FitVec& a, const FitVec& b, f32 t) {
  const f32 s = 1.0f - t;
  return {a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t, a.w * s + b.w * t};
}
// Returns false as soon as the list is full, also for the point that took the last slot, so
// callers stop there. A point offered to a full list is dropped.
bool FitAppend(S_CLIP_POINT_LIST* list, const FitVec& point) {
  if (list->count < kClipPointCapacity) list->points[list->count++] = point;
  return list->count < kClipPointCapacity;
}
// A skipped index of 6 matches no plane and so tests them all. A point made by cutting an edge
// skips the cutting plane, since rounding could put it just outside the plane it lies on.
bool FitInsideAll(const S_CLIP_VOLUME& volume, const FitVec& point, u32 skipped) {
  for (u32 j = 0; j < 6; ++j) {
    if (j != skipped && FitDot4(point, volume.planes[j]) < 0.0f) return false;
  }
  return true;
}

// The camera's frustum as a clip volume.
void FitCameraFrustum(S_CLIP_VOLUME* volume, const S_CAMERA& camera) {
  FitVec direction = {camera.target.x - camera.eye.x, camera.target.y - camera.eye.y, camera.target.z - camera.eye.z, 0};
  direction = FitNormalize(direction, {0, 0, -1, 0});
  FitMat look;
  BuildLookMatrix(&look, direction, camera.up, camera.eye);
  // The field of view is the full vertical angle, so half of it gives the upward tangent and the
  // aspect ratio widens that to the sideways one.
  const f32 upTangent = std::tan(camera.fieldOfView * 0.5f);
  const FitVec right = {look.m[0][0], look.m[0][1], look.m[0][2], 0};
  const FitVec up = {look.m[1][0], look.m[1][1], look.m[1][2], 0};
  BuildFrustumClipVolume(volume, camera.eye, direction, up, right, camera.nearZ, camera.farZ,
                         upTangent * camera.aspect, upTangent);
}

// Receiver volume i cut by the camera frustum.
void FitReceiverPoints(S_CLIP_POINT_LIST* list, const S_FLOAT_MATRIX44& receiver, const S_CLIP_VOLUME& frustum) {
  S_CLIP_VOLUME box;
  BuildBoxClipVolume(&box, receiver);
  IntersectClipVolumes(list, box, frustum);
}

// A zero count becomes a null pointer, which the loops over receivers test before they read
// anything.
const S_FLOAT_MATRIX44* FitReceivers(const S_SHADOW_VIEW& view, const S_FLOAT_MATRIX44* receivers) {
  return view.receiverCount ? receivers : nullptr;
}

// All eight corners are transformed even after one is found in range, because callers go on to use
// the whole array. The result is true when at least one corner is no deeper than maxZ.
bool FitBoxCornersInLight(FitVec* corners, const FitMat& box, const FitMat& lightView, f32 maxZ) {
  ComputeBoxVolumeCorners(corners, box);
  bool inRange = false;
  for (u32 k = 0; k < 8; ++k) {
    corners[k] = FitTransformPoint(corners[k], lightView);
    if (corners[k].z <= maxZ) inRange = true;
  }
  return inRange;
}

void FitAcceptPerspectiveCaster(S_PERSPECTIVE_EXTENT* casters, const S_PERSPECTIVE_EXTENT& receivers,
                                const FitVec* corners, f32* depth) {
  // Starting from the receivers' far depth means the reported depth is never beyond it, even if
  // the whole box is.
  f32 nearest = receivers.maxZ;
  for (u32 k = 0; k < 8; ++k) {
    nearest = std::min(nearest, corners[k].z);
    AddPerspectiveExtentPoint(casters, corners[k]);
  }
  *depth = nearest;
}

// Sphere around a box under the light view: centre and half-diagonal.
FitVec FitBoxSphere(const FitMat& box, const FitMat& lightView) {
  FitMat m;
  Mat44Multiply(&m, &box, &lightView);
  // The sum of the three half-axes reaches from the centre to one corner. With half-axes of 1, 2
  // and 2 at right angles the radius is 3.
  const FitVec diagonal = {m.m[0][0] + m.m[1][0] + m.m[2][0], m.m[0][1] + m.m[1][1] + m.m[2][1],
                       m.m[0][2] + m.m[1][2] + m.m[2][2], 0};
  return {m.m[3][0], m.m[3][1], m.m[3][2], std::sqrt(FitDot3(diagonal, diagonal))};
}

// The point and spot projection: the casters' frame clipped to the receivers'.
template <class Record>
void FitPerspectiveProjection(Record* record, S_FLOAT_MATRIX44* lightViewProjection, const FitMat& lightView,
                              f32* depthParameters, f32 nearFrom) {
  // Without casters there is nothing to draw: the matrix becomes the null matrix and the depth
  // parameters stay as the caller set them.
  if (!record->castersFound) {
    *lightViewProjection = kNullShadowMatrix;
    return;
  }
  // The near depth is held at the clamp or beyond, since the projection divides by it below; it is
  // also written back to the caster record.
  const f32 nearZ = std::max(record->nearClamp, nearFrom);
  record->casters.minZ = nearZ;
  // The narrower frame is enough: a caster outside the receivers' frame shadows nothing seen, and
  // a receiver outside the casters' frame gets no shadow.
  const f32 tanX = std::min(record->receivers.tanX, record->casters.tanX);
  const f32 tanY = std::min(record->receivers.tanY, record->casters.tanY);
  const f32 farZ = std::min(record->receivers.maxZ, record->casters.maxZ);
  // An extent that no point widened has no frame: no map rather than infinities.
  if (!(tanX > kFitEpsilon) || !(tanY > kFitEpsilon)) {
    *lightViewProjection = kNullShadowMatrix;
    return;
  }
  FitMat projection;
  BuildShadowPerspectiveProjection({tanX, tanY, nearZ, farZ}, &projection, 1.0f);
  Mat44Multiply(lightViewProjection, &lightView, &projection);
  record->depthRange = farZ - nearZ;
  // The last two values turn a map depth d back into 1/z = d * values[6] + values[7]. With near 1
  // and far 5 they are -0.8 and 1, so d = 1 gives 0.2, which is 1/5.
  const f32 values[8] = {0, 0, 0, -1, 0, 0, (nearZ - farZ) / (nearZ * farZ), 1.0f / nearZ};
  std::copy(values, values + 8, depthParameters);
}

}  // namespace

// ---- records ----------------------------------------------------------------

S_SHADOW_BOUNDS EmptyShadowBounds() {
  // The bounds start inside out, min high and max low, so the first point merged in sets both
  // ends.
  return {{kShadowEmpty, kShadowEmpty, kShadowEmpty, 1.0f}, {-kShadowEmpty, -kShadowEmpty, -kShadowEmpty, 1.0f}};
}
// The tangents are magnitudes and grow from 0, while the depths start inside out like the bounds.
S_PERSPECTIVE_EXTENT EmptyPerspectiveExtent() { return {0.0f, 0.0f, kShadowEmpty, -kShadowEmpty}; }

// Clears what one fit gathers. The settings (stabilise, map size), lightToWorld and depthRange are
// left as they were.
void ResetDirectionalShadowFit(S_DIRECTIONAL_SHADOW_FIT* record) {
  record->receivers = EmptyShadowBounds();
  record->casters = EmptyShadowBounds();
  record->receiversFound = 0;
  record->castersFound = 0;
}
// nearClamp is a setting and survives the reset, so a record must get it from MakePointShadowFit
// or from the caller.
void ResetPointShadowFit(S_POINT_SHADOW_FIT* record) {
  record->receivers = EmptyPerspectiveExtent();
  record->casters = EmptyPerspectiveExtent();
  record->lightPosition = {};
  record->receiversFound = 0;
  record->castersFound = 0;
}
// Leaves nearClamp and coneTangent alone; FinishBoundsSpot computes the tangent anew.
void ResetSpotShadowFit(S_SPOT_SHADOW_FIT* record) {
  record->receivers = EmptyPerspectiveExtent();
  record->casters = EmptyPerspectiveExtent();
  record->receiversFound = 0;
  record->castersFound = 0;
}
// The value-initialised record has zero bounds, which would count as a box at the origin, so the
// reset must follow to make them empty.
S_DIRECTIONAL_SHADOW_FIT MakeDirectionalShadowFit() {
  S_DIRECTIONAL_SHADOW_FIT record{};
  ResetDirectionalShadowFit(&record);
  record.lightToWorld = kIdentityMatrix;
  return record;
}
S_POINT_SHADOW_FIT MakePointShadowFit() {
  S_POINT_SHADOW_FIT record{};
  ResetPointShadowFit(&record);
  record.nearClamp = kShadowNearClamp;
  return record;
}
S_SPOT_SHADOW_FIT MakeSpotShadowFit() {
  S_SPOT_SHADOW_FIT record{};
  ResetSpotShadowFit(&record);
  record.nearClamp = kShadowNearClamp;
  return record;
}

// ---- geometry ---------------------------------------------------------------

void ComputeBoxVolumeCorners(S_FLOAT_VECTOR4* corners, const S_FLOAT_MATRIX44& box) {
  // Bit 4 of k picks the sign of axis 0, bit 2 that of axis 1 and bit 1 that of axis 2: corner 5
  // is centre + a - b + c. Corner 0 is thus the all-minus corner and 7 the all-plus one, which
  // BuildBoxClipVolume relies on.
  for (u32 k = 0; k < 8; ++k) {
    const f32 sa = (k & 4) ? 1.0f : -1.0f, sb = (k & 2) ? 1.0f : -1.0f, sc = (k & 1) ? 1.0f : -1.0f;
    for (u32 c = 0; c < 3; ++c) {
      (&corners[k].x)[c] = box.m[3][c] + sa * box.m[0][c] + sb * box.m[1][c] + sc * box.m[2][c];
    }
    // The plane tests use all four components, so the box's last element has to be 1 for the
    // distances to be right.
    corners[k].w = box.m[3][3];
  }
}

// Numbers the corners by the same bits as ComputeBoxVolumeCorners, so that kClipVolumeEdges fits
// both.
void ComputeBoundsCorners(S_FLOAT_VECTOR4* corners, const S_FLOAT_VECTOR4& min, const S_FLOAT_VECTOR4& max) {
  for (u32 k = 0; k < 8; ++k) {
    corners[k] = {(k & 4) ? max.x : min.x, (k & 2) ? max.y : min.y, (k & 1) ? max.z : min.z, 1.0f};
  }
}

// The rows of the box are its half-axes and centre. Each axis gives two facing planes, one through
// corner 0 and one through corner 7; these are the box's faces as long as the axes are at right
// angles.
void BuildBoxClipVolume(S_CLIP_VOLUME* volume, const S_FLOAT_MATRIX44& box) {
  ComputeBoxVolumeCorners(volume->corners, box);
  const FitVec axes[3] = {{box.m[0][0], box.m[0][1], box.m[0][2], 0},
                      {box.m[1][0], box.m[1][1], box.m[1][2], 0},
                      {box.m[2][0], box.m[2][1], box.m[2][2], 0}};
  const FitVec fallbacks[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  for (u32 a = 0; a < 3; ++a) {
    // A box flattened along an axis has no length to normalise there, so the coordinate axis
    // stands in and the planes stay finite.
    const FitVec n = FitNormalize(axes[a], fallbacks[a]);
    volume->planes[2 * a] = FitPlane(n, volume->corners[0]);
    volume->planes[2 * a + 1] = FitPlane(FitScale3(n, -1.0f), volume->corners[7]);
  }
  volume->planeMask = kAllPlanes;
  // Twelve edge bits and eight corner bits: the volume is closed, with no corner at infinity.
  volume->edgeMask = 4095;
  volume->cornerMask = 255;
}

void BuildBoundsClipVolume(S_CLIP_VOLUME* volume, const S_FLOAT_VECTOR4& min, const S_FLOAT_VECTOR4& max) {
  ComputeBoundsCorners(volume->corners, min, max);
  // The planes come in pairs, x - min.x >= 0 and max.x - x >= 0. With min.x = 2, x = 3 gives 1
  // (inside) and x = 1 gives -1. Bounds that are inside out therefore contain no point.
  volume->planes[0] = {1, 0, 0, -min.x};
  volume->planes[1] = {-1, 0, 0, max.x};
  volume->planes[2] = {0, 1, 0, -min.y};
  volume->planes[3] = {0, -1, 0, max.y};
  volume->planes[4] = {0, 0, 1, -min.z};
  volume->planes[5] = {0, 0, -1, max.z};
  volume->planeMask = kAllPlanes;
  volume->edgeMask = 4095;
  volume->cornerMask = 255;
}

// Direction, up and right must be unit vectors at right angles, and eye.w must be 1 for the plane
// tests.
void BuildFrustumClipVolume(S_CLIP_VOLUME* volume, const S_FLOAT_VECTOR4& eye, const S_FLOAT_VECTOR4& direction,
                            const S_FLOAT_VECTOR4& up, const S_FLOAT_VECTOR4& right, f32 nearZ, f32 farZ,
                            f32 rightTangent, f32 upTangent) {
  for (u32 k = 0; k < 8; ++k) {
    // Here bit 1 means far, bit 2 up and bit 4 right, so the edge table still joins neighbouring
    // corners and corners 0 and 7 lie on the near and far planes.
    const f32 distance = (k & 1) ? farZ : nearZ;
    const f32 su = (k & 2) ? distance * upTangent : -distance * upTangent;
    const f32 sr = (k & 4) ? distance * rightTangent : -distance * rightTangent;
    FitVec corner = FitAdd(eye, FitScale3(direction, distance));
    corner = FitAdd(corner, FitScale3(up, su));
    corner = FitAdd(corner, FitScale3(right, sr));
    corner.w = eye.w;
    volume->corners[k] = corner;
  }
  // The side planes pass through the eye and lean with the tangent. With rightTangent 0.5, a point
  // 10 ahead and 5 to the left gives 10 * 0.5 - 5 = 0, exactly on plane 0.
  const FitVec sides[4] = {FitAdd(FitScale3(direction, rightTangent), right),
                       FitAdd(FitScale3(direction, rightTangent), FitScale3(right, -1.0f)),
                       FitAdd(FitScale3(direction, upTangent), up),
                       FitAdd(FitScale3(direction, upTangent), FitScale3(up, -1.0f))};
  for (u32 j = 0; j < 4; ++j) volume->planes[j] = FitPlane(FitNormalize(sides[j], direction), eye);
  volume->planes[4] = FitPlane(direction, volume->corners[0]);
  volume->planes[5] = FitPlane(FitScale3(direction, -1.0f), volume->corners[7]);
  volume->planeMask = kAllPlanes;
  volume->edgeMask = 4095;
  volume->cornerMask = 255;
}

// Codes the corners of each volume against the planes of the other. Both volume pointers must be
// set first. The distances are kept because the edge cuts interpolate between them.
void ComputeClipOutcodes(S_CLIP_CODES* a, S_CLIP_CODES* b) {
  assert(a->volume && b->volume);
  S_CLIP_CODES* const sides[2] = {a, b};
  for (u32 s = 0; s < 2; ++s) {
    S_CLIP_CODES* codes = sides[s];
    const S_CLIP_VOLUME& other = *sides[1 - s]->volume;
    for (u32 k = 0; k < 8; ++k) {
      u32 outcode = 0;
      for (u32 j = 0; j < 6; ++j) {
        const f32 distance = FitDot4(codes->volume->corners[k], other.planes[j]);
        codes->distances[k][j] = distance;
        // A set bit means inside, and a plane missing from the mask counts as inside, so a fully
        // inside corner reads 63 whatever the mask.
        if (distance >= 0.0f || !(other.planeMask & (1u << j))) outcode |= 1u << j;
      }
      codes->outcodes[k] = outcode;
    }
  }
}

// Masked-out planes do not restrict the point. skippedPlane is the plane the point was cut on,
// left out because rounding could fail it.
bool IsInsideClipVolume(const S_CLIP_CODES& codes, const S_FLOAT_VECTOR4& point, u32 skippedPlane) {
  const S_CLIP_VOLUME& volume = *codes.volume;
  for (u32 j = 0; j < 6; ++j) {
    if (j == skippedPlane || !(volume.planeMask & (1u << j))) continue;
    if (FitDot4(point, volume.planes[j]) < 0.0f) return false;
  }
  return true;
}

// Cuts the ray that starts at the finite corner and runs through the open one, which only gives
// the direction; the cut may lie beyond it.
bool ClipVolumeRay(const S_CLIP_CODES& x, u32 finiteCorner, u32 openCorner, const S_CLIP_CODES& y, u32 plane,
                   S_FLOAT_VECTOR4* point) {
  const f32 da = x.distances[finiteCorner][plane];
  const f32 db = x.distances[openCorner][plane];
  const u32 bit = 1u << plane;
  // Both corners on one side with the open one farther off means the ray leads away from the
  // plane. Distances 2 then 4 are refused here, while 4 then 2 go on and meet the plane at t = 2.
  if ((x.outcodes[finiteCorner] & bit) == (x.outcodes[openCorner] & bit) && std::fabs(db) > std::fabs(da)) {
    return false;
  }
  // A ray nearly parallel to the plane has no usable cut, and the division below would blow up.
  if (std::fabs(da - db) <= kFitEpsilon) return false;
  const f32 t = da / (da - db);
  if (!(t > 0.0f)) return false;
  const FitVec p = FitLerp(x.volume->corners[finiteCorner], x.volume->corners[openCorner], t);
  if (!IsInsideClipVolume(y, p, plane)) return false;
  *point = p;
  return true;
}

// With one finite corner the edge is handled as a ray; with none, or with its bit cleared in
// edgeMask, it gives no point.
bool ClipVolumeEdge(const S_CLIP_CODES& x, u32 edge, const S_CLIP_CODES& y, u32 plane, S_FLOAT_VECTOR4* point) {
  assert(edge < 12 && plane < 6);
  const u32 a = kClipVolumeEdges[edge][0], b = kClipVolumeEdges[edge][1];
  const bool finiteA = x.volume->cornerMask & (1u << a), finiteB = x.volume->cornerMask & (1u << b);
  if (finiteA != finiteB) return ClipVolumeRay(x, finiteA ? a : b, finiteA ? b : a, y, plane, point);
  if (!finiteA || !(x.volume->edgeMask & (1u << edge))) return false;
  const u32 bit = 1u << plane;
  if ((x.outcodes[a] & bit) == (x.outcodes[b] & bit)) return false;
  const f32 da = x.distances[a][plane], db = x.distances[b][plane];
  // Distances of 3 and -1 give t = 0.75. A t of 0 is refused because that end lies on the plane
  // and is taken by the corner tests instead.
  const f32 t = da / (da - db);
  if (!(t > 0.0f && t <= 1.0f)) return false;
  const FitVec p = FitLerp(x.volume->corners[a], x.volume->corners[b], t);
  if (!IsInsideClipVolume(y, p, plane)) return false;
  *point = p;
  return true;
}

// Gathers the corners of each volume that lie in the other, then the points where an edge of one
// crosses a plane of the other. The masks are ignored, so both volumes must be closed. The points
// have no order and may repeat, which does not disturb bounds grown from them. A full list ends
// the search early.
void IntersectClipVolumes(S_CLIP_POINT_LIST* list, const S_CLIP_VOLUME& a, const S_CLIP_VOLUME& b) {
  list->count = 0;
  u32 addedA = 0, addedB = 0;
  for (u32 k = 0; k < 8; ++k) {
    if (FitInsideAll(a, b.corners[k], 6)) {
      ++addedB;
      if (!FitAppend(list, b.corners[k])) return;
    }
    if (FitInsideAll(b, a.corners[k], 6)) {
      ++addedA;
      if (!FitAppend(list, a.corners[k])) return;
    }
  }
  // When one volume lies wholly inside the other, its eight corners already describe the
  // intersection.
  if (addedA == 8 || addedB == 8) return;
  // Edge of `x` cut by plane j of `y`, kept inside y's other planes.
  const auto cut = [list](const S_CLIP_VOLUME& x, u32 e, const S_CLIP_VOLUME& y, u32 j) {
    const FitVec& p = x.corners[kClipVolumeEdges[e][0]];
    const FitVec& q = x.corners[kClipVolumeEdges[e][1]];
    const f32 dp = FitDot4(p, y.planes[j]), dq = FitDot4(q, y.planes[j]);
    // True tells the loop to carry on, also when the edge gives no point; false means the list is
    // full.
    if ((dp >= 0.0f) == (dq >= 0.0f)) return true;
    const f32 t = dp / (dp - dq);
    if (!(t > 0.0f && t <= 1.0f)) return true;
    const FitVec point = FitLerp(p, q, t);
    return !FitInsideAll(y, point, j) || FitAppend(list, point);
  };
  for (u32 e = 0; e < 12; ++e) {
    for (u32 j = 0; j < 6; ++j) {
      if (!cut(b, e, a, j) || !cut(a, e, b, j)) return;
    }
  }
}

// Does the same as IntersectClipVolumes but honours the plane, edge and corner masks, using
// outcodes computed once instead of fresh distances for each cut.
void IntersectClipVolumesMasked(S_CLIP_POINT_LIST* list, const S_CLIP_VOLUME& a, const S_CLIP_VOLUME& b) {
  list->count = 0;
  S_CLIP_CODES codesA, codesB;
  codesA.volume = &a;
  codesB.volume = &b;
  ComputeClipOutcodes(&codesA, &codesB);
  u32 addedA = 0, addedB = 0;
  for (u32 k = 0; k < 8; ++k) {
    if ((a.cornerMask & (1u << k)) && codesA.outcodes[k] == kAllPlanes) {
      ++addedA;
      if (!FitAppend(list, a.corners[k])) return;
    }
    if ((b.cornerMask & (1u << k)) && codesB.outcodes[k] == kAllPlanes) {
      ++addedB;
      if (!FitAppend(list, b.corners[k])) return;
    }
  }
  if (addedA == 8 || addedB == 8) return;
  FitVec point;
  for (u32 e = 0; e < 12; ++e) {
    for (u32 j = 0; j < 6; ++j) {
      if (ClipVolumeEdge(codesA, e, codesB, j, &point) && !FitAppend(list, point)) return;
      if (ClipVolumeEdge(codesB, e, codesA, j, &point) && !FitAppend(list, point)) return;
    }
  }
}

// Moves the centre into the light's view and sums how far each half-axis reaches along the light's
// axes, which spares transforming eight corners. lightToWorld and lightView must share the same
// axes.
void ComputeLightSpaceBounds(S_SHADOW_BOUNDS* bounds, const S_FLOAT_MATRIX44& box, const S_FLOAT_MATRIX44& lightView,
                             const S_FLOAT_MATRIX44& lightToWorld) {
  const FitVec centre = FitTransformPoint({box.m[3][0], box.m[3][1], box.m[3][2], 1}, lightView);
  f32 extent[3];
  for (u32 k = 0; k < 3; ++k) {
    const FitVec axis = {lightToWorld.m[k][0], lightToWorld.m[k][1], lightToWorld.m[k][2], 0};
    extent[k] = 0.0f;
    for (u32 r = 0; r < 3; ++r) {
      // Half-axes (1, 0, 0), (0, 2, 0) and (0, 0, 3) along a light axis (0.6, 0.8, 0) give 0.6 +
      // 1.6 + 0 = 2.2.
      extent[k] += std::fabs(FitDot3({box.m[r][0], box.m[r][1], box.m[r][2], 0}, axis));
    }
  }
  bounds->min = {centre.x - extent[0], centre.y - extent[1], centre.z - extent[2], 1.0f};
  bounds->max = {centre.x + extent[0], centre.y + extent[1], centre.z + extent[2], 1.0f};
}

void ComputeBoxWorldBounds(S_SHADOW_BOUNDS* bounds, const S_FLOAT_MATRIX44& box) {
  f32 extent[3];
  // The absolute values make the extent cover the corners whatever way the axes point.
  for (u32 c = 0; c < 3; ++c) extent[c] = std::fabs(box.m[0][c]) + std::fabs(box.m[1][c]) + std::fabs(box.m[2][c]);
  bounds->min = {box.m[3][0] - extent[0], box.m[3][1] - extent[1], box.m[3][2] - extent[2], box.m[3][3]};
  bounds->max = {box.m[3][0] + extent[0], box.m[3][1] + extent[1], box.m[3][2] + extent[2], box.m[3][3]};
}

// Boxes that do not overlap give a min above the max; the result is not corrected here, and
// ComputeProjectionDirectional clamps it.
void IntersectBounds(S_SHADOW_BOUNDS* out, const S_SHADOW_BOUNDS& a, const S_SHADOW_BOUNDS& b) {
  out->min = {std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y), std::max(a.min.z, b.min.z), 1.0f};
  out->max = {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y), std::min(a.max.z, b.max.z), 1.0f};
}

void MergeBounds(S_SHADOW_BOUNDS* bounds, const S_SHADOW_BOUNDS& other) {
  Vec4Min(&bounds->min, &bounds->min, &other.min);
  Vec4Max(&bounds->max, &bounds->max, &other.max);
}

void AddPointsToBounds(S_SHADOW_BOUNDS* bounds, const S_FLOAT_VECTOR4* points, u32 count,
                       const S_FLOAT_MATRIX44& matrix) {
  for (u32 i = 0; i < count; ++i) {
    FitVec p = FitTransformPoint(points[i], matrix);
    p.w = 1.0f;
    Vec4Min(&bounds->min, &bounds->min, &p);
    Vec4Max(&bounds->max, &bounds->max, &p);
  }
  // Keeps w at 1 whatever the bounds held before, so that the ends can be used as points.
  bounds->min.w = 1.0f;
  bounds->max.w = 1.0f;
}

// Records the depth range and the widest slopes seen from the light. The point (2, 1, 4) asks for
// tangents of 0.5 and 0.25. Absolute values are kept because the frame is symmetric about the view
// axis.
void AddPerspectiveExtentPoint(S_PERSPECTIVE_EXTENT* extent, const S_FLOAT_VECTOR4& point) {
  extent->minZ = std::min(extent->minZ, point.z);
  extent->maxZ = std::max(extent->maxZ, point.z);
  // A point level with the light has no finite slope, so it widens the depth range but not the
  // tangents.
  if (std::fabs(point.z) > kFitEpsilon) {
    extent->tanX = std::max(extent->tanX, std::fabs(point.x / point.z));
    extent->tanY = std::max(extent->tanY, std::fabs(point.y / point.z));
  }
}

void AddPointsToPerspectiveExtent(S_PERSPECTIVE_EXTENT* extent, const S_FLOAT_VECTOR4* points, u32 count,
                                  const S_FLOAT_MATRIX44& matrix) {
  for (u32 i = 0; i < count; ++i) AddPerspectiveExtentPoint(extent, FitTransformPoint(points[i], matrix));
}

void GrowBoundingSphere(S_FLOAT_VECTOR4* sphere, const S_FLOAT_VECTOR4* points, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    const FitVec d = {points[i].x - sphere->x, points[i].y - sphere->y, points[i].z - sphere->z, 0};
    const f32 distance = std::sqrt(FitDot3(d, d));
    // Points already inside change nothing, and the negated form also skips a distance that is not
    // a number.
    if (!(distance > sphere->w)) continue;
    // The new sphere just spans the old one's far side and the point. With radius 1 and a point at
    // distance 3 the radius becomes 2 and k is 2/3, which moves the centre by 1 towards the point.
    // The result depends on the order of the points.
    const f32 radius = (sphere->w + distance) * 0.5f;
    const f32 k = radius / distance;
    sphere->x = points[i].x * (1.0f - k) + sphere->x * k;
    sphere->y = points[i].y * (1.0f - k) + sphere->y * k;
    sphere->z = points[i].z * (1.0f - k) + sphere->z * k;
    sphere->w = radius;
  }
}

// The cone has its tip at the origin and opens along +z, so the sphere must already be in the
// light's view.
bool TestSphereInCone(const S_FLOAT_VECTOR4& sphere, f32 coneTangent, f32 farZ) {
  const f32 r = sphere.w;
  const f32 side2 = sphere.x * sphere.x + sphere.y * sphere.y;
  // The tip lies inside the sphere; this is the one test that accepts a centre behind the light.
  if (r * r >= side2 + sphere.z * sphere.z) return true;
  if (sphere.z >= 0.0f && sphere.z <= farZ) {
    // At depth 4 with tangent 0.5 and radius 1 the reach is 3, so a centre up to 3 from the axis
    // passes. Squares are compared to avoid a square root.
    const f32 reach = sphere.z * coneTangent + r;
    return reach * reach >= side2;
  }
  // A centre past the end can still reach back in, so it is measured against the cone's width at
  // farZ.
  if (sphere.z >= farZ && sphere.z <= farZ + r) {
    const f32 reach = coneTangent * farZ + r;
    return reach * reach >= side2;
  }
  return false;
}

// The look matrices take a cross product of this hint with the direction, which vanishes when the
// two are parallel. A unit direction within about 2.8 degrees of the y axis, up or down, therefore
// gets z instead.
S_FLOAT_VECTOR4 ShadowUpHint(const S_FLOAT_VECTOR4& direction) {
  const f32 y = std::fabs(direction.y);
  if (y >= 0.9988079f && y <= 1.0011921f) return {0, 0, 1, 0};
  return {0, 1, 0, 0};
}

void BuildLookMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4& direction, const S_FLOAT_VECTOR4& up,
                     const S_FLOAT_VECTOR4& position) {
  // Up (0, 1, 0) and direction (0, 0, 1) give right (1, 0, 0). The direction is stored
  // unnormalised, so it must arrive as a unit vector.
  const FitVec right = FitNormalize(FitCross(up, direction), {1, 0, 0, 0});
  const FitVec trueUp = FitNormalize(FitCross(direction, right), {0, 1, 0, 0});
  *out = {{{right.x, right.y, right.z, 0},
           {trueUp.x, trueUp.y, trueUp.z, 0},
           {direction.x, direction.y, direction.z, direction.w},
           {position.x, position.y, position.z, position.w}}};
}

// The inverse of BuildLookMatrix for the same unit direction and hint: the axes become columns,
// and the last row moves the position to the origin.
void BuildLookToViewMatrix(S_FLOAT_MATRIX44* out, const S_FLOAT_VECTOR4& direction, const S_FLOAT_VECTOR4& up,
                           const S_FLOAT_VECTOR4& position) {
  const FitVec r = FitNormalize(FitCross(up, direction), {1, 0, 0, 0});
  const FitVec u = FitNormalize(FitCross(direction, r), {0, 1, 0, 0});
  const FitVec& f = direction;
  *out = {{{r.x, u.x, f.x, 0},
           {r.y, u.y, f.y, 0},
           {r.z, u.z, f.z, 0},
           {-FitDot3(r, position), -FitDot3(u, position), -FitDot3(f, position), 1}}};
}

// Returns false without touching the output when the frame has no width or height. A flat depth
// range is replaced by 0.01 so the division works.
bool BuildShadowOrthoProjection(S_FLOAT_MATRIX44* out, f32 halfWidth, f32 halfHeight, f32 nearZ, f32 farZ) {
  if (std::fabs(halfWidth) <= kFitEpsilon || std::fabs(halfHeight) <= kFitEpsilon) return false;
  f32 range = farZ - nearZ;
  if (std::fabs(range) <= kFitEpsilon) range = 0.01f;
  *out = {};
  out->m[0][0] = -1.0f / halfWidth;  // x mirrored
  out->m[1][1] = 1.0f / halfHeight;
  out->m[2][2] = 1.0f / range;
  // Maps near to 0 and far to 1: with near 2 and far 10, z = 6 gives 6/8 - 2/8 = 0.5.
  out->m[3][2] = -nearZ / range;
  out->m[3][3] = 1.0f;
  return true;
}

// Near and far must differ, and both tangents must be above zero, as FitPerspectiveProjection
// checks for its own call.
void BuildShadowPerspectiveProjection(const S_PERSPECTIVE_EXTENT& frame, S_FLOAT_MATRIX44* out, f32 scale) {
  const f32 aspect = std::fabs(frame.tanY) > kFitEpsilon ? frame.tanX / frame.tanY : 1.0f;
  const f32 n = frame.minZ, f = frame.maxZ;
  *out = {};
  // The aspect is tanX / tanY, so with scale 1 this is -1 / tanX.
  out->m[0][0] = -1.0f / (aspect * scale * frame.tanY);  // x mirrored
  out->m[1][1] = 1.0f / frame.tanY;
  // With near 1 and far 5 this is 1.25 and the translation below is -1.25, so after the division
  // by z depth 1 maps to 0 and depth 5 to 1.
  out->m[2][2] = f / (f - n);
  out->m[2][3] = 1.0f;
  out->m[3][2] = f * n / (n - f);
}

// ---- directional ------------------------------------------------------------

bool FinishBoundsDirectional(S_DIRECTIONAL_SHADOW_FIT* record, S_FLOAT_MATRIX44* lightView, const S_SHADOW_VIEW& view,
                             const S_FLOAT_MATRIX44* receivers) {
  record->receivers = EmptyShadowBounds();
  receivers = FitReceivers(view, receivers);
  // With neither receivers nor stabilising it leaves before the light view and lightToWorld are
  // written.
  if (!receivers && !record->stabilise) return false;
  const FitVec& direction = view.light[0];
  // The view is placed at the camera's eye, as a directional light has no position. Both matrices
  // use one direction and one hint, which ComputeLightSpaceBounds depends on.
  BuildLookToViewMatrix(lightView, direction, ShadowUpHint(direction), view.camera.eye);
  BuildLookMatrix(&record->lightToWorld, direction, ShadowUpHint(direction), view.camera.eye);
  S_CLIP_VOLUME frustum;
  FitCameraFrustum(&frustum, view.camera);
  bool seen = false;
  S_CLIP_POINT_LIST list;
  for (u32 i = 0; receivers && i < view.receiverCount; ++i) {
    FitReceiverPoints(&list, receivers[i], frustum);
    if (list.count == 0) continue;
    AddPointsToBounds(&record->receivers, list.points, list.count, *lightView);
    seen = true;
    // The flag is raised but not cleared in this function, so the record must be reset before each
    // fit.
    record->receiversFound = 1;
  }
  // If no point was added, this closes the inside-out bounds to zero size, so no caster overlaps
  // them.
  Vec4Max(&record->receivers.max, &record->receivers.max, &record->receivers.min);
  return seen;
}

bool TestCasterDirectional(const S_DIRECTIONAL_SHADOW_FIT& record, const S_FLOAT_MATRIX44& box,
                           const S_FLOAT_MATRIX44& lightView) {
  S_SHADOW_BOUNDS l;
  ComputeLightSpaceBounds(&l, box, lightView, record.lightToWorld);
  const S_SHADOW_BOUNDS& r = record.receivers;
  // Depth is tested on the far side only: a caster behind the receivers cannot shade them, but one
  // between the light and the receivers can, however near the light it is.
  if (l.min.z >= r.max.z) return false;
  // The overlap must have some width; boxes that merely touch are refused.
  if (!(std::min(r.max.x, l.max.x) > std::max(l.min.x, r.min.x))) return false;
  return std::min(r.max.y, l.max.y) > std::max(l.min.y, r.min.y);
}

// Takes the caster if it passes the test and widens the record. The depth handed out is the box's
// nearest z in the light's view, and it is not written on refusal.
bool AddCasterDirectional(S_DIRECTIONAL_SHADOW_FIT* record, const S_FLOAT_MATRIX44& box, f32* depth,
                          const S_FLOAT_MATRIX44& lightView) {
  if (!TestCasterDirectional(*record, box, lightView)) return false;
  S_SHADOW_BOUNDS l;
  ComputeLightSpaceBounds(&l, box, lightView, record->lightToWorld);
  MergeBounds(&record->casters, l);
  *depth = l.min.z;
  record->castersFound = 1;
  return true;
}

// Must run after the casters have been added: it shifts the light view in place, while the
// receiver bounds and the caster tests refer to the unshifted one.
void ComputeProjectionDirectional(S_DIRECTIONAL_SHADOW_FIT* record, S_FLOAT_MATRIX44* lightViewProjection,
                                  S_FLOAT_MATRIX44* lightView, f32* depthParameters, const S_SHADOW_VIEW* view) {
  f32 xmin, xmax, ymin, ymax, zmin, zmax;
  if (!record->castersFound) {
    if (!view) {
      *lightViewProjection = kNullShadowMatrix;
      return;
    }
    // With neither casters nor receivers the matrix is the camera's view with its last element
    // replaced, and the depth parameters are not written.
    if (!record->receiversFound) {
      *lightViewProjection = view->camera.view;
      lightViewProjection->m[3][3] = 2.0f * view->camera.farZ;
      return;
    }
    const S_SHADOW_BOUNDS& r = record->receivers;
    xmin = r.min.x, xmax = r.max.x, ymin = r.min.y, ymax = r.max.y, zmin = r.min.z, zmax = r.max.z;
  } else {
    S_SHADOW_BOUNDS i;
    IntersectBounds(&i, record->receivers, record->casters);
    xmin = i.min.x, xmax = std::max(i.max.x, i.min.x);
    ymin = i.min.y, ymax = std::max(i.max.y, i.min.y);
    // Sideways the overlap is enough, but the depth starts at the nearest caster, which may lie in
    // front of the receivers. Receivers at 10 to 20 and casters at 2 to 12 give a range of 2 to
    // 12.
    zmin = record->casters.min.z, zmax = std::max(i.max.z, zmin);
  }
  f32 width = xmax - xmin, height = ymax - ymin, depth = zmax - zmin;
  if (record->stabilise && view && record->castersFound) {
    S_CLIP_VOLUME frustum;
    FitCameraFrustum(&frustum, view->camera);
    const FitVec* c = frustum.corners;
    const auto distance = [](const FitVec& a, const FitVec& b) {
      const FitVec d = {a.x - b.x, a.y - b.y, a.z - b.z, 0};
      return std::sqrt(FitDot3(d, d));
    };
    // Two diagonals through the frustum and one across its far face. Their lengths do not change
    // when the camera turns, so a size derived from them stays steady where the fitted box would
    // not.
    const f32 diagonal = std::max({distance(c[5], c[2]), distance(c[3], c[4]), distance(c[5], c[3])});
    // Halving an infinite size would never end: keep the previous projection.
    if (!std::isfinite(diagonal)) return;
    // Halving moves the size in steps of two: a diagonal of 100 over a box 30 wide stops at 50,
    // since 50 is no more than twice 30.
    width = diagonal;
    while (width > 2.0f * (xmax - xmin)) width *= 0.5f;
    height = diagonal;
    while (height > 2.0f * (ymax - ymin)) height *= 0.5f;
    // The depth reaches to the frustum's far end in the light's view, measured from the nearest
    // caster.
    S_SHADOW_BOUNDS frustumBounds = EmptyShadowBounds();
    AddPointsToBounds(&frustumBounds, frustum.corners, 8, *lightView);
    depth = std::max(frustumBounds.max.z, zmin) - zmin;
  }
  // The orthographic projection is symmetric about the axis, so the box's middle has to be moved
  // there: x from 10 to 30 is shifted by -20.
  const FitVec shift = {-(xmin + xmax) * 0.5f, -(ymin + ymax) * 0.5f, 0.0f, 0.0f};
  MatrixPostTranslate(lightView, lightView, &shift);
  if (record->stabilise && record->mapWidth > 0 && record->mapHeight > 0) {
    // Rounds the translation to whole texels, so that small camera moves do not make shadow edges
    // crawl. With width 50 on 1000 texels a texel is 0.05, and 1.23 becomes 1.20.
    lightView->m[3][0] -= std::fmod(lightView->m[3][0], width / static_cast<f32>(record->mapWidth));
    lightView->m[3][1] -= std::fmod(lightView->m[3][1], height / static_cast<f32>(record->mapHeight));
  }
  // An empty or non-finite frame leaves the projection and the depth parameters as the caller set
  // them, though the light view has been shifted by now.
  if (!(width * 0.5f > 0.0f && height * 0.5f > 0.0f && depth > 0.0f)) return;
  FitMat projection;
  if (!BuildShadowOrthoProjection(&projection, width * 0.5f, height * 0.5f, zmin, zmin + depth)) return;
  Mat44Multiply(lightViewProjection, lightView, &projection);
  record->depthRange = depth;
  // Values 2 and 3 turn a map depth d into the negated light depth: with zmin 2 and depth 10, d =
  // 0.5 gives -10 * 0.5 - 2 = -7.
  const f32 values[8] = {0, 0, zmin - (zmin + depth), -zmin, 0, 0, 0, 1};
  std::copy(values, values + 8, depthParameters);
}

// ---- point ------------------------------------------------------------------

void FinishBoundsPoint(S_POINT_SHADOW_FIT* record, S_FLOAT_MATRIX44* lightView, const S_SHADOW_VIEW& view,
                       const S_FLOAT_MATRIX44* receivers) {
  receivers = FitReceivers(view, receivers);
  S_CLIP_VOLUME frustum;
  FitCameraFrustum(&frustum, view.camera);
  S_CLIP_POINT_LIST list;
  FitVec sphere = {0, 0, 0, 0};
  for (u32 i = 0; receivers && i < view.receiverCount; ++i) {
    FitReceiverPoints(&list, receivers[i], frustum);
    GrowBoundingSphere(&sphere, list.points, list.count);
  }
  const FitVec& position = view.light[0];
  // If the sphere's centre falls on the light there is no direction to take, and the light looks
  // straight down.
  FitVec direction = FitNormalize({sphere.x - position.x, sphere.y - position.y, sphere.z - position.z, 0}, {0, -1, 0, 0});
  direction.w = 1.0f - position.w;
  BuildLookToViewMatrix(lightView, direction, ShadowUpHint(direction), position);
  // The w component holds the square of the range.
  const f32 range = std::sqrt(view.light[3].w);
  record->lightPosition = {position.x, position.y, position.z, 0.0f};
  record->receivers = EmptyPerspectiveExtent();
  for (u32 i = 0; receivers && i < view.receiverCount; ++i) {
    FitReceiverPoints(&list, receivers[i], frustum);
    S_PERSPECTIVE_EXTENT e = EmptyPerspectiveExtent();
    AddPointsToPerspectiveExtent(&e, list.points, list.count, *lightView);
    // Skips a receiver whose nearest visible point is out of range; only those that pass widen the
    // extent and raise the flag.
    if (!(range > e.minZ)) continue;
    S_PERSPECTIVE_EXTENT& r = record->receivers;
    r.tanX = std::max(r.tanX, e.tanX);
    r.tanY = std::max(r.tanY, e.tanY);
    r.minZ = std::min(r.minZ, e.minZ);
    r.maxZ = std::max(r.maxZ, e.maxZ);
    record->receiversFound = 1;
  }
  // Clamped after the loop, so that the near limit and the range bound the merged extent.
  record->receivers.minZ = std::max(record->nearClamp, record->receivers.minZ);
  record->receivers.maxZ = std::min(record->receivers.maxZ, range);
}

// Tests depth alone, against the far depth left by FinishBoundsPoint; a box off to the side is not
// refused.
bool TestCasterPoint(const S_POINT_SHADOW_FIT& record, const S_FLOAT_MATRIX44& box, const S_FLOAT_MATRIX44& lightView) {
  FitVec corners[8];
  return FitBoxCornersInLight(corners, box, lightView, record.receivers.maxZ);
}

bool AddCasterPoint(S_POINT_SHADOW_FIT* record, const S_FLOAT_MATRIX44& box, f32* depth,
                    const S_FLOAT_MATRIX44& lightView) {
  FitVec corners[8];
  if (!FitBoxCornersInLight(corners, box, lightView, record->receivers.maxZ)) return false;
  FitAcceptPerspectiveCaster(&record->casters, record->receivers, corners, depth);
  record->castersFound = 1;
  return true;
}

// The near plane comes from the receivers' depth, whereas the spot light takes it from its
// casters.
void ComputeProjectionPoint(S_POINT_SHADOW_FIT* record, S_FLOAT_MATRIX44* lightViewProjection,
                            const S_FLOAT_MATRIX44& lightView, f32* depthParameters) {
  FitPerspectiveProjection(record, lightViewProjection, lightView, depthParameters, record->receivers.minZ);
}

// ---- spot -------------------------------------------------------------------

void FinishBoundsSpot(S_SPOT_SHADOW_FIT* record, S_FLOAT_MATRIX44* lightView, const S_SHADOW_VIEW& view,
                      const S_FLOAT_MATRIX44* receivers) {
  receivers = FitReceivers(view, receivers);
  const FitVec& position = view.light[0];
  const FitVec& direction = view.light[1];
  const FitVec up = ShadowUpHint(direction);
  FitMat look;
  BuildLookMatrix(&look, direction, up, position);
  BuildLookToViewMatrix(lightView, direction, up, position);
  const f32 range = std::sqrt(view.light[4].w);
  const f32 coneAngle = view.light[5].z;
  // The angle in the light data is the full cone, while the tangent is measured from the axis,
  // hence the half.
  record->coneTangent = std::tan(coneAngle * 0.5f);
  S_PERSPECTIVE_EXTENT& r = record->receivers;
  r = EmptyPerspectiveExtent();
  S_SHADOW_BOUNDS world = EmptyShadowBounds();
  for (u32 i = 0; receivers && i < view.receiverCount; ++i) {
    // Receivers outside the cone add to neither the extent nor the world box.
    if (!TestSphereInCone(FitBoxSphere(receivers[i], *lightView), record->coneTangent, range)) continue;
    FitMat m;
    Mat44Multiply(&m, &receivers[i], lightView);
    FitVec corners[8];
    ComputeBoxVolumeCorners(corners, m);
    for (const FitVec& corner : corners) AddPerspectiveExtentPoint(&r, corner);
    S_SHADOW_BOUNDS b;
    ComputeBoxWorldBounds(&b, receivers[i]);
    MergeBounds(&world, b);
  }
  // The corners were measured uncut, so they may lie behind the light, out of range or outside the
  // cone; these four lines bring the extent back within those limits.
  r.minZ = std::max(record->nearClamp, r.minZ);
  r.maxZ = std::min(r.maxZ, range);
  r.tanX = std::min(r.tanX, record->coneTangent);
  r.tanY = std::min(r.tanY, record->coneTangent);
  // The clamps can cross, for example near 5 and far 3; the frustum is then flattened to depth 3
  // instead of turning inside out.
  if (r.maxZ < r.minZ) r.minZ = r.maxZ;
  S_CLIP_VOLUME spot, bounds;
  const FitVec right = {look.m[0][0], look.m[0][1], look.m[0][2], 0};
  const FitVec lookUp = {look.m[1][0], look.m[1][1], look.m[1][2], 0};
  BuildFrustumClipVolume(&spot, position, direction, lookUp, right, r.minZ, r.maxZ, r.tanX, r.tanY);
  BuildBoundsClipVolume(&bounds, world.min, world.max);
  S_CLIP_POINT_LIST list;
  IntersectClipVolumesMasked(&list, spot, bounds);
  S_PERSPECTIVE_EXTENT e = EmptyPerspectiveExtent();
  AddPointsToPerspectiveExtent(&e, list.points, list.count, *lightView);
  // The second measurement can tighten the frame but never widen it. An empty cut has tangents of
  // 0, which leaves receiversFound at 0 below.
  r.tanX = std::min(r.tanX, e.tanX);
  r.tanY = std::min(r.tanY, e.tanY);
  r.minZ = std::max(r.minZ, e.minZ);
  r.maxZ = std::min(r.maxZ, e.maxZ);
  record->receiversFound = (r.minZ < r.maxZ && r.tanX > 0.0f && r.tanY > 0.0f) ? 1 : 0;
  record->coneTangent = std::tan(std::min(2.0f * std::atan(r.tanY), coneAngle));
}

// Uses the tangent and far depth that FinishBoundsSpot left in the record, so it has to run after
// it.
bool TestCasterSpot(const S_SPOT_SHADOW_FIT& record, const S_FLOAT_MATRIX44& box, const S_FLOAT_MATRIX44& lightView) {
  return TestSphereInCone(FitBoxSphere(box, lightView), record.coneTangent, record.receivers.maxZ);
}

bool AddCasterSpot(S_SPOT_SHADOW_FIT* record, const S_FLOAT_MATRIX44& box, f32* depth,
                   const S_FLOAT_MATRIX44& lightView) {
  if (!TestCasterSpot(*record, box, lightView)) return false;
  // The corners are all that is wanted from the call below; the sphere test has already decided,
  // so its result is dropped.
  FitVec corners[8];
  (void)FitBoxCornersInLight(corners, box, lightView, record->receivers.maxZ);
  FitAcceptPerspectiveCaster(&record->casters, record->receivers, corners, depth);
  record->castersFound = 1;
  return true;
}

void ComputeProjectionSpot(S_SPOT_SHADOW_FIT* record, S_FLOAT_MATRIX44* lightViewProjection,
                           const S_FLOAT_MATRIX44& lightView, f32* depthParameters) {
  // The near plane starts at the nearest caster, but no closer than nearClamp.
  FitPerspectiveProjection(record, lightViewProjection, lightView, depthParameters, record->casters.minZ);
}

}  // namespace orgl
