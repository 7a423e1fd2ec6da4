#include "game/stage/stage_object_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/stage/route_grid.h"
#include "game/stage/stage.h"
#include "game/stage/stage_kind_services.h"
#include "game/stage/stage_object_damage.h"
#include "game/stage/stage_object_set.h"
#include "game/stage/stage_turrets.h"

namespace {

constexpr f32 kPresenceReach = 100.0f;

CStage* StageOf(const CStageObject* object) { return object->m_set ? object->m_set->GetStage() : nullptr; }

template <typename T>
bool InitPlaced(T* object, const StageObjectBuildContext& context) {
  return InitPlacedObject(object, context);
}
template <typename T>
bool InitDestructible(T* object, const StageObjectBuildContext& context) {
  return InitDestructibleObject(object, context);
}

void SetAllParts(CStageObject* object, bool broken) {
  StagePartRecord* parts = object->Parts();
  for (u32 i = 0; i < object->PartCount(); ++i) {
    parts[i].broken = broken ? 1 : 0;
    parts[i].hidden = broken ? 0 : object->m_partDefs[i].HiddenByte();
  }
}

}  // namespace

void SetStageObjectPresent(CStageObject* object, bool present) {
  StageObjectRecord* r = object->Record();
  if (!r) return;
  if (present)
    r->stateFlags |= kStageStateVisible | kStageStateCollision;
  else
    r->stateFlags &= ~(kStageStateVisible | kStageStateCollision);
}

// ---- Strike trap.

void CStageStrikeTrap::InitTransform(const StageObjectTransform& transform) {
  CStagePlacedObject::InitTransform(transform);
  StageObjectRecord* r = Record();
  if (!r) return;
  r->stateFlags |= kStageStateUpdate;
  orgl::S_FLOAT_VECTOR4 c, e;
  const orgl::S_FLOAT_VECTOR4 centre{r->centre.x, r->centre.y, r->centre.z, 1.0f};
  const orgl::S_FLOAT_VECTOR4 half{r->halfExtent.x, r->halfExtent.y, r->halfExtent.z, 0.0f};
  Vec4Transform(&c, &r->world, &centre);
  Vec4Transform(&e, &r->world, &half);
  if (CStage* stage = StageOf(this)) {
    // The load places the objects again once the models are in: the trap
    // moves its own rectangle instead of adding a second one.
    stage->DropObjectRect(m_rectSlot);
    m_rectSlot = stage->AddObjectRect(std::min(c.x - e.x, c.x + e.x), std::min(c.z - e.z, c.z + e.z),
                                      std::max(c.x - e.x, c.x + e.x), std::max(c.z - e.z, c.z + e.z));
    if (!m_rectCounted) ++stage->m_objectRectCount;
    m_rectCounted = true;
  }
}

void CStageStrikeTrap::OnStrike(u32 part, const orgl::S_FLOAT_VECTOR4& position, const orgl::S_FLOAT_VECTOR4& direction) {
  (void)part, (void)direction;
  SetOpenState(2);
  m_struck = position;
}

void CStageStrikeTrap::Update(f32 step) {
  (void)step;
  if (GetOpenState() != 2) return;
  const orgl::S_FLOAT_VECTOR4 forward{0.0f, 0.0f, 1.0f, 0.0f};
  SpawnStageShot(this, kStageStrikeTrapShot, 2, m_struck, forward, nullptr);
  SetOpenState(3);
}

// ---- Box object.

void CStageBoxObject::InitTransform(const StageObjectTransform& transform) {
  if (m_class && m_class->parameter != 0) m_cellFlag = 4;
  CStagePlacedObject::InitTransform(transform);
  StageObjectRecord* r = Record();
  if (!r) return;
  if (m_model) {
    const f32* lo = m_model->boundsMin;
    const f32* hi = m_model->boundsMax;
    m_boxCentre = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f, (lo[3] + hi[3]) * 0.5f};
    m_boxHalfExtent = {hi[0] - m_boxCentre.x, hi[1] - m_boxCentre.y, hi[2] - m_boxCentre.z, hi[3] - m_boxCentre.w};
  }
  Mat44InverseOrthonormal(&m_inverseWorld, &r->world);
  StagePartRecord* parts = Parts();
  for (u32 i = 0; i < PartCount(); ++i) parts[i].one = 0.99999f;
}

