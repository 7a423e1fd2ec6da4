#pragma once
// The battle managers in their slots for a test, as the boot puts them
// there in the program (game/session/adapters/boot.cpp).
#include <cassert>

#include "game/battle/rules/battle_load.h"
#include "game/battle/rules/battle_managers.h"
#include "game/battle/state/force_record.h"

namespace test {

struct SInstalledManagers {
  orgl::IMemoryAllocator* heap = nullptr;
  SBattleManagers managers;
};
inline SInstalledManagers& InstalledManagers() {
  static SInstalledManagers installed;
  return installed;
}

// Made into the empty slots and the battle state reset; a second call keeps
// them and resets the state again. False (slots empty) when the make fails.
[[nodiscard]] inline bool InstallBattleManagers(orgl::IMemoryAllocator* heap) {
  SInstalledManagers& in = InstalledManagers();
  if (!in.managers.main) {
    assert(!g_pForceTable && !g_pOfficerTable && !g_pTroopTable && !g_pSpawnGroups && !g_pBattleMain &&
           "the manager slots hold another's");
    in.managers = MakeBattleManagers(heap);
    if (!in.managers.main) return false;
    in.heap = heap;
    g_pForceTable = in.managers.forces;
    g_pOfficerTable = in.managers.officers;
    g_pTroopTable = in.managers.troops;
    g_pSpawnGroups = in.managers.spawnGroups;
    g_pBattleMain = in.managers.main;
  }
  ResetBattleStateAtBoot();
  return true;
}

// The installed managers unloaded, out of their slots and freed; nothing
// without them.
inline void RemoveBattleManagers() {
  SInstalledManagers& in = InstalledManagers();
  if (!in.managers.main) return;
  FlushAndUnloadBattle(in.managers.main);
  g_pBattleMain = nullptr;
  g_pSpawnGroups = nullptr;
  g_pTroopTable = nullptr;
  g_pOfficerTable = nullptr;
  g_pForceTable = nullptr;
  FreeBattleManagers(in.heap, in.managers);
  in.heap = nullptr;
}

}  // namespace test
