/*
 * Reads and writes the costume state kept in the global notice and roster records and maps a
 * costume to its model-info entry, checking the chara id before it indexes anything.
 */
#include "game/data/costume.h"

#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "game/data/war_records.h"

namespace {
constexpr u16 kCostumeBits = (1u << kCostumeCount) - 1;
}

u16 GetCostumeWord(u32 chara) {
  return chara < kRosterCharaCount ? static_cast<u16>(g_CharaNoticeRecord.masks[chara] & kCostumeBits) : 0;
}

bool CharaHasCostume(u32 chara) { return GetCostumeWord(chara) != 0; }

i32 GetCurrentCostume(u32 chara) {
  if (chara >= kRosterCharaCount) return kDefaultCostume;
  return static_cast<i8>(g_RosterData.m_growth[chara].m_byte59);
}

void SetCurrentCostume(u32 chara, i32 costume) {
  if (chara >= kRosterCharaCount || costume < kDefaultCostume || costume > 127) return;
  // -1 is stored as 255; the signed cast in GetCurrentCostume turns it back into -1.
  g_RosterData.m_growth[chara].m_byte59 = static_cast<u8>(static_cast<i8>(costume));
}

i32 GetCostumeModelInfoIndex(u32 chara, u32 costume) {
  if (chara >= kRosterCharaCount || costume >= kCostumeModelCount) return -1;
  const i32 index = g_ModelInfoTable.FindIndex(kCostumeModelIdBase + MakeIndex10(chara, costume));
  // An index at or past kModelEntryCount also becomes -1, so callers get a usable entry index or
  // -1.
  return index >= 0 && static_cast<u32>(index) < kModelEntryCount ? index : -1;
}
