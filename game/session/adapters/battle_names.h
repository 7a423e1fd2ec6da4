#pragma once
// The battle texts' name sources (the rules' names role): the game data's
// text lists, the current scenario's record and the battle's stage map.
#include "game/battle/rules/rules_services.h"

namespace adapters {

IBattleRulesNames* BattleRulesNames();

}  // namespace adapters