void CStageBoxObject::SetOpenState(u32 mode) {
  CStageObject::SetOpenState(mode);
  if (mode == 1 || mode == 3) {
    m_typeBits = static_cast<u16>(m_typeBits & ~kStageTypeBit6);
    SetAllParts(this, true);
  } else if (mode == 0 || mode == 2) {
    m_typeBits = static_cast<u16>(m_typeBits | kStageTypeBit6);
    SetAllParts(this, false);
  }
}

// ---- Area object.

bool InitStageAreaObject(CStageAreaObject* object, const StageObjectBuildContext& context) {
  if (!InitPlacedObject(object, context) || !context.transform) return false;
  const f32 s = object->Side();
  const f32 x = context.transform->position[0];
  const f32 z = context.transform->position[2];
  const i32 w = context.gridWidth, h = context.gridHeight;
  // Placements come from the stage file: held inside the i32 range.
  const auto cell = [](f32 v) {
    const f32 c = std::ceil(v * 0.002f);
    if (!(c > -2.0e9f)) return -2000000000;
    return c < 2.0e9f ? static_cast<i32>(c) : 2000000000;
  };
  i32* r = object->m_cellRect;
  r[0] = std::min(std::max(cell(x - s / 2), 0), w);
  r[1] = std::min(std::max(cell(z - s / 2), 0), h);
  r[2] = std::min(std::max(r[0] + 1, cell(x + s / 2)), w);
  r[3] = std::min(std::max(r[1] + 1, cell(z + s / 2)), h);
  return true;
}

void CStageAreaObject::InitTransform(const StageObjectTransform& transform) {
  CStagePlacedObject::InitTransform(transform);
  StageObjectRecord* r = Record();
  if (!r) return;
  const f32 half = Side() / 2;
  r->centre = {0.0f, 0.0f, 0.0f, 1.0f};
  r->halfExtent = {half, half, half, 0.0f};
  r->stateFlags = (r->stateFlags | kStageStateUpdate) & ~kStageStateVisible;
}

// ---- Presence spot and area.

void CStagePresenceSpot::InitTransform(const StageObjectTransform& transform) {
  CStageDestructibleObject::InitTransform(transform);
  if (StageObjectRecord* r = Record()) r->stateFlags |= kStageStateUpdate;
}

void CStagePresenceSpot::Update(f32 step) {
  (void)step;
  const StageObjectRecord* r = Record();
  CStage* stage = StageOf(this);
  orgl::S_FLOAT_VECTOR4 player;
  if (!r || !stage || !(r->stateFlags & kStageStateVisible) || !StageCurrentPlayerPosition(&player)) return;
  const bool inside =
      std::fabs(player.x - r->world.m[3][0]) <= kPresenceReach && std::fabs(player.z - r->world.m[3][2]) <= kPresenceReach;
  IStageEffects* effects = GetStageEffects();
  IStageSounds* sounds = GetStageSounds();
  const auto stopEffect = [&] {
    if (effects && effects->IsEffectAlive(m_effect)) effects->NotifyEffectEmitters(m_effect);
  };
  if (inside) {
    if (stage->m_playerArea == 0) stage->m_playerArea = 1;
    if (m_inside) return;
    stopEffect();
    if (m_sound == 0xFFFFFFFFu && sounds) sounds->Play(kStagePresenceSound, &m_sound);
    m_inside = 1;
    return;
  }
  if (stage->m_playerArea != 1) return;
  stage->m_playerArea = 0;
  if (!m_inside) return;
  stopEffect();
  if (m_sound != 0xFFFFFFFFu) {
    if (sounds) sounds->FadeOutSe(m_sound, kStagePresenceFadeFrames);
    m_sound = 0xFFFFFFFFu;
  }
  m_inside = 0;
}

void CStagePresenceArea::InitTransform(const StageObjectTransform& transform) {
  CStageDestructibleObject::InitTransform(transform);
  if (StageObjectRecord* r = Record()) r->stateFlags |= kStageStateUpdate;
}

