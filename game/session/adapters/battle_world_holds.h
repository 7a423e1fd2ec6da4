#pragma once
// What holds the battle world's pads and hides its characters
// (g_BattleWorldServices.holds) over the running game: the field event
// manager, the field menu, the story sequence, the HUD's timer panels, the
// events and the local player's force.
#include "game/battle/battle_services.h"

namespace adapters {

IBattleWorldHolds* BattleWorldHolds();

}  // namespace adapters
