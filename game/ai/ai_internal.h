#pragma once
// Small reads of officers and characters shared by the AI's sources.
#include "game/battle/character.h"
#include "game/battle/state/officer_record.h"

// State bit n (0-63) of the officer; false without one.
inline bool AiOfficerBit(const COfficer* officer, u32 n) {
  return officer && n < 64 && ((officer->state >> n) & 1u) != 0;
}

// The current action's id, 65535 without one.
inline u32 AiCurrentAction(const CCharacter* character) {
  const ActionParam* record = character->m_action.CurrentRecord();
  return record ? record->actionId : 65535u;
}

// Action 160, or an action with flag bit 32, bars gauge gains.
inline bool AiActionBarsGauge(const CCharacter* character) {
  const ActionParam* record = character->m_action.CurrentRecord();
  return record && (record->actionId == 160 || (record->flags[1] & 1u) != 0);
}

constexpr u64 kAiCharaMounted = u64{1} << 59;  // state word A: riding, with the mount link
constexpr u64 kAiTroopHeldOut = 0x400;  // troop flag: kept out of the decisions, its characters held
