#pragma once
// The battle characters' hooks (game/battle) as the composition root fills
// them: the behaviour frame reaches the player cameras and the pads.
#include "game/battle/character_behaviour.h"

namespace adapters {

SCharaFrameHooks CharaFrameHooks();

}  // namespace adapters
