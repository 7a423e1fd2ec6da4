#pragma once
// The menu screens' calls (game/menu) as the composition root fills them.
#include "game/menu/menu_battle_results.h"
#include "game/menu/menu_services.h"

struct SBattleGlobals;

namespace adapters {

SMenuServices MenuServices();

// The result screen's mission tables are the battle's objective slots: a
// slot's objective id is its mission number (ids of 15 or more are no
// mission), its state the outcome state, its title and text the mission's,
// its 7-word record the characters {kind, ids}. The stage's mission count
// walks every number a slot holds. No record gives the kind flag or the
// listing class: every mission is ordinary and listed.
void FillMissionTables(const SBattleGlobals& battle, SMenuMissionTables& out);
// How many slots hold a mission (0: no mission page).
[[nodiscard]] u32 CountMissions(const SBattleGlobals& battle);

}  // namespace adapters
