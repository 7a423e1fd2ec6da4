// The AI's calls (g_AiServices).
#include "app/adapters/ai.h"

#include "app/adapters/battle_hud.h"
#include "game/ai/ai_command.h"
#include "game/ai/ai_troop.h"
#include "game/battle/character.h"
#include "game/data/item_data.h"

namespace adapters {

// The AI's calls that have a provider in the build; the others stay empty
// until their owners exist (game/ai/README.md lists them).
SAiServices AiServices() {
  SAiServices a{};
  a.removeCharacter = [](CCharacter* character, u32) { character->RequestRelease(0); };
  a.thinkTroop = [](CTroop* troop) { ThinkTroopOrder(STroopContext::Of(troop)); };
  // The battle items' effect records: value, duration and kind of the item
  // data's category-1 records.
  a.itemEffect = [](u32 id, SAiItemEffect* out) {
    const S_ITEM_DESCRIPTION* record = id < kItemDescriptionCount ? g_ItemTable.GetDescription(id) : nullptr;
    if (!record) return false;
    *out = SAiItemEffect{record->secondValue, record->firstValue, record->formatKind};
    return true;
  };
  FillBattleHudAi(a);
  return a;
}

SAiCommandAccess AiCommandAccess() {
  SAiCommandAccess a;
  a.character = [](const CAiCommand* command) { return command->character; };
  a.playerBits = [](const CAiCommand* command) { return static_cast<u32>(command->flags & kAiPlayerFlags); };
  a.setSyncValue = [](CAiCommand* command, u16 value) { command->syncValue = value; };
  return a;
}

}  // namespace adapters
