#pragma once
// What the battle event conditions read outside the rules
// (`g_BattleRulesServices.eventWorld`), answered from the running battle.
#include "game/battle/rules/event_world.h"

namespace adapters {

// The one instance the composition root installs.
IEventWorld* EventWorld();

}  // namespace adapters
