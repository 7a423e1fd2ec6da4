#pragma once
// The battle texts and the event HUD state in their slots for a test, as
// the battle event system puts its own there in the program.
#include <cassert>

#include "game/battle/rules/battle_hud_state.h"
#include "game/battle/rules/battle_text.h"

namespace test {

// Made into the empty slot; false (slot empty) when the make fails.
[[nodiscard]] inline bool InstallBattleEventHudState(orgl::IMemoryAllocator* allocator) {
  assert(!g_pBattleEventHudState && "the event HUD slot holds another's");
  g_pBattleEventHudState = MakeBattleEventHudState(allocator);
  return g_pBattleEventHudState != nullptr;
}
// What the slot holds, out of it and freed.
inline void RemoveBattleEventHudState() {
  CBattleEventHudState* state = g_pBattleEventHudState;
  g_pBattleEventHudState = nullptr;
  FreeBattleEventHudState(state);
}

[[nodiscard]] inline bool InstallBattleTextManager(orgl::IMemoryAllocator* allocator) {
  assert(!g_pBattleTextManager && "the text slot holds another's");
  g_pBattleTextManager = CBattleTextManager::Make(allocator);
  return g_pBattleTextManager != nullptr;
}
inline void RemoveBattleTextManager() {
  CBattleTextManager* manager = g_pBattleTextManager;
  g_pBattleTextManager = nullptr;
  CBattleTextManager::Free(manager);
}

}  // namespace test
