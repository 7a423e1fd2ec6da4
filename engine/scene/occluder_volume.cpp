/*
 * Decides whether a box is hidden by a set's occlusion volumes. The public tests for axis-aligned
 * and oriented boxes share one walk, a template given the depth and containment functions for its
 * box type. The walk measures the box's near depth once, then tries volumes from the nearest on
 * until one contains the box or lies deeper than it. It relies on volumes sorted by near depth.
 */
#include "engine/scene/occluder_volume.h"

#include "engine/collision/plane_tests.h"
#include "engine/collision/support.h"

namespace orgl {

namespace {

// Negated plane distance, so depth grows away from the viewer: plane (0, 0, 1, -2) and z = -7 give
// 9.
f32 PlaneDepth(const S_FLOAT_VECTOR4& plane, const S_FLOAT_VECTOR4& p) {
  return -(plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w);
}

// The comparison is exact because planes that should limit nothing are stored with a normal of
// exactly zero.
bool IsZeroNormal(const S_FLOAT_VECTOR4& plane) { return plane.x == 0 && plane.y == 0 && plane.z == 0; }

// Reaching a plane or lying behind it: the support point along -n has n·s + w <= 0.
template <typename Box, bool (*ReachesBehind)(const Box&, const S_FLOAT_VECTOR4&)>
bool Inside(const S_OCCLUSION_VOLUME& volume, const Box& box) {
  for (const S_FLOAT_VECTOR4& plane : volume.planes)
    if (!IsZeroNormal(plane) && ReachesBehind(box, plane)) return false;
  return true;
}

}  // namespace

f32 COccluder::GetAabbNearDepth(const S_FLOAT_VECTOR4& viewPlane, const SBoundingBox& box) {
  // The support point along +n has the largest n·p, hence the smallest depth of the box.
  return PlaneDepth(viewPlane, BoundingBoxSupport(box, S_FLOAT_VECTOR4{viewPlane.x, viewPlane.y, viewPlane.z, 0}));
}

f32 COccluder::GetObbNearDepth(const S_FLOAT_VECTOR4& viewPlane, const SBoxShape& box) {
  return PlaneDepth(viewPlane, BoxSupport(box, S_FLOAT_VECTOR4{viewPlane.x, viewPlane.y, viewPlane.z, 0}));
}

bool COccluder::IsAabbInsideVolume(const S_OCCLUSION_VOLUME& volume, const SBoundingBox& box) {
  return Inside<SBoundingBox, BoundingBoxOverlapPlane>(volume, box);
}

bool COccluder::IsObbInsideVolume(const S_OCCLUSION_VOLUME& volume, const SBoxShape& box) {
  return Inside<SBoxShape, BoxOverlapPlane>(volume, box);
}

template <typename Box, f32 (*NearDepth)(const S_FLOAT_VECTOR4&, const Box&),
          bool (*InsideVolume)(const S_OCCLUSION_VOLUME&, const Box&)>
bool COccluder::IsOccluded(const Box& box) const {
  if (!m_enabled || m_volumeCount <= 0 || !m_volumes) return false;
  const f32 depth = NearDepth(m_viewPlane, box);
  for (i32 i = 0; i < m_volumeCount; ++i) {
    if (m_volumes[i].nearDepth > depth) return false;  // every later volume lies deeper still
    if (InsideVolume(m_volumes[i], box)) return true;
  }
  return false;
}

bool COccluder::IsAabbOccluded(const SBoundingBox& box) const {
  return IsOccluded<SBoundingBox, GetAabbNearDepth, IsAabbInsideVolume>(box);
}

bool COccluder::IsObbOccluded(const SBoxShape& box) const {
  return IsOccluded<SBoxShape, GetObbNearDepth, IsObbInsideVolume>(box);
}

}  // namespace orgl
