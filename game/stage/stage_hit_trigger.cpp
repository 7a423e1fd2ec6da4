/*
 * Runs a stage object through a waiting, a triggered and a spent state. InitTransform sets up the
 * waiting state, OnHit stores who hit it and where, and the next Update not held back by a scene
 * breaks the parts and posts the event. m_timer links them: zero while m_triggered is set means
 * the break is still to come, and later values time the loss of collision.
 */
#include "game/stage/stage_hit_trigger.h"

#include <cmath>

#include "game/stage/stage.h"
#include "game/stage/stage_kind_services.h"
#include "game/stage/stage_object_damage.h"
#include "game/stage/stage_object_kinds.h"
#include "game/stage/stage_object_set.h"
#include "game/data/flow_state_ids.h"

namespace {

constexpr f32 kTriggerCollisionDelay = 0.5f;
constexpr f32 kTriggerStillStep = 1.1920929e-5f;
constexpr f32 kTriggerDefaultStep = 0.01667f;

}  // namespace

void CStageHitTrigger::InitTransform(const StageObjectTransform& transform) {
  CStageDestructibleObject::InitTransform(transform);
  StageObjectRecord* r = Record();
  m_eventValue = m_class ? m_class->parameter : 0;
  const StagePlacementTable* placements = m_set ? m_set->GetPlacements() : nullptr;
  // The class parameter is the fallback; a placement entry for this record overrides it. The index
  // is tested against the capacity as well as the count, so a count larger than the table cannot
  // lead past its end.
  if (placements && m_recordIndex < placements->count && m_recordIndex < kStagePlacementCapacity)
    m_eventValue = placements->entries[m_recordIndex].value;
  if (r) m_worldCopy = r->world;
  m_triggered = 0;
  m_timer = 0.0f;
  m_triggerValue = 0xFFFFFFFFu;
  m_interactionKind = kStageTriggerInteraction;
  if (r) r->stateFlags |= kStageStateUpdate;
}

void CStageHitTrigger::OnHit(u32 part, StageAttacker* attacker, const orgl::S_FLOAT_VECTOR4& position,
                             const orgl::S_FLOAT_VECTOR4& direction) {
  (void)direction;
  // Testing m_triggered here keeps the first player's value when two hits land in one frame.
  if (!attacker || !attacker->attackActive || m_triggered) return;
  m_timer = 0.0f;
  if (!attacker->playerControlled) return;
  // Slots below 0 read as 0, 0 and 1 stay, and 2 or more read as 2, so slot 6 gives 2. An online
  // battle replaces the result with the current player's index.
  u32 value = attacker->playerSlot >= 2 ? 2u : static_cast<u32>(attacker->playerSlot < 0 ? 0 : attacker->playerSlot);
  IStageBattleServices* battle = GetStageBattleServices();
  if (battle && battle->IsOnlineBattle()) value = battle->GetCurrentPlayerIndex();
  SetTriggered(value);
  m_hitPosition = position;
  const CStageObjectTables* tables = m_set ? m_set->GetTables() : nullptr;
  const i8 index = part < PartCount() ? m_partDefs[part].hitEffect : -1;
  const StageHitEntry* entry = tables && index >= 0 ? tables->GetHit(static_cast<u32>(index)) : nullptr;
  if (!entry) return;
  EffectHandle played;
  PlayStageEffectAt(&played, entry->effect == kStageHitNone ? kStageEffectNone : entry->effect, position);
  if (entry->sound != kStageSoundNone) PlayStageSound3d(entry->sound, position, nullptr);
  if (entry->secondSound != kStageSoundNone) PlayStageSound3d(entry->secondSound, position, nullptr);
}

void CStageHitTrigger::SetTriggered(u32 value) {
  m_triggerValue = value;
  m_triggered = 1;
  IStageBattleServices* battle = GetStageBattleServices();
  if (battle && m_type && m_type->classIndex == kStageHudTriggerClass) battle->CountHudTrigger(m_recordIndex);
}

