#pragma once
// The battle rules' roles of the frame and clock, the stage map, the
// chapter's rows, the characters, the spawned troops and the force leaders
// (rules_frame_roles.h) as the session provides them.
#include "game/battle/rules/rules_services.h"

namespace adapters {

// The frame's pads, flow and holds; the event system and its HUD state; the
// progress data's chapter and field rows; the stage map and route grid.
void FillBattleRulesFrameRoles(SBattleRulesServices& r);
// The battle's characters and world; the AI's spawned troops and the force
// leaders' commands.
void FillBattleRulesUnitRoles(SBattleRulesServices& r);

}  // namespace adapters
