/*
 * Holds the global battle pointer, null until it is assigned elsewhere.
 */
#include "game/online/net_battle.h"

INetBattle* g_pNetBattle = nullptr;
