#pragma once
// The character models' shared flag word: 1 while the battle's models are
// the game's own, 0 while an event scene runs over them (the scene clears
// it when it is prepared and sets it again when it stops).
#include "platform/types.h"

extern u32 g_CharacterModelFlag;
