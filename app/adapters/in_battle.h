#pragma once
// The in-battle state's host (g_FlowServices.inBattle) as the composition
// root fills it: the battle rules, AI root, battle world, model update
// system, HUD and battle map, effect manager, stage sound layout, music and
// achievements of the running battle. While a battle runs (Enter to Leave)
// it also installs the battle's objects into the effect services (`stage`,
// `players`, `battle`) and the UI's `battle`, and clears them again.
#include "app/states/in_battle_host.h"

namespace adapters {

IInBattleHost* InBattleHost();

}  // namespace adapters
