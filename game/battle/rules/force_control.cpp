#include "game/battle/rules/force_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/battle/character.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/troop_record.h"
#include "game/data/roster_data.h"
#include "platform/saturate.h"

namespace {

constexpr u32 kCueGaugeA = 180, kCueGaugeATop = 181;
constexpr u32 kCueGaugeB = 15, kCueGaugeBHigh = 16;
constexpr u32 kGaugeBHighLevel = 5;
constexpr f32 kWarpFadeSeconds = 0.1f;

void PlayCue(u32 id) {
  if (g_BattleRulesServices.playSoundEffect) g_BattleRulesServices.playSoundEffect(id, 0);
}

// The force's character when a player owns it (online: the local player's only).
CCharacter* PlayerCharacter(const CForce* force) {
  if (!force->character || !g_pForceTable) return nullptr;
  const u32 player = g_pForceTable->GetPlayerSlotOfForce(force);
  if (player >= 2) return nullptr;
  const SBattleGlobals& g = g_BattleGlobals;
  if ((g.flags & eBF_ONLINE) && player != g.localPlayer) return nullptr;
  return force->character;
}

}  // namespace

void UpdateForceGaugeALevel(CForce* force) {
  if (!force->character) return;
  const SCharaGauge& gauge = force->character->m_stats.gauge1;
  const u32 level = SaturateToInt<u32>(gauge.value / 1000.0f);
  if (level > force->gaugeALevel) PlayCue(level >= SaturateToInt<u32>(gauge.max / 1000.0f) ? kCueGaugeATop : kCueGaugeA);
  force->gaugeALevel = level;
}

void UpdateForceGaugeBLevel(CForce* force) {
  if (!force->character) return;
  const u32 level = SaturateToInt<u32>(force->character->m_stats.gauge2.value / 200.0f);
  if (level > force->gaugeBLevel) PlayCue(level < kGaugeBHighLevel ? kCueGaugeB : kCueGaugeBHigh);
  force->gaugeBLevel = level;
}

void UpdateForceFacing(CForce* force) {
  if (!force->character || !force->leaderTroop) return;
  const orgl::S_FLOAT_VECTOR4& forward = force->character->m_facing;
  if (std::isnan(forward.x) || std::isnan(forward.z)) return;
  force->leaderTroop->heading = std::atan2(forward.x, forward.z);
}

void UpdateForce(CForce* force, f32 seconds, f32 /*step*/, u32 modeMask) {
  if ((modeMask & 1) && PlayerCharacter(force)) {
    UpdateForceGaugeALevel(force);
    UpdateForceGaugeBLevel(force);
  }
  UpdateForceFacing(force);
  if (g_BattleGlobals.gameMode == 3) UpdateForceWarpPoint(force, seconds);
}

void UpdateForceWarpPoint(CForce* force, f32 seconds) {
  IFieldWarp* warp = g_BattleRulesServices.fieldWarp;
  CCharacter* c = PlayerCharacter(force);
  if (!warp || !c || warp->Blocked()) return;
  if (force->warpCoolDown > 0.0f) {
    // The cool-down ends only once the screen fade is idle.
    force->warpCoolDown = std::max(force->warpCoolDown - seconds, 0.0f);
    if (force->warpCoolDown > 0.0f || warp->ScreenFading()) {
      if (force->warpCoolDown <= 0.0f) force->warpCoolDown = seconds > 0.0f ? seconds : 1.0f;
      return;
    }
  }
  switch (warp->Test(c)) {
    case IFieldWarp::kEntered: {
      if (!warp->ScreenFading()) {
        force->warpCoolDown = std::max(warp->BeginWarp(c, kWarpFadeSeconds), 0.0f);
        const orgl::S_FLOAT_VECTOR4& p = c->m_groundPosition;
        force->warpPosition[0] = p.x;
        force->warpPosition[1] = p.y;
        force->warpPosition[2] = p.z;
        force->warpPosition[3] = 1.0f;
      }
      force->warpArmed = 1;
      break;
    }
    case IFieldWarp::kLeft:
      if (force->warpArmed) warp->QueueLeftEvent();
      force->warpArmed = 0;
      break;
    default:
      break;
  }
}

void SetForceObjectiveSlot(CForce* force, u32 area, i32 objective) {
  for (u32 s = 0; s < 2; ++s) {
    if (force->slotObjectives[s] != -1) continue;
    force->slotAreas[s] = area;
    force->slotObjectives[s] = objective;
    force->slotCounters[s] = 0;
    return;
  }
}

void AddForceSlotCounter(CForce* force, const CTroop* troop, u32 n) {
  const SBattleRulesServices& s = g_BattleRulesServices;
  if (!troop || !s.areaHoldsCell) return;
  for (u32 i = 0; i < 2; ++i) {
    if (force->slotAreas[i] == kForceSlotAreaNone) continue;
    if (s.areaHoldsCell(force->slotAreas[i], troop->routeCell[0], troop->routeCell[1])) force->slotCounters[i] += n;
  }
}

void FillForceUnitRecordFrom(SForceUnitRecord* record, const CCharaGrowth& growth, const CEquipItem& weapon,
                             const u32* statBlock) {
  static_assert(sizeof(record->growth) == sizeof(CCharaGrowth) && sizeof(record->weapon) == sizeof(CEquipItem));
  *record = SForceUnitRecord{};
  std::memcpy(record->growth, static_cast<const void*>(&growth), sizeof record->growth);
  if (statBlock) std::memcpy(record->rosterBlock, statBlock, sizeof record->rosterBlock);
  std::memcpy(record->weapon, &weapon, sizeof record->weapon);
  record->mountKind = growth.GetSkillKind(false);
  u32 n = 0;
  for (u32 i = 0; i < kAttributeSlots; ++i) {
    if (weapon.kinds[i] >= kAttributeNone) continue;
    record->attributes[2 * n] = weapon.kinds[i];
    record->attributes[2 * n + 1] = weapon.levels[i];
    ++n;
  }
  record->attributeCount = n;
}

bool FillForceUnitRecord(SForceUnitRecord* record, u32 character) {
  if (character >= kRosterCharaCount) return false;
  const CCharaGrowth& growth = g_RosterData.m_growth[character];
  const CEquipItem* weapon = g_RosterData.GetEquipItem(GetWeaponOwnerOf(character), growth.m_equippedWeapon, false);
  FillForceUnitRecordFrom(record, growth, *weapon, nullptr);
  return true;
}

SSpawnGroup* GetForceSpawnGroup(const CForce* force) {
  if (!g_pSpawnGroups || force->riddenGroup < 0 || force->riddenGroup >= static_cast<i32>(kSpawnGroupCount))
    return nullptr;
  return &g_pSpawnGroups[force->riddenGroup];
}
