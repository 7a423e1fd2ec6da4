#pragma once
// The host of flow states 19-21 (g_FlowServices.battleSwitch) over the
// battle rules and world: the resource manager's load queue, the force
// table's switch target and leaders, the battle clock. Not built yet, so
// answered as "none": a new character for player 1 (modes 1 and 2 of the
// leader switch: the player record and the force leader's person), the
// player's officer of the officer change and the despawn of the inactive
// members' troops.
#include "app/states/battle_switch_host.h"

namespace adapters {

IBattleSwitchHost* BattleSwitchHost();

}  // namespace adapters
