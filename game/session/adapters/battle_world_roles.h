#pragma once
// The battle world's stage, loaded tables and session libraries
// (g_BattleWorldServices.stage, .tables, .session) over the running game:
// the running battle's stage, the parameter tables and the game's own
// tables, the online layer, the AI's mounts, the battle rules' effect
// inputs and the in-battle cutscene's player.
#include "game/battle/battle_services.h"

namespace adapters {

IBattleWorldStage* BattleWorldStage();
IBattleWorldTables* BattleWorldTables();
IBattleWorldSession* BattleWorldSession();

}  // namespace adapters