void CStagePresenceArea::Update(f32 step) {
  (void)step;
  const StageObjectRecord* r = Record();
  CStage* stage = StageOf(this);
  orgl::S_FLOAT_VECTOR4 p;
  if (!r || !stage || !(r->stateFlags & kStageStateVisible) || !StageCurrentPlayerPosition(&p)) return;
  bool inside = false;
  for (u32 part = 0; part < PartCount() && !inside; ++part) {
    u32 count = 0;
    const StageCollisionBox* boxes = GetPartBoxes(part, &count);
    for (u32 i = 0; boxes && i < count && !inside; ++i) {
      const StageCollisionBox& b = boxes[i];
      if (b.min[0] > b.max[0] || b.min[2] > b.max[2]) continue;
      inside = b.min[0] - 0.1f < p.x && p.x < b.max[0] + 0.1f && b.min[2] - 0.1f < p.z && p.z < b.max[2] + 0.1f;
    }
  }
  if (inside) {
    if (stage->m_playerArea == 0) stage->m_playerArea = 2;
  } else if (stage->m_playerArea == 2) {
    stage->m_playerArea = 0;
  }
}

// ---- Sequence and progress objects.

void CStageSequenceObject::InitTransform(const StageObjectTransform& transform) {
  CStagePlacedObject::InitTransform(transform);
  IStageBattleServices* battle = GetStageBattleServices();
  const u32 category = battle ? battle->GetSequenceCategory() : 0;
  const u32 value = category >= 3 && category <= 6 ? category - 3 : 0;
  SetStageObjectPresent(this, m_class && value == m_class->parameter);
}

bool IsStageProgressPresent(u32 p, const CStage* stage) {
  IStageBattleServices* battle = GetStageBattleServices();
  const u8 f = StageScenarioFlags();
  const bool scene19 = battle && battle->GetEventSceneNumber() == 19;
  const u32 variant = stage ? (stage->IsOverrideActive() ? stage->m_variantWords[1] : stage->m_variantWords[0]) : 0;
  switch (p) {
    case 0: return !(f & kScenarioFlagUnknownBit5);
    case 1: return (f & kScenarioFlagUnknownBit5) != 0;
    case 2: return !(f & kScenarioFlagUnknownBit3) || scene19;
    case 3: return (f & kScenarioFlagUnknownBit3) && !scene19;
    case 4: return !(f & kScenarioFlagUnknownBit6);
    case 5: return (f & kScenarioFlagUnknownBit6) != 0;
    case 6: return variant != 1;
    case 7: return variant == 1;
    case 8: return battle && battle->IsWorldSitePendingOrComplete(stage && stage->m_stageNumber == 70 ? 16 : 17);
    default: return true;
  }
}

void CStageProgressObject::InitTransform(const StageObjectTransform& transform) {
  CStagePlacedObject::InitTransform(transform);
  SetStageObjectPresent(this, IsStageProgressPresent(m_class ? m_class->parameter : 0xFFFFFFFFu, StageOf(this)));
}

// ---- Barricade.

