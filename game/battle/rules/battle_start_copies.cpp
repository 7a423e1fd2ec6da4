#include "game/battle/rules/battle_start_copies.h"

#include <algorithm>
#include <cstring>

#include "game/battle/rules/battle_managers.h"
#include "game/data/campaign_data.h"
#include "game/data/item_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/war_records.h"

struct SBattleStartCopies {
  alignas(8) u8 roster[sizeof(CRosterData)];
  alignas(8) u8 progress[sizeof(CProgressData)];
  alignas(8) u8 war[sizeof(CWarRecordData)];
};

namespace {

SBattleStartCopies g_startCopies = {};

constexpr u32 kWarResultOffset = 108;  // of war w's record: 108 + 18 w
constexpr u32 kWarRecordSize = 18;
constexpr u32 kSkillLevelCap = 20;

void CopyIn(u8* copy, const void* live, u64 size) { std::memcpy(copy, live, size); }
void CopyOut(void* live, const u8* copy, u64 size) { std::memcpy(live, copy, size); }

const CRosterData& RosterCopy() { return *reinterpret_cast<const CRosterData*>(g_startCopies.roster); }

}  // namespace

const SBattleStartCopies& GetBattleStartCopies() { return g_startCopies; }

const u8* GetBattleStartCopyBytes(EBattleStartCopy which) {
  switch (which) {
    case eBSC_ROSTER:
      return g_startCopies.roster;
    case eBSC_WAR:
      return g_startCopies.war;
    case eBSC_PROGRESS:
      return g_startCopies.progress;
  }
  return nullptr;
}

void SetBattleStartCopies(const u8* roster, const u8* war, const u8* progress) {
  std::memcpy(g_startCopies.roster, roster, sizeof(g_startCopies.roster));
  std::memcpy(g_startCopies.war, war, sizeof(g_startCopies.war));
  std::memcpy(g_startCopies.progress, progress, sizeof(g_startCopies.progress));
}

void TakeBattleStartCopies() {
  for (S_EQUIP_ITEM_STATE& skill : g_RosterData.m_equipItems) skill.pending = skill.level;
  CopyIn(g_startCopies.roster, &g_RosterData, sizeof(g_startCopies.roster));
  CopyIn(g_startCopies.progress, &g_ProgressData, sizeof(g_startCopies.progress));
  const u32 mode = g_BattleGlobals.gameMode;
  if (mode == 1 || mode == 2) {
    const i32 war = g_WarTable.FindByScenario(g_BattleGlobals.scenarioId);
    if (war >= 0 && static_cast<u32>(war) < CWarRecordData::kWarCount) {
      u8* section = reinterpret_cast<u8*>(&g_WarRecordData);
      const u64 at = kWarResultOffset + u64{kWarRecordSize} * static_cast<u32>(war);
      // The copy keeps the bytes; the battle starts without them.
      CopyIn(g_startCopies.war, &g_WarRecordData, sizeof(g_startCopies.war));
      static_assert(kWarResultOffset + kWarRecordSize * CWarRecordData::kWarCount <= sizeof(CWarRecordData));
      std::memset(section + at, 0, 4);
      return;
    }
  }
  CopyIn(g_startCopies.war, &g_WarRecordData, sizeof(g_startCopies.war));
}

void RestoreBattleStartCopies() {
  CopyOut(&g_RosterData, g_startCopies.roster, sizeof(g_startCopies.roster));
  CopyOut(&g_WarRecordData, g_startCopies.war, sizeof(g_startCopies.war));
  CopyOut(&g_ProgressData, g_startCopies.progress, sizeof(g_startCopies.progress));
}

u8 GetBattleStartWarByte(u64 offset) {
  return offset < sizeof(g_startCopies.war) ? g_startCopies.war[offset] : 0;
}

bool HasNewAcquisitions() {
  const CRosterData& before = RosterCopy();
  for (u32 i = 0; i < kMaterialCount; ++i)
    if (g_RosterData.m_materialStock[i] > before.m_materialStock[i]) return true;
  return false;
}

bool HasPickups(const CForceTable* table) { return table && (table->rewardCount > 0 || table->fieldSkillFlag > 0); }

void CommitPickups(const CForceTable* table, u32 results[kForceSkillRewards]) {
  bool raised[kEquipItemCount] = {};
  bool wasOwned[kEquipItemCount] = {};
  for (u32 i = 0; i < kEquipItemCount; ++i) {
    S_EQUIP_ITEM_STATE& skill = g_RosterData.m_equipItems[i];
    wasOwned[i] = (skill.flags & kEquipItemObtained) != 0;
    if (skill.pending <= skill.level) continue;
    skill.level = static_cast<u8>(std::min<u32>(skill.pending, kSkillLevelCap));
    skill.flags |= kEquipItemLevelChanged;
    if (!wasOwned[i]) skill.flags |= kEquipItemObtained | kEquipItemFlag2;
    raised[i] = true;
  }
  std::fill(results, results + kForceSkillRewards, kPickupResultSold);
  if (!table) return;
  const u32 count = std::min<u32>(table->rewardCount, kForceSkillRewards);
  bool taken[kEquipItemCount] = {};
  u64 sale = 0;
  for (u32 e = 0; e < count; ++e) {
    const i32 id = table->skillIds[e];
    if (id >= 0 && static_cast<u32>(id) < kEquipItemCount && raised[id] && !taken[id] &&
        static_cast<i64>(table->skillLevels[e]) >= static_cast<i8>(g_RosterData.m_equipItems[id].level)) {
      taken[id] = true;
      results[e] = wasOwned[id] ? kPickupResultKeptOld : kPickupResultKeptNew;
      continue;
    }
    const S_ITEM_RECORD* item = id >= 0 ? g_ItemTable.GetItem(static_cast<u32>(id)) : nullptr;
    if (item) sale += item->sellPrice;
  }
  g_BattleGlobals.saleTotal = static_cast<u32>(std::min<u64>(sale, kSaleTotalCap));
}

void CommitBattleRewards() {
  const SBattleGlobals& g = g_BattleGlobals;
  g_RosterData.AddPoints(g.bonusTotal);
  g_RosterData.AddMoney(g.rewardTotal);
  g_RosterData.AddMoney(g.saleTotal);
}
