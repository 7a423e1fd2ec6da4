/*
 * Defines the battle-wide globals; the world and main pointers start null.
 */
#include "game/battle/battle_state.h"

SBattleGlobals g_BattleGlobals;
CBattleWorld* g_pBattleWorld = nullptr;
CBattleMain* g_pBattleMain = nullptr;
