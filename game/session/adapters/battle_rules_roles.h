#pragma once
// The battle rules' roles over the campaign's progress and save rows
// (game/data), the message actions' rows, the story sequence and its
// records, the field event manager and field points (game/event/field), the
// AI's units and force table (game/ai), the event HUD's map, fade and
// pop-up (game/hud) and the battle event system's posts.
#include "game/battle/rules/rules_services.h"

namespace adapters {

// Sets the progress, messageData, story, fieldEvents, eventUnits, eventHud
// and eventPosts roles.
void FillBattleRulesRoles(SBattleRulesServices& r);

}  // namespace adapters
