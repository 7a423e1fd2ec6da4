#pragma once
// The visible set of a terrain for one view: the nodes a quadtree walk
// chose, front to back, with their distance range along the horizontal view
// direction; the geomorph class of each entry; culling by the occluder set.
#include "engine/core/resource.h"
#include "engine/scene/terrain.h"
#include "engine/shader/scene_environment.h"

namespace orgl {

class COccluder;

struct S_TERRAIN_DISPLAY_ENTRY {
  const S_TERRAIN_NODE* node;
  const S_TERRAIN_CHUNK* chunk;
  f32 nearDistance;
  f32 farDistance;
};

// Geomorph classes: inside the morph start, morphing, beyond the level's end.
enum E_TERRAIN_MORPH_CLASS : u32 { eTERRAIN_MORPH_NEAR = 1, eTERRAIN_MORPH_BLEND = 2, eTERRAIN_MORPH_FAR = 3 };

class CTerrainDisplayList : public CResource {
 public:
  // Room for `capacity` entries (at least 1); a null allocator is the
  // engine's. Null on failure.
  [[nodiscard]] static CTerrainDisplayList* Create(u32 capacity, IMemoryAllocator* allocator);
  void Destroy() override;

  // The class of entry `index` for a chunk of LOD `level`, and the morph
  // plane for the shader when asked: end = 2 x threshold / 2^level, the
  // morph starts at the morph fraction of the way from end / 2 to end.
  u32 ClassifyEntry(u32 index, u32 level, S_FLOAT_VECTOR4* morphPlane = nullptr) const;
  // The class of a distance range for a threshold and level: 3 when near
  // reaches the end, else 1 when far lies before the morph start, else 2.
  static u32 Classify(f32 nearDistance, f32 farDistance, f32 threshold, u32 level, f32 morphFraction);
  // Drops the entries whose node box the set hides (keeping the order).
  // False without a valid set, or when the list is full afterwards.
  bool RemoveOccluded(const COccluder* occluder);

  u32 GetCapacity() const { return m_capacity; }
  u32 GetCount() const { return m_count; }
  const S_TERRAIN_DISPLAY_ENTRY* GetEntries() const { return m_entries; }
  u32 GetVisitingOrder() const { return m_order; }
  f32 GetThreshold() const { return m_threshold; }
  f32 GetMorphStart() const { return m_morphStart; }
  void SetMorphStart(f32 fraction) { m_morphStart = fraction; }
  const S_FLOAT_VECTOR4& GetViewPlane() const { return m_viewPlane; }
  const S_CAMERA& GetCamera() const { return m_camera; }
  const S_FLOAT_MATRIX44& GetWorld() const { return m_world; }
  u32 GetFlags() const { return m_flags; }  // bit 0: the world matrix is not the identity

 private:
  friend class CTerrain;
  CTerrainDisplayList() = default;
  ~CTerrainDisplayList() override = default;

  IMemoryAllocator* m_allocator = nullptr;
  S_CAMERA m_camera{};
  S_FLOAT_MATRIX44 m_world{};
  S_FLOAT_VECTOR4 m_viewPlane{0, 0, 0, 0};  // horizontal: y 0
  S_FLOAT_VECTOR4 m_viewPlaneAbs{0, 0, 0, 0};
  u32 m_capacity = 0;
  u32 m_count = 0;
  u32 m_order = 0;
  f32 m_threshold = 0.0f;
  f32 m_morphStart = 2.0f / 3.0f;
  u32 m_flags = 0;
  S_TERRAIN_DISPLAY_ENTRY* m_entries = nullptr;
};

}  // namespace orgl
