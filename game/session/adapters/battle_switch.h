#pragma once
// The host of flow states 19-21 (g_FlowServices.battleSwitch) over the
// battle rules and world: the resource manager's load queue, the force
// table's switch target and leaders, the battle clock, the story battle's
// proxy officer (the player's officer of the officer change) and the field
// events' escort. A new character for player 1 (modes 1 and 2) folds the
// force leader back and spawns it again as that character, which makes it
// player 1's in the world; the swap (mode 0) despawns the partners that
// are neither its target nor a player's.
#include "game/session/states/battle_switch_host.h"

namespace adapters {

IBattleSwitchHost* BattleSwitchHost();

}  // namespace adapters
