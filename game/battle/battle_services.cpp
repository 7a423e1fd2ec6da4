/*
 * Defines the single shared set of battle service entries, initially all null.
 */
#include "game/battle/battle_services.h"

SBattleWorldServices g_BattleWorldServices;
