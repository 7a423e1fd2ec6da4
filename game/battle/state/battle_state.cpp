/*
 * Holds the battle-wide globals and the capped counters that add to them; the three pointers start
 * null, which means no battle.
 */
#include "game/battle/state/battle_state.h"

#include "game/battle/state/force_record.h"

#include <limits>

SBattleGlobals g_BattleGlobals;
SBattleTallies g_BattleTallies;
CBattleWorld* g_pBattleWorld = nullptr;
CBattleMain* g_pBattleMain = nullptr;
CForceTable* g_pForceTable = nullptr;

namespace {

// Tests against the headroom because adding first could wrap: at 4,294,967,290 the headroom is 5,
// so adding 10 stores the maximum.
void AddSaturating(u32* tally, u32 amount) {
  *tally = amount > std::numeric_limits<u32>::max() - *tally ? std::numeric_limits<u32>::max() : *tally + amount;
}

}  // namespace

void AddBattleTally(u32 amount) { AddSaturating(&g_BattleGlobals.damageTallyA, amount); }
void AddPlayerTally(u32 amount) { AddSaturating(&g_BattleGlobals.damageTallyB, amount); }
void AddRageHit() {
  if (g_BattleTallies.rageHits < SBattleTallies::kRageHitCap) ++g_BattleTallies.rageHits;
}

// Views, action cameras and custom-part members are not tested, so true says nothing about them.
bool CBattleMain::IsEmpty() const {
  return !m_stageMap && !m_aiRoot && !m_stage && !m_stageViews[0] && !m_stageViews[1] && !m_mapTextures[0] &&
         !m_mapTextures[1] && !m_fieldMenu && !m_battleHud && !m_fieldHud && !m_subHud && !m_hudLayoutObject &&
         !m_hudSupportObject && !m_talk && !m_workBlock && !m_allocatorBlock && !m_collisionWorldFlag;
}
