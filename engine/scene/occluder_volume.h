#pragma once
// The occluder set: flat quads of a stage in a fixed pool ("_COV" files),
// turned per camera into occlusion volumes; and the occlusion answers for
// boxes: the near depth of a box along the view plane, the containment of a
// box in one occlusion volume, and the walk over the volumes in depth order.
#include "engine/collision/frustum.h"
#include "engine/collision/primitives.h"
#include "engine/core/resource.h"

namespace orgl {
class IInputStream;
class IMemoryAllocator;
struct S_CAMERA;
}  // namespace orgl

namespace orgl {

// One occlusion volume as the occluder set stores it. The inside is the
// positive side (n·x + w > 0) of all five planes.
struct S_OCCLUSION_VOLUME {
  S_FLOAT_VECTOR4 planes[5];
  f32 nearDepth;  // orders the volumes, smallest first
  // The occluder set's own: the quad's slot, the corner tags T0-T3 (2 bits
  // each: plane 0 runs along T0-T2, plane 1 T1-T3, plane 2 T0-T1, plane 3
  // T2-T3) and whether a nearer volume hides the quad.
  u32 quad;
  u8 cornerTags;
  u8 hidden;
  u8 spare[6];
};
static_assert(sizeof(S_OCCLUSION_VOLUME) == 96);

// One pool slot. Links are relative (records from this one to the linked
// one; 0 none): free slots chain through next, used slots both ways.
struct S_OCCLUDER_QUAD {
  S_FLOAT_VECTOR4 corners[4];  // round the quad in order; w 1
  i32 group;                   // -1 while free
  u8 spare;
  u8 enabled;  // only enabled quads make volumes
  i32 next;
  i32 previous;
};

// Allocation tag of occluder sets.
constexpr u32 kAllocTagOccluder = 36;

// "_COV" / "0100" as little-endian words.
constexpr u32 kOccluderFileMagic = 0x564F435Fu;
constexpr u32 kOccluderFileVersion = 0x30303130u;

// Writes min = centre - extents x scale and max = centre + extents x scale,
// both with w 0.
void BuildBoxCorners(const S_FLOAT_VECTOR4& centre, const S_FLOAT_VECTOR4& extents, f32 scale, SBoundingBox* out);

class COccluder : public CResource {
 public:
  // A set over no pool: tests hand it volumes directly (SetVolumes).
  COccluder() = default;
  ~COccluder() override = default;

  // An empty set of `capacity` slots (at least 1) with quads and volumes in
  // one allocation (tag 36); a null allocator is the engine's. Null on failure.
  [[nodiscard]] static COccluder* Create(u32 capacity, IMemoryAllocator* allocator);
  void Destroy() override;

  // Adds the quads of one "_COV" file; returns their group id (the slot of
  // the last quad taken), or -1 with the set unchanged.
  [[nodiscard]] i32 LoadFromStream(IInputStream* stream);
  // Frees every quad; nothing is hidden until the next Update.
  void Reset();
  // Builds the volumes of the quads in view of `camera`; does nothing when
  // the frustum equals the one of the last update since the last load.
  bool Update(const S_CAMERA& camera);

  bool IsOccluded(const SBoundingBox& box) const { return IsAabbOccluded(box); }
  bool IsOccluded(const SBoxShape& box) const { return IsObbOccluded(box); }
  bool IsValid() const { return m_enabled != 0; }

  u32 GetCapacity() const { return m_capacity; }
  u32 GetQuadsInUse() const { return m_inUse; }
  i32 GetVolumeCount() const { return m_volumeCount; }
  const S_OCCLUSION_VOLUME* GetVolumes() const { return m_volumes; }
  // Slot i (i < capacity); corners and the enabled byte may be changed
  // between frames (the next Update after a load or a new camera uses them).
  S_OCCLUDER_QUAD* GetQuad(u32 i) const { return m_quads + i; }
  // The used list, most recently taken first; -1 at the end.
  i32 FirstUsedSlot() const { return m_usedHead; }
  i32 NextUsedSlot(i32 slot) const;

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

  i32 TakeSlot();
  i32 ReturnSlot(i32 slot);
  void BuildSidePlanes(S_OCCLUSION_VOLUME* volume, const S_FLOAT_VECTOR4& eye) const;

  IMemoryAllocator* m_allocator = nullptr;
  S_OCCLUDER_QUAD* m_quads = nullptr;
  i32 m_usedHead = -1;
  i32 m_freeHead = -1;
  S_OCCLUSION_VOLUME* m_pool = nullptr;
  SFrustum m_frustum{};
  u32 m_capacity = 0;
  u32 m_inUse = 0;

  // What the box tests read: the sorted volumes, the valid flag and the
  // near plane of the stored frustum.
  const S_OCCLUSION_VOLUME* m_volumes = nullptr;
  i32 m_volumeCount = 0;
  u8 m_enabled = 0;
  S_FLOAT_VECTOR4 m_viewPlane{0, 0, 0, 0};
};

}  // namespace orgl