void SetBarricadePassage(CStageObject* object, bool opened) {
  IStageBattleServices* battle = GetStageBattleServices();
  CRouteGrid* grid = battle ? battle->GetRouteGrid() : nullptr;
  i32 rect[4];
  object->GetCellRect(rect);
  const i32 cx = (rect[0] + rect[2]) / 2, cz = (rect[1] + rect[3]) / 2;
  const i32 gx = cx / 10, gz = cz / 10;
  if ((gx < 1 && gz < 1) || !grid || gx < 0 || gz < 0) return;
  if (static_cast<u32>(gx) >= grid->Width() || static_cast<u32>(gz) >= grid->Height()) return;
  RouteCell* cell = grid->GetCell(gx, gz);
  if (!cell || cell == grid->EmptyCell() || !cell->walkable) return;
  const i32 ox = cx - 10 * gx, oz = cz - 10 * gz;
  u32 directions[4];
  u32 n = 0;
  if (ox < 4) directions[n++] = 4;
  if (ox >= 7) directions[n++] = 0;
  if (oz < 4) directions[n++] = 2;
  if (oz >= 7) directions[n++] = 6;
  bool changed = false;
  const auto apply = [&](u8* passage) {
    const u8 before = *passage;
    *passage = opened ? static_cast<u8>(before | kPassageOpen | kPassageOpenPair)
                    : static_cast<u8>(before & ~(kPassageOpen | kPassageOpenPair));
    changed = changed || *passage != before;
  };
  for (u32 i = 0; i < n; ++i) {
    const u32 d = directions[i];
    if (!(cell->passages[d] & kPassageGate)) continue;
    const RouteCell* next = grid->GetNeighbourCell(cell, d + 1);
    if (!next || next == grid->EmptyCell() || !next->walkable) continue;
    RouteCell* neighbour = grid->GetCell(next->X(), next->Y());
    apply(&cell->passages[d]);
    apply(&neighbour->passages[(d + 4) % 8]);
  }
  if (!changed) return;
  grid->MarkTablesDirty();
  grid->FinishTableBuild();
}

void CStageBarricade::InitTransform(const StageObjectTransform& transform) {
  CStageDestructibleObject::InitTransform(transform);
  StageObjectRecord* r = Record();
  if (!r) return;
  const CStage* stage = StageOf(this);
  const StagePlacementTable* placements = m_set->GetPlacements();
  const u32 count = placements ? placements->GetCount(stage) : 0;
  const u32 base = placements ? placements->GetBaseIndex(stage) : 0;
  const bool managed = m_class && m_class->parameter < 2 && (m_recordIndex < count || m_recordIndex >= base);
  if (!managed) {
    m_passageOpen = 1;
    r->stateFlags &= ~kStageStateUpdate;
    return;
  }
  const bool broken = AreStageObjectPartsInState(this, 1);
  m_passageOpen = broken ? 1 : 0;
  SetBarricadePassage(this, broken);
  if (broken)
    r->stateFlags &= ~kStageStateUpdate;
  else
    r->stateFlags |= kStageStateUpdate;
}

void CStageBarricade::Update(f32 step) {
  (void)step;
  UpdateAnimation();
  if (m_passageOpen || !AreStageObjectPartsInState(this, 1)) return;
  m_passageOpen = 1;
  SetBarricadePassage(this, true);
  if (StageObjectRecord* r = Record()) r->stateFlags &= ~kStageStateUpdate;
}

// ---- Creators.

CStageObject* CreateStageStrikeTrap(const StageObjectBuildContext& c) {
  return CreateStageKindObject<CStageStrikeTrap>(c, 2, InitPlaced<CStageStrikeTrap>);
}
CStageObject* CreateStageBoxObject(const StageObjectBuildContext& c) {
  return CreateStageKindObject<CStageBoxObject>(c, 80, InitPlaced<CStageBoxObject>);
}
CStageObject* CreateStageAreaObject(const StageObjectBuildContext& c) {
  return CreateStageKindObject<CStageAreaObject>(c, 2, InitStageAreaObject);
}
CStageObject* CreateStagePresenceSpot(const StageObjectBuildContext& c) {
  return CreateStageKindObject<CStagePresenceSpot>(c, 2, InitDestructible<CStagePresenceSpot>);
}
CStageObject* CreateStagePresenceArea(const StageObjectBuildContext& c) {
  return CreateStageKindObject<CStagePresenceArea>(c, 2, InitDestructible<CStagePresenceArea>);
}
CStageObject* CreateStageSequenceObject(const StageObjectBuildContext& c) {
  return CreateStageKindObject<CStageSequenceObject>(c, 0, InitPlaced<CStageSequenceObject>);
}
CStageObject* CreateStageProgressObject(const StageObjectBuildContext& c) {
  return CreateStageKindObject<CStageProgressObject>(c, 0, InitPlaced<CStageProgressObject>);
}
CStageObject* CreateStageBarricade(const StageObjectBuildContext& c) {
  return CreateStageKindObject<CStageBarricade>(c, 0, InitDestructible<CStageBarricade>);
}
