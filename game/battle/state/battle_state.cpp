#include "game/battle/state/battle_state.h"

#include <limits>

SBattleGlobals g_BattleGlobals;
SBattleTallies g_BattleTallies;
CBattleWorld* g_pBattleWorld = nullptr;
CBattleMain* g_pBattleMain = nullptr;

namespace {

void AddSaturating(u32* tally, u32 amount) {
  *tally = amount > std::numeric_limits<u32>::max() - *tally ? std::numeric_limits<u32>::max() : *tally + amount;
}

}  // namespace

void AddBattleTally(u32 amount) { AddSaturating(&g_BattleTallies.first, amount); }
void AddPlayerTally(u32 amount) { AddSaturating(&g_BattleTallies.player, amount); }
