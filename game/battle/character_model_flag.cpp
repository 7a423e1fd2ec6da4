/*
 * Defines the one flag word the models share, starting at 1.
 */
#include "game/battle/character_model_flag.h"

u32 g_CharacterModelFlag = 1;
