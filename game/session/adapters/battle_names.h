#pragma once
// The battle texts' name sources (g_BattleRulesServices): the game data's
// text lists, the current scenario's record and the battle's stage map.
#include "game/battle/rules/rules_services.h"

namespace adapters {

void FillBattleTextNames(SBattleRulesServices& r);

}  // namespace adapters
