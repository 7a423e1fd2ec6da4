/*
 * Rates a mode 3 run by the player side's tally against its target and passes score and medals on
 * to be recorded.
 */
#include "game/battle/rules/mode_record.h"

#include "game/battle/rules/battle_event_system.h"
#include "game/battle/state/battle_state.h"
#include "game/data/game_data_table.h"
#include "game/data/mode_records.h"
#include "game/data/progress_data.h"

u32 GetModeTarget() {
  u32 word = 0;
  const CBattleEventSystem* system = GetBattleEventSystem();
  if (system && system->GetFirstEventWord(kModeEventTargetWord, &word)) return word;
  return g_BattleParamTable.GetWord(kModeTargetWord);
}

void RateModeRun(u32 score, u32 target, u8 (&medals)[kModeMedals]) {
  // Multiplying avoids rounded thirds, and 64 bits avoid overflow: 1000 of 3000 gives 3000 >= 3000
  // for the first medal but not >= 6000 for the second.
  for (u32 k = 0; k < kModeMedals; ++k)
    medals[k] = target > 0 && u64{score} * kModeMedals >= u64{target} * (k + 1) ? 1 : 0;
}

bool RecordModeRun(i32 row) {
  const SBattleGlobals& g = g_BattleGlobals;
  if (g.gameMode != 3 || row < 0 || static_cast<u32>(row) >= kGoalRowCount) return false;
  if ((g.result >= 2 && g.result <= 4) || (g.flags & eBF_GAVE_UP_EXPLORATION)) return false;
  const u32 score = g.sideTally[0];
  u8 medals[kModeMedals];
  RateModeRun(score, GetModeTarget(), medals);
  RecordModeResult(static_cast<u32>(row), score, medals);
  return true;
}
