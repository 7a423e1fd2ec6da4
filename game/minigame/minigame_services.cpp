/*
 * Defines the one shared service table; its roles start out null.
 */
#include "game/minigame/minigame_services.h"

SMiniGameServices g_MiniGameServices{};
