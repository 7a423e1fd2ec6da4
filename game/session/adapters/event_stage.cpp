// The event actions' calls on the running battle: the stage map's gates
// and points, the stage objects of a route cell, the stage's object requests
// and object states, the stage entries of a fine cell, the world's
// raise-only value, event hold and cutscene requests, and an officer's
// effect, guard and wipe-out.
#include "game/session/adapters/event_stage.h"

#include <cmath>

#include "engine/core/not_built.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_troop.h"
#include "game/ai/ai_troop_cells.h"
#include "game/battle/battle_world.h"
#include "game/battle/character.h"
#include "game/battle/character_state_bits.h"
#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/troop_cells.h"
#include "game/battle/rules/troop_table.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/officer_record.h"
#include "game/battle/state/troop_record.h"
#include "game/effect/effect_manager.h"
#include "game/session/adapters/battle_cutscene.h"
#include "game/stage/area_map.h"
#include "game/stage/stage.h"
#include "game/stage/stage_hit_trigger.h"
#include "game/stage/stage_map.h"
#include "game/stage/stage_object_damage.h"
#include "game/stage/stage_object_searches.h"

namespace adapters {
namespace {

// An event sets off the cell's objects: hit triggers fire as if struck from
// above, other destructible objects break whole.
class CEventCellBreaks final : public IStageObjectBreaks {
 public:
  bool IsTriggered(const CStageObject& object) override {
    const auto* trigger = dynamic_cast<const CStageHitTrigger*>(&object);
    return !trigger || trigger->IsTriggered();
  }
  void Trigger(CStageObject* object) override {
    auto* trigger = dynamic_cast<CStageHitTrigger*>(object);
    if (!trigger) return;
    orgl::S_FLOAT_VECTOR4 above = trigger->FootPoint();
    above.y += 1.0f;
    trigger->SetTriggered(0);  // no player set it off: counted for the first
    trigger->m_hitPosition = above;
  }
  bool AreAllPartsBroken(const CStageObject& object) override { return AreStageObjectPartsInState(&object, 1); }
  void BreakAllParts(CStageObject* object, const orgl::S_FLOAT_VECTOR4& point,
                     const orgl::S_FLOAT_VECTOR4& direction) override {
    BreakAllStageObjectParts(object, point, direction);
  }
};

CStage* BattleStage() { return g_pBattleMain ? g_pBattleMain->m_stage : nullptr; }

// The officer's own troop's leader character while the troop is spawned.
CCharacter* OfficerLeaderCharacter(const COfficer* officer) {
  const CTroop* troop = officer ? officer->firstTroop : nullptr;
  if (!troop || !troop->IsSpawned() || !troop->firstCommand) return nullptr;
  return troop->firstCommand->character;
}

bool NeverRestricted(f32, f32, u32) { NotBuilt(EStandIn::kNeverRestricted); return false; }

// The event actions' stage, world and officer calls.
class CBattleRulesEventStage final : public IBattleRulesEventStage {
 public:
  // A stage object request goes into the first free of the placement's ten
  // slots (a full list drops it); a state request opens or closes the
  // active stage object it names.
  void RequestStageObject(u32 object, u32 value) override {
    if (CStage* stage = BattleStage()) (void)stage->RequestObject(object, value);
  }
  void RequestStageObjectState(u32 object, u32 state) override {
    if (CStage* stage = BattleStage()) (void)stage->SetObjectState(object, state);
  }
  // Gate g of the event data is record g of the stage map. A record in use
  // exists; it is open while its passage is. The stage map's records carry no
  // holding condition, so both condition words read 0.
  bool StageGate(u32 gate, SEventGate* out) override {
    const CStageMap* map = GetBattleStageMap();
    const ::StageGate* g = map ? map->GetGate(gate) : nullptr;
    if (!g || g->kind == kStageGateUnused) return false;
    *out = SEventGate{};
    out->state = map->IsGateClosed(gate) ? 0 : 1;
    return true;
  }
  // The passages change (the route tables rebuild over the next frames),
  // every troop plans its route again, and a closed gate is flashed on the
  // battle map as a small-point alert.
  void ApplyStageGate(u32 gate, bool opened) override {
    CStageMap* map = GetBattleStageMap();
    if (!map) return;
    map->SetGateState(gate, !opened, false);
    if (g_pTroopTable)
      for (u32 i = 0; i < kTroopCount; ++i) {
        CTroop* t = g_pTroopTable->Get(i);
        if (t->IsInUse()) t->flags |= eTF_DIRTY;
      }
    if (!opened && g_pBattleEventHudState) g_pBattleEventHudState->AddSmallPointAlert(gate, 0);
  }
  void TriggerStageObjectsInCell(u32 x, u32 z) override {
    CStage* stage = BattleStage();
    CEventCellBreaks breaks;
    if (stage) (void)BreakObjectsInCell(stage->GetActiveData(), static_cast<i32>(x), static_cast<i32>(z), &breaks);
  }
  // The first stage entry in use, in slot order, whose two corners have
  // their midpoint in the fine cell; its zone 1 is the band in front of it.
  bool FindStageEntryZone(u32 fineX, u32 fineZ, u32* entry, f32 a[2], f32 b[2]) override {
    const CStage* stage = BattleStage();
    if (!stage) return false;
    for (u32 slot = 0; slot < kStageAreaSlots; ++slot) {
      if (!stage->HasAreaEntries(slot)) continue;
      f32 p[2], q[2];
      stage->GetEntryPoints(slot, p, q);
      const f32 mx = (p[0] + q[0]) * 0.5f * 0.001f, mz = (p[1] + q[1]) * 0.5f * 0.001f;
      if (!(mx >= 0.0f && mz >= 0.0f && mx < 256.0f && mz < 256.0f)) continue;
      if (static_cast<u32>(mx) != fineX || static_cast<u32>(mz) != fineZ) continue;
      const SEntryRect rect{p[0], p[1], q[0], q[1]};
      if (GetEntryZoneRect(&rect, a, b, 1) == kEntryZoneNone) return false;
      *entry = slot;
      return true;
    }
    return false;
  }
  void RaiseWorldValue(i32 value) override {
    if (g_pBattleWorld) g_pBattleWorld->RaiseBattleTimer(static_cast<f32>(value));
  }
  void SetOfficerGuardCharacter(COfficer* officer, bool on) override {
    if (CCharacter* c = OfficerLeaderCharacter(officer))
      c->m_stateA = on ? c->m_stateA | kCharaStateAGuarded : c->m_stateA & ~kCharaStateAGuarded;
  }
  void WipeOutOfficerTroop(COfficer* officer) override {
    CTroop* troop = officer ? officer->firstTroop : nullptr;
    if (!troop || !troop->IsInUse()) return;
    if (troop->IsSpawned()) (void)KillTroopMembersIn(troop, true, &NeverRestricted);
    else WipeOutTroop(STroopContext::Of(troop), troop);
  }
  // On the ground under the leader character, unrotated.
  void PlayOfficerEffect(COfficer* officer, u32 effect) override {
    const CCharacter* c = OfficerLeaderCharacter(officer);
    CEffectManager* m = CEffectManager::Get();
    if (!c || !m) return;
    EffectHandle h = kInvalidEffectHandle;
    PlayEffect(m, &h, static_cast<i32>(effect));
    orgl::S_FLOAT_MATRIX44 place = orgl::kIdentityMatrix;
    place.m[3][0] = c->m_position.x;
    place.m[3][1] = c->m_groundHeight;
    place.m[3][2] = c->m_position.z;
    SetEffectTransform(m, h, place);
  }
  bool LargePointExists(u32 point) override {
    const CStageMap* map = GetBattleStageMap();
    return map && map->IsPointValid(point);
  }
  // A large point owns the cells of its list while it is in use and flagged active.
  u32 LargePointOwnedCount(u32 point) override {
    const CStageMap* map = GetBattleStageMap();
    if (!map || !map->IsPointValid(point) || !map->GetPoint(point)->active) return 0;
    u32 n = 0;
    for (u32 z = 0; z < kStageMapGrid; ++z)
      for (u32 x = 0; x < kStageMapGrid; ++x) n += map->PointHasCell(point, x, z);
    return n;
  }
  // Stage point positions for the alerts and the event marker sets: a small
  // point is a gate (its stage object, else the middle of its block's edge);
  // a large point (a stronghold) stands at its recorded centre, which game
  // mode 3 keeps in area-map units.
  bool SmallPointPosition(u32 point, f32* x, f32* z) override {
    const CStageMap* map = g_pBattleMain ? g_pBattleMain->m_stageMap : nullptr;
    return map && map->GetGatePlace(point, x, z);
  }
  bool LargePointPosition(u32 point, f32* x, f32* z) override {
    const CStageMap* map = g_pBattleMain ? g_pBattleMain->m_stageMap : nullptr;
    if (!map || !map->IsPointValid(point)) return false;
    const StagePoint& p = *map->GetPoint(point);
    if (g_BattleGlobals.gameMode == 3) return ConvertAreaMapToWorld(p.centreX, p.centreZ, x, z) >= 0;
    *x = p.centreX;
    *z = p.centreZ;
    return true;
  }
  // The stage's data has no table of the stage entry an object belongs to.
  u32 StageEntryOfObject(u32) override {
    NotBuilt(EStandIn::kBattleRulesStageEntryOfObject);
    return 0;
  }
  void FlagRestrictedWorldObjects() override { NotBuilt(EStandIn::kBattleRulesFlagRestrictedWorldObjects); }
  // The event system waits while the world plays an event scene (its flag 0x400).
  bool WorldHoldsEvents() override { return g_pBattleWorld && (g_pBattleWorld->m_flags & kWorldFlagEvent) != 0; }
  bool RequestCutscene(const SCutsceneRequest& request, bool pending) override {
    return RequestBattleCutscene(request, pending);
  }
};

CBattleRulesEventStage g_battleRulesEventStage;

}  // namespace

IBattleRulesEventStage* BattleRulesEventStage() { return &g_battleRulesEventStage; }

}  // namespace adapters
