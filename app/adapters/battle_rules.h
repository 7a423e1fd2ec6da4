#pragma once
// The battle rules' calls (game/battle/rules) as the composition root fills them.
#include "game/battle/rules/rules_services.h"

namespace adapters {

SBattleRulesServices BattleRulesServices();

}  // namespace adapters
