#pragma once
// The AI's calls (game/ai) as the composition root fills them.
#include "game/ai/ai_services.h"
#include "game/battle/battle_services.h"

namespace adapters {

SAiServices AiServices();
// The battle characters' reads and writes of their AI commands.
SAiCommandAccess AiCommandAccess();

}  // namespace adapters
