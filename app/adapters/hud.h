#pragma once
// The battle HUD's calls (game/hud) as the composition root fills them.
#include "game/hud/hud_services.h"

namespace adapters {

SHudServices HudServices();

}  // namespace adapters
