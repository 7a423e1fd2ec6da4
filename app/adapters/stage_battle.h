#pragma once
// The stage object kinds' calls on the running battle (IStageBattleServices):
// shots in the world character's name, the players' positions, the online
// flag and current player, world sites, the HUD's trigger counts, the event
// scene's number, the terrain and the route grid.
#include "game/stage/stage_kind_services.h"

namespace adapters {

// The one adapter; every answer is "none" outside a battle.
IStageBattleServices* StageBattle();

}  // namespace adapters
