#pragma once
// Small reads of officers and characters shared by the AI's sources.
#include <algorithm>

#include "game/battle/action_tables.h"
#include "game/battle/character.h"
#include "game/battle/state/battle_state.h"
#include "game/battle/state/force_record.h"
#include "game/battle/state/officer_record.h"

// Whether the officer has any of the state bits (EOfficerState); false
// without an officer.
inline bool AiOfficerHas(const COfficer* officer, u64 bits) { return officer && (officer->state & bits) != 0; }

// The current action's id, 65535 without one.
inline u32 AiCurrentAction(const CCharacter* character) {
  const ActionRecord* record = character->m_action.CurrentAction();
  return record ? record->id : 65535u;
}

// A special action (stats flag bit 51, action 160 or an action flagged
// special: the record's flag bit 32, flag word 3 bit 0) bars gauge gains.
inline bool AiMayGainGauge(const CCharacter* character) { return !character->IsSpecialActionActive(); }

// The force the current (local) player leads; null without a force table.
inline const CForce* AiCurrentPlayerForce() {
  if (!g_pForceTable) return nullptr;
  return g_pForceTable->Get(g_BattleGlobals.forceOfPlayer[std::min<u32>(g_BattleGlobals.localPlayer, 1)]);
}
