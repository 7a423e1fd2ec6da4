/*
 * Culls each placement of each instanced group against the camera, gathers the survivors nearest
 * first, then registers the groups' draw items. The two passes share the set's visible list: it
 * must be complete before the second pass, since a list that runs full returns before anything is
 * registered. In that pass the set's current placement and user value change with each record, so
 * they must be written before its containers register.
 */
#include "engine/effect/effect_instances.h"

#include <cmath>

#include "engine/effect/effect_object.h"
#include "engine/effect/effect_texture_set.h"

namespace orgl {

namespace {

// Undoes the 2^-112 scale of the stored factor: 2^-113 gives 0.5.
constexpr f32 kPlacementFactorScale = 0x1p112f;

// Compares before the divide by w, each side widened by the radius. With w 10 and rx 2, x = 11
// passes (9 < 10) and x = 13 fails; merely touching counts as outside.
bool InsideClip(const S_FLOAT_VECTOR4& clip, f32 rx, f32 ry, f32 rz) {
  const f32 w = std::fabs(clip.w);
  return clip.z + rz > -w && w > clip.z - rz && clip.x + rx > -w && w > clip.x - rx && clip.y + ry > -w &&
         w > clip.y - ry;
}

}  // namespace

bool InsertVisibleInstance(EffectInstanceSet* set, const S_EFFECT_INSTANCE_GROUP* group, f32 key,
                           const S_FLOAT_MATRIX44* placement) {
  const uptr end = reinterpret_cast<uptr>(set->visible + set->visibleCount + 1);
  // Tests the end of the list with one more record, so a record may end exactly where the group
  // table begins.
  if (end > reinterpret_cast<uptr>(set->groups)) return false;
  S_EFFECT_VISIBLE_INSTANCE* list = set->visible;
  u32 at = 0;
  while (at < set->visibleCount && !(list[at].key > key)) ++at;
  for (u32 i = set->visibleCount; i > at; --i) list[i] = list[i - 1];
  list[at] = {key, group, placement};
  ++set->visibleCount;
  return true;
}

void RegisterInstancedEffects(EffectInstanceSet* set, CDX11EffectDisplayList* list, const CEffectCamera* camera) {
  set->displayList = list;
  if (!set->visible) return;
  set->visibleCount = 0;
  set->currentUserValue = 0;
  const S_FLOAT_MATRIX44 vp = camera->effectViewProjection;
  const S_FLOAT_MATRIX44& p = camera->effectProjection;
  for (u32 g = 0; g < set->groupCount; ++g) {
    const S_EFFECT_INSTANCE_GROUP& group = set->groups[g];
    // Container 0 is read below, so an object without containers must be skipped.
    if (!group.object || group.object->GetContainerCount() == 0) continue;
    const f32 r = group.radius;
    const f32 rx = std::fabs(r * p.m[0][0]), ry = std::fabs(r * p.m[1][1]);
    const f32 rz = std::fabs((-p.m[2][2] - p.m[2][3]) * r);
    S_FLOAT_MATRIX44 world;
    group.object->GetContainer(0)->GetAttachMatrix(0, &world);
    const S_FLOAT_VECTOR4 centre = {world.m[3][0], world.m[3][1], world.m[3][2], world.m[3][3]};
    for (u32 i = 0; i < group.placementCount; ++i) {
      const S_FLOAT_MATRIX44* placement = &group.placements[i];
      if (!(placement->m[1][3] * kPlacementFactorScale > 0.0f)) continue;
      S_FLOAT_VECTOR4 point, clip;
      Vec4Transform(&point, placement, &centre);
      Vec4Transform(&clip, &vp, &point);
      if (!InsideClip(clip, rx, ry, rz)) continue;
      if (!InsertVisibleInstance(set, &group, std::fabs(clip.w), placement)) return;
    }
  }
  set->visibleEnd = set->visible + set->visibleCount;
  for (u32 v = 0; v < set->visibleCount; ++v) {
    const S_EFFECT_VISIBLE_INSTANCE& record = set->visible[v];
    CEffectObject* object = record.group->object;
    set->currentUserValue = reinterpret_cast<uptr>(EffectTextureListOf(object->GetDrawResource()));
    // A fresh copy for each record keeps one placement's transform from adding to the next.
    CEffectCamera copy(*camera);
    TransformEffectCamera(&copy, record.placement);
    set->currentPlacement = record.placement;
    for (u32 c = 0; c < object->GetContainerCount(); ++c) object->GetContainer(c)->RegisterDrawAlways(set->engine, &copy);
  }
}

}  // namespace orgl
