#include "game/stage/stage_object_searches.h"

#include <cmath>

#include "game/stage/stage_queries.h"

namespace {

constexpr u32 kParamObjectKind = 16;
constexpr u32 kHitTriggerKind = 3;

f32 SearchDistanceXZ(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const f32 dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

CStageObject* FindNearestParamObject(const CStageObjectSet* set, u32 parameter, const orgl::S_FLOAT_VECTOR4& position,
                                     f32 limit, f32* distance) {
  f32 best = limit + kStageSearchSlack;
  CStageObject* found = nullptr;
  for (u32 i = 0; set && i < set->GetObjectCount(); ++i) {
    CStageObject* o = set->GetObject(i);
    if (o->ClassKind() != kParamObjectKind || o->m_class->parameter != parameter) continue;
    const f32 d = SearchDistanceXZ(*o->GetPosition(), position);
    if (d < best) {
      best = d;
      found = o;
    }
  }
  if (distance) *distance = best;
  return found;
}

i32 StageRouteCellOf(f32 coordinate) {
  const f32 cell = coordinate * 0.0002f;
  return cell > -2.0e9f && cell < 2.0e9f ? static_cast<i32>(cell) : -1;
}

u32 BreakObjectsInCell(CStageObjectSet* set, i32 cellX, i32 cellZ, IStageObjectBreaks* breaks) {
  if (!set || !breaks) return 0;
  orgl::S_FLOAT_VECTOR4 point{static_cast<f32>(cellX) * 5000.0f + 2500.0f, 0.0f,
                              static_cast<f32>(cellZ) * 5000.0f + 2500.0f, 1.0f};
  if (set->GetStage()) point.y = GetGroundHeight(set->GetStage(), point);
  const orgl::S_FLOAT_VECTOR4 up{0.0f, 1.0f, 0.0f, 0.0f};
  u32 count = 0;
  for (u32 i = 0; i < set->GetObjectCount(); ++i) {
    CStageObject* o = set->GetObject(i);
    if (!(o->m_typeBits & kStageTypeDestructible)) continue;
    const orgl::S_FLOAT_VECTOR4& at = *o->GetPosition();
    if (StageRouteCellOf(at.x) != cellX || StageRouteCellOf(at.z) != cellZ) continue;
    if (o->ClassKind() == kHitTriggerKind) {
      if (breaks->IsTriggered(*o)) continue;
      breaks->Trigger(o);
    } else {
      if (breaks->AreAllPartsBroken(*o)) continue;
      o->Record()->hitPoints = 0;
      breaks->BreakAllParts(o, point, up);
    }
    ++count;
  }
  return count;
}
