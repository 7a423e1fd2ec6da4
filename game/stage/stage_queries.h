#pragma once
// The loaded stage as the cameras query it: the ground height under a
// position, whether a segment is blocked, and the cell map whose codes mark
// places the slope probes skip. The stage builder supplies the ground and
// collision answers; the base answers a flat, open stage at height 0.
#include "engine/core/maths.h"
#include "game/stage/stage_cell_map.h"

class CStageObjectData;
class CStageDebrisPool;
class CStageEffectRequests;

class CStage {
 public:
  virtual ~CStage() = default;

  // The ground height under the position.
  virtual f32 GroundHeightAt(const orgl::S_FLOAT_VECTOR4& position) const;
  // The terrain normal at (x, z); straight up on the flat base.
  virtual void TerrainNormalAt(orgl::S_FLOAT_VECTOR4* out, f32 x, f32 z) const;
  // True when the segment, widened by radius, is blocked; hit point and
  // normal are written then. Inputs are finite and non-negative.
  virtual bool SegmentBlocked(orgl::S_FLOAT_VECTOR4* hit, orgl::S_FLOAT_VECTOR4* normal,
                              const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& to, f32 radius) const;

  // Either override word set: the override stage data is active.
  bool IsOverrideActive() const { return m_overrideWords[0] != 0 || m_overrideWords[1] != 0; }
  bool IsLoadingVariant() const { return m_variantWords[0] != 0; }
  bool IsVariantActive() const { return m_variantWords[1] != 0; }

  // The object data in use: the variant's while it is set and active.
  CStageObjectData* GetObjectData() const {
    return m_objectData[1] && IsVariantActive() ? m_objectData[1] : m_objectData[0];
  }

  const StageCellMap* m_grid = nullptr;  // null: no cell codes
  CStageObjectData* m_objectData[2] = {};  // default, variant (owned by the stage load)
  u32 m_stageNumber = 0;
  // Non-zero: the stage shows no effect for that environment bit.
  u32 m_effectDisable[14] = {};
  // Non-zero: the zone (0-15) of the cell map is in use.
  u32 m_zoneEnable[16] = {};
  u32 m_overrideWords[2] = {};
  u32 m_variantWords[2] = {};  // loading a variant, the variant is active
  // Made at stage start: the debris pool (200 pieces) and the effect
  // request list (128 entries); null until then.
  CStageDebrisPool* m_debrisPool = nullptr;
  CStageEffectRequests* m_effectRequests = nullptr;

  // ---- Written by the stage object kinds.
  // 0 none, 1 near a presence spot, 2 inside a presence area.
  u32 m_playerArea = 0;
  // The first free slot of 64 (min x and min z both 0) takes the rectangle;
  // nothing when all are used.
  void AddObjectRect(f32 minX, f32 minZ, f32 maxX, f32 maxZ);
  f32 m_objectRects[64][4] = {};  // min x, min z, max x, max z
  u8 m_objectRectCount = 0;
};

f32 GetGroundHeight(const CStage* stage, const orgl::S_FLOAT_VECTOR4& position);
// Non-zero when the stage reports the segment blocked; 0 at once for a null
// stage or when any coordinate of either point is NaN or negative.
i32 QueryStageCollision(const CStage* stage, orgl::S_FLOAT_VECTOR4* hit, orgl::S_FLOAT_VECTOR4* normal,
                        const orgl::S_FLOAT_VECTOR4& from, const orgl::S_FLOAT_VECTOR4& to, f32 radius);
