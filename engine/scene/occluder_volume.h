#pragma once
// Occlusion answers for boxes: the near depth of a box along the view plane,
// the containment of a box in one occlusion volume, and the walk over the
// volumes in depth order.
#include "engine/collision/primitives.h"

namespace orgl {

// One occlusion volume as the occluder set stores it. The inside is the
// positive side (n·x + w > 0) of all five planes.
struct S_OCCLUSION_VOLUME {
  S_FLOAT_VECTOR4 planes[5];
  f32 nearDepth;  // orders the volumes, smallest first
  u8 owner[12];   // the occluder set's own
};
static_assert(sizeof(S_OCCLUSION_VOLUME) == 96);

class COccluder {
 public:
  // The volumes must be sorted by near depth, smallest first: the walk
  // stops at the first volume deeper than the box.
  void SetVolumes(const S_OCCLUSION_VOLUME* volumes, i32 count) {
    m_volumes = volumes;
    m_volumeCount = count;
  }
  void SetEnabled(bool enabled) { m_enabled = enabled ? 1 : 0; }
  void SetViewPlane(const S_FLOAT_VECTOR4& plane) { m_viewPlane = plane; }

  bool IsAabbOccluded(const SBoundingBox& box) const;
  bool IsObbOccluded(const SBoxShape& box) const;

  // -(n·p + w) for the box's support point p along the plane normal n.
  static f32 GetAabbNearDepth(const S_FLOAT_VECTOR4& viewPlane, const SBoundingBox& box);
  static f32 GetObbNearDepth(const S_FLOAT_VECTOR4& viewPlane, const SBoxShape& box);
  // A plane with a zero normal is passed over; touching a plane is not inside.
  static bool IsAabbInsideVolume(const S_OCCLUSION_VOLUME& volume, const SBoundingBox& box);
  static bool IsObbInsideVolume(const S_OCCLUSION_VOLUME& volume, const SBoxShape& box);

 private:
  template <typename Box, f32 (*NearDepth)(const S_FLOAT_VECTOR4&, const Box&),
            bool (*Inside)(const S_OCCLUSION_VOLUME&, const Box&)>
  bool IsOccluded(const Box& box) const;

  const S_OCCLUSION_VOLUME* m_volumes = nullptr;
  i32 m_volumeCount = 0;
  u8 m_enabled = 0;
  S_FLOAT_VECTOR4 m_viewPlane{0, 0, 0, 0};
};

}  // namespace orgl
