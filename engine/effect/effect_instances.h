#pragma once
// Instanced effect groups: one effect object shown at many placements. The
// effect channel hands a set over for a frame; every placement is culled
// against the display list's effect camera, the visible ones are sorted
// nearest first and the object's draw items are registered once for each,
// with a camera moved into the placement's space.
#include "engine/effect/effect_camera.h"

namespace orgl {

class CDX11EffectDisplayList;
class CEffectObject;
class IEffectEngine;

struct S_EFFECT_INSTANCE_GROUP {
  CEffectObject* object;
  const S_FLOAT_MATRIX44* placements;  // row 1 column 3: the opacity factor × 2^-112
  f32 radius;
  u8 kept[2];
  u16 placementCount;
};

struct S_EFFECT_VISIBLE_INSTANCE {
  f32 key;
  const S_EFFECT_INSTANCE_GROUP* group;
  const S_FLOAT_MATRIX44* placement;
};

// The caller lays the visible-list buffer out directly before the group
// table: the list may grow only up to the table.
struct EffectInstanceSet {
  u32 groupCount;
  S_EFFECT_VISIBLE_INSTANCE* visible;
  S_EFFECT_VISIBLE_INSTANCE* visibleEnd;  // written by RegisterInstancedEffects
  const S_EFFECT_INSTANCE_GROUP* groups;
  const S_FLOAT_MATRIX44* currentPlacement;
  // Pairs each item with the current placement and user value.
  IEffectEngine* engine;
  CDX11EffectDisplayList* displayList;
  u64 currentUserValue;
  u32 visibleCount;
};

// Culls, sorts and registers. A full visible list abandons the frame's set:
// nothing is registered.
void RegisterInstancedEffects(EffectInstanceSet* set, CDX11EffectDisplayList* list, const CEffectCamera* camera);
// Sorted insertion (ascending keys, after equal keys); false when full.
[[nodiscard]] bool InsertVisibleInstance(EffectInstanceSet* set, const S_EFFECT_INSTANCE_GROUP* group, f32 key,
                                         const S_FLOAT_MATRIX44* placement);

}  // namespace orgl
