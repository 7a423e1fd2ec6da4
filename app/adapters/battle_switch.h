#pragma once
// The host of flow states 19-21 (g_FlowServices.battleSwitch) over the
// battle rules and world: the resource manager's load queue, the force
// table's switch target and leaders, the battle clock, the story battle's
// proxy officer (the player's officer of the officer change) and the field
// events' escort. Not built yet, so answered as "none": a new character
// for player 1 (modes 1 and 2 of the leader switch: the battle world's
// player slot would have to follow the respawned leader) and the despawn
// of the inactive members' troops.
#include "app/states/battle_switch_host.h"

namespace adapters {

IBattleSwitchHost* BattleSwitchHost();

}  // namespace adapters
