#pragma once
// The event actions' calls on the running battle's stage, world and
// officers' characters: gates, stage objects of a cell, stage entries, the
// world's raise-only value, an officer's effect, guard and troop wipe-out.
#include "game/battle/rules/rules_services.h"

namespace adapters {

// The rules' event-stage role over those.
IBattleRulesEventStage* BattleRulesEventStage();

}  // namespace adapters
