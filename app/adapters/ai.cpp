// The AI's calls (g_AiServices).
#include "app/adapters/ai.h"

#include "game/ai/ai_troop.h"
#include "game/battle/character.h"

namespace adapters {

// The AI's calls that have a provider in the build; the others stay empty
// until their owners exist (game/ai/README.md lists them).
SAiServices AiServices() {
  SAiServices a{};
  a.removeCharacter = [](CCharacter* character, u32) { character->RequestRelease(0); };
  a.thinkTroop = [](CTroop* troop) { ThinkTroopOrder(STroopContext::Of(troop)); };
  return a;
}

}  // namespace adapters
