#pragma once
// The AI's calls (game/ai) as the composition root fills them.
#include "game/ai/ai_services.h"

namespace adapters {

SAiServices AiServices();

}  // namespace adapters
