#pragma once
// Record numbers of the running battle's tables, as the online messages
// carry them: -1 for none or a record of no table.
#include "game/ai/ai_command.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/officer_table.h"
#include "game/battle/rules/troop_table.h"

namespace adapters {

inline i32 CommandIndex(const CAiCommand* command) {
  const u32 i = command && g_pAiCommandTable ? g_pAiCommandTable->IndexOf(command) : kAiCommandCount;
  return i < kAiCommandCount ? static_cast<i32>(i) : -1;
}
inline i32 TroopIndex(const CTroop* troop) {
  const u32 i = troop && g_pTroopTable ? g_pTroopTable->IndexOf(troop) : kTroopCount;
  return i < kTroopCount ? static_cast<i32>(i) : -1;
}
inline i32 OfficerIndex(const COfficer* officer) {
  const u32 i = officer && g_pOfficerTable ? g_pOfficerTable->IndexOf(officer) : kOfficerCount;
  return i < kOfficerCount ? static_cast<i32>(i) : -1;
}

}  // namespace adapters