// The drop from centre to foot is the sum of the half extents' vertical shares, taken as absolute
// values so that no axis cancels another. With unturned axes, a centre at y 50 and a half extent
// of 60 give a foot at -10.
orgl::S_FLOAT_VECTOR4 CStageHitTrigger::FootPoint() const {
  const StageObjectRecord* r = Record();
  if (!r) return {0.0f, 0.0f, 0.0f, 1.0f};
  const orgl::S_FLOAT_VECTOR4 local{r->centre.x, r->centre.y, r->centre.z, 1.0f};
  orgl::S_FLOAT_VECTOR4 c;
  Vec4Transform(&c, &r->world, &local);
  const orgl::S_FLOAT_VECTOR4& e = r->halfExtent;
  const f32 down = std::fabs(e.x * r->world.m[0][1]) + std::fabs(e.y * r->world.m[1][1]) +
                   std::fabs(e.z * r->world.m[2][1]);
  return {c.x, c.y - down, c.z, 1.0f};
}

// Class 11 posts its own value up to 17, class 12 posts 4, and other classes or a missing type
// post 2. On false *kind is left unwritten.
bool CStageHitTrigger::GetEventKind(u32* kind) const {
  const u32 cls = m_type ? m_type->classIndex : 0;
  if (cls == 11) {
    if (m_eventValue > 17) return false;
    *kind = m_eventValue;
  } else {
    *kind = cls == 12 ? 4 : 2;
  }
  return true;
}

// The handle is kept after the notice, so Update starts no new beacon until the old effect has
// died.
void CStageHitTrigger::StopBeacon() {
  IStageEffects* effects = GetStageEffects();
  if (effects && effects->IsEffectAlive(m_beacon)) effects->NotifyEffectEmitters(m_beacon);
}

void CStageHitTrigger::Update(f32 step) {
  StageObjectRecord* r = Record();
  if (!r) return;
  if (!(r->stateFlags & (kStageStateVisible | kStageStateCollision))) {
    StopBeacon();
    return;
  }
  const u32 flow = GetStageFlowState();
  // Returning here also holds m_timer, so a trigger hit just before a scene breaks and posts after
  // it.
  if (flow == eSTATE_EVENT_SCENE || flow == eSTATE_BATTLE_CUTSCENE) {
    StopBeacon();
    return;
  }
  if (m_triggered) {
    if (m_timer == 0.0f) {
      r->stateFlags &= ~kStageStateVisible;
      const orgl::S_FLOAT_VECTOR4 foot = FootPoint();
      u32 kind;
      IStageBattleServices* battle = GetStageBattleServices();
      if (GetEventKind(&kind) && battle) (void)battle->PostWorldEvent(kind, foot);
      orgl::S_FLOAT_VECTOR4 toward{m_hitPosition.x - foot.x, m_hitPosition.y - foot.y, m_hitPosition.z - foot.z, 0.0f};
      BreakAllStageObjectParts(this, foot, toward);
    }
    if (m_timer >= kTriggerCollisionDelay) r->stateFlags &= ~(kStageStateCollision | kStageStateVisible);
    // A step close to zero is replaced by about a sixtieth of a second; otherwise m_timer would
    // stay at 0 and the next Update would post and break again.
    m_timer += std::fabs(step) < kTriggerStillStep ? kTriggerDefaultStep : step;
    StopBeacon();
    return;
  }
  IStageEffects* effects = GetStageEffects();
  if (!effects || effects->IsEffectAlive(m_beacon)) return;
  const orgl::S_FLOAT_VECTOR4 foot = FootPoint();
  m_beacon = effects->PlayEffect(kStageBeaconEffect);
  orgl::S_FLOAT_MATRIX44 m = orgl::kIdentityMatrix;
  m.m[3][0] = foot.x, m.m[3][1] = foot.y, m.m[3][2] = foot.z;
  effects->SetEffectTransform(m_beacon, m);
}

CStageObject* CreateStageHitTrigger(const StageObjectBuildContext& context) {
  return CreateStageKindObject<CStageHitTrigger>(context, 2, [](CStageHitTrigger* o, const StageObjectBuildContext& c) {
    return InitDestructibleObject(o, c);
  });
}
