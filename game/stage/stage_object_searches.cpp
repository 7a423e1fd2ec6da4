/*
 * Answers questions about the objects of a stage with plain linear scans that keep no state
 * between calls. The marker and approach searches go through ForEachListed, whose lambda filters
 * by type and holds the best or first match; the parameter search and the cell break walk the
 * whole object array instead. SetMarkerState, BindNearestMarker and BreakObjectsInCell also change
 * the objects they pick.
 */
#include "game/stage/stage_object_searches.h"

#include <cmath>

#include "game/data/world_state.h"
#include "game/stage/stage.h"

namespace {

constexpr u32 kParamObjectKind = 16;
constexpr u32 kHitTriggerKind = 3;

f32 SearchDistanceXZ(const orgl::S_FLOAT_VECTOR4& a, const orgl::S_FLOAT_VECTOR4& b) {
  const f32 dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// Calls `visit` with every object of list 0.
template <typename F>
void ForEachListed(const CStageObjectSet* set, F&& visit) {
  // A null set counts as an empty one, so the searches built on this then report nothing found.
  if (!set) return;
  for (const u16* i = set->ListBegin(0); i != set->ListEnd(0); ++i) {
    if (CStageObject* o = set->GetObject(*i)) visit(o);
  }
}

}  // namespace

CStageMarker* FindNearestStagePart(const CStageObjectSet* set, const orgl::S_FLOAT_VECTOR4& position, f32 limit,
                                   f32* distance) {
  // The slack lets the strict comparison below accept a hit at the limit itself: with a limit of
  // 0, an object at distance 0 still passes.
  f32 best = limit + kStageSearchSlack;
  CStageMarker* found = nullptr;
  ForEachListed(set, [&](CStageObject* o) {
    CStageMarker* m = AsStageMarker(o);
    if (!m) return;
    const f32 d = m->DistanceXZ(position.x, position.z);
    if (d < best) {
      best = d;
      found = m;
    }
  });
  if (distance) *distance = best;
  return found;
}

CStageApproachObject* FindNearestApproachObject(const CStageObjectSet* set, const orgl::S_FLOAT_VECTOR4& position,
                                                f32 limit, f32* distance) {
  f32 best = limit + kStageSearchSlack;
  CStageApproachObject* found = nullptr;
  ForEachListed(set, [&](CStageObject* o) {
    CStageApproachObject* a = AsStageApproachObject(o);
    if (!a) return;
    const f32 d = a->NearestPointDistance(position.x, position.z);
    if (d < best) {
      best = d;
      found = a;
    }
  });
  if (distance) *distance = best;
  return found;
}

CStageMarker* FindMarkerAtPosition(const CStageObjectSet* set, const orgl::S_FLOAT_VECTOR4& position) {
  CStageMarker* found = nullptr;
  ForEachListed(set, [&](CStageObject* o) {
    CStageMarker* m = AsStageMarker(o);
    // The walk cannot stop early, so !found is what keeps the first match. Markers without an id
    // are turned away before the radius test.
    if (!found && m && m->m_markerId < kStageNoMarker && m->IsPointInMarkerRadius(position)) found = m;
  });
  return found;
}

bool IStageMarkerTable::IsSiteComplete(u32 officer) const { return IsWorldSiteComplete(officer); }

u32 FindMarkerForSide(const CStageObjectSet* set, const IStageMarkerTable* table, u32 side,
                      orgl::S_FLOAT_VECTOR4* out, const orgl::S_FLOAT_VECTOR4& position) {
  if (!table) return 0;
  CStageMarker* found = nullptr;
  ForEachListed(set, [&](CStageObject* o) {
    CStageMarker* m = AsStageMarker(o);
    if (found || !m || m->m_markerId >= kStageNoMarker) return;
    StageMarkerEntry entry{};
    // The entry is read only after the lookup succeeded, and the officer number is range-checked
    // before it goes into the two queries below.
    if (!table->GetMarkerEntry(m->m_markerId, &entry) || entry.officer >= kStageMarkerOfficers) return;
    if (!table->IsOfficerPresent(entry.officer) || !table->IsSiteComplete(entry.officer)) return;
    // Written as a negated <= so that a NaN distance is rejected too.
    if (!(m->DistanceXZ(position.x, position.z) <= kStageMarkerSideRange) || entry.side != side) return;
    found = m;
  });
  if (!found) return 0;
  if (out) *out = found->m_markerPoint;
  return 1;
}

u32 SetMarkerState(const CStageObjectSet* set, u16 markerId, u32 command) {
  u32 count = 0;
  ForEachListed(set, [&](CStageObject* o) {
    CStageMarker* m = AsStageMarker(o);
    // There is no test for kStageNoMarker, so passing that value reaches the markers that have no
    // id.
    if (!m || m->m_markerId != markerId) return;
    m->ApplyDisplayCode(command);
    ++count;
  });
  return count;
}

CStageMarker* BindNearestMarker(const CStageObjectSet* set, u16 markerId, u16 secondId, f32 x, f32 z, f32 radius) {
  f32 best = 3.4028235e38f;
  CStageMarker* found = nullptr;
  ForEachListed(set, [&](CStageObject* o) {
    CStageMarker* m = AsStageMarker(o);
    if (!m) return;
    const f32 d = m->DistanceXZ(x, z);
    if (d < best) {
      best = d;
      found = m;
    }
  });
  // The nearest marker is chosen before its id is looked at. If it is taken, the call fails rather
  // than moving on to the next nearest free one.
  if (!found || found->m_markerId < kStageNoMarker) return nullptr;
  found->SetMarker(markerId, secondId, radius);
  return found;
}

CStageObject* FindNearestParamObject(const CStageObjectSet* set, u32 parameter, const orgl::S_FLOAT_VECTOR4& position,
                                     f32 limit, f32* distance) {
  f32 best = limit + kStageSearchSlack;
  CStageObject* found = nullptr;
  // The set is tested in the loop condition so that a null set still reaches the write to
  // distance.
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
  // The factor is 1/5000: 12400 gives 2.48 and so cell 2, while -4000 and 4000 both give cell 0.
  // The range test comes before the cast because converting a float that does not fit an i32 is
  // undefined; NaN fails it as well and gives -1.
  const f32 cell = coordinate * 0.0002f;
  return cell > -2.0e9f && cell < 2.0e9f ? static_cast<i32>(cell) : -1;
}

u32 BreakObjectsInCell(CStageObjectSet* set, i32 cellX, i32 cellZ, IStageObjectBreaks* breaks) {
  if (!set || !breaks) return 0;
  // Cell 2 has its centre at 2 * 5000 + 2500 = 12500. The height stays 0 when the set has no
  // stage.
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
      // Objects already fired, or below already fully broken, are passed over and not counted.
      if (breaks->IsTriggered(*o)) continue;
      breaks->Trigger(o);
    } else {
      if (breaks->AreAllPartsBroken(*o)) continue;
      // The hit points are cleared before the call, so code run by BreakAllParts already finds
      // them at 0.
      o->Record()->hitPoints = 0;
      breaks->BreakAllParts(o, point, up);
    }
    ++count;
  }
  return count;
}
