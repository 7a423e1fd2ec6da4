/*
 * Reads and edits the global progress, roster and game-flag data behind a campaign's grants.
 * Requested bonuses are a byte of the progress data, while shown ones are eight consecutive game
 * flags, packed into a byte and unpacked again here.
 */
#include "game/data/campaign_grants.h"

#include <algorithm>

#include "game/data/game_data_table.h"
#include "game/data/game_flags.h"

u8 GetBonusRequestFlags() { return g_ProgressData.m_bonusFlags; }

u8 GetBonusShownFlags() {
  u8 shown = 0;
  for (u32 bit = 0; bit < 8; ++bit)
    if (IsGameFlagSet(kBonusShownFlagBase + bit)) shown |= static_cast<u8>(1u << bit);
  return shown;
}

// Zero bits leave their flags as they were, so marks add up over several calls.
void MarkBonusShown(u8 bits) {
  for (u32 bit = 0; bit < 8; ++bit)
    if (bits >> bit & 1) SetGameFlag(kBonusShownFlagBase + bit);
}

u32 GetBonusValueWord(u32 n) {
  return n >= kFirstBonusWord && n <= kLastBonusWord ? g_BattleParamTable.GetWord(n) : 0;
}

void UnlockInitialEntries(CProgressData& progress) {
  for (u32 n = 0; n < kInitialEntryCount; ++n) {
    if (progress.GetEntryState(n) == eENTRY_LOCKED) progress.m_entries[n][0] = eENTRY_OPEN;
  }
}

void ResetItemRecord(S_EQUIP_ITEM_STATE& record, u32 item) {
  record = {};
  record.index = static_cast<u8>(item);
}

void GrantItemRecord(u32 item, u32 levelCount) {
  if (item < kFirstExtraItem || item >= kEquipItemCount) return;
  S_EQUIP_ITEM_STATE& record = g_RosterData.m_equipItems[item];
  ResetItemRecord(record, item);
  // The cap comes before the cast: a count of 256 becomes 20, where the cast alone would give 0.
  const u8 level = static_cast<u8>(std::min(levelCount, kMaxEquipItemLevel));
  record.level = level;
  record.pending = level;
  record.flags = kEquipItemObtained;
}
