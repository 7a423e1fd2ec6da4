/*
 * Copies three global sections into one static buffer when a battle begins, then either writes
 * them back whole or uses them as the baseline for a finished battle's gains.
 * TakeBattleStartCopies has to come first, because the material check, the goal rewards and the
 * war result bytes are worked out against the copies. CommitPickups must run before
 * CommitBattleRewards, which pays the saleTotal it leaves in g_BattleGlobals. The commits that
 * deal with characters walk the same player force slots through one helper, and nothing here
 * remembers that a commit has run.
 */
#include "game/battle/rules/battle_start_copies.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "game/battle/rules/battle_managers.h"
#include "game/battle/rules/force_table.h"
#include "game/battle/rules/rules_services.h"
#include "game/battle/rules/stage_result.h"
#include "game/data/campaign_data.h"
#include "game/data/chara_rules.h"
#include "game/data/game_flags.h"
#include "game/data/item_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"
#include "game/data/war_records.h"

// The sections are held as plain bytes so that memcpy moves them whole. The alignment is there
// because RosterCopy and ProgressCopy read the bytes in place as their section types.
struct SBattleStartCopies {
  alignas(8) u8 roster[sizeof(CRosterData)];
  alignas(8) u8 progress[sizeof(CProgressData)];
  alignas(8) u8 war[sizeof(CWarRecordData)];
};

namespace {

SBattleStartCopies g_startCopies = {};

// War 5's record, for example, begins at byte 108 + 18 * 5 = 198.
constexpr u32 kWarResultOffset = 108;  // of war w's record: 108 + 18 w
constexpr u32 kWarRecordSize = 18;
constexpr u32 kSkillLevelCap = 20;

void CopyIn(u8* copy, const void* live, u64 size) { std::memcpy(copy, live, size); }
void CopyOut(void* live, const u8* copy, u64 size) { std::memcpy(live, copy, size); }

const CRosterData& RosterCopy() { return *reinterpret_cast<const CRosterData*>(g_startCopies.roster); }
const CProgressData& ProgressCopy() { return *reinterpret_cast<const CProgressData*>(g_startCopies.progress); }

constexpr u32 kGoalRowRewardSkill = 16;  // byte of the exploration slot's goal row
constexpr u32 kStatKoBest = 164;         // u32 words 41-44 of the growth record
constexpr u32 kStatKos = 168;
constexpr u32 kStatKoTotal = 172;
constexpr u32 kStatTotalBest = 176;
constexpr u32 kStatBattles = 440;  // u16 words 220 and 221
constexpr u32 kStatWord221 = 442;
constexpr u32 kKoSumCap = 99999;
constexpr u32 kKoBestCap = 9999999;
constexpr u32 kBattlesCap = 9999;
constexpr u32 kChapterKoCap = 99999999;
constexpr u32 kFlagHardClear = 6595;  // + weapon slot
constexpr u32 kFlagWeaponMade = 7321;

// A result of -1 means no row, which is also the answer when no chapter service is set.
i32 ExplorationGoalRow() {
  const SBattleRulesServices& s = g_BattleRulesServices;
  return s.chapter ? s.chapter->CurrentFieldGoalRow() : -1;
}

// The exploration slot's reward skill, obtained at its starting level.
void GrantExplorationSkill() {
  u32 skill = 0, level = 0;
  if (!GetExplorationRewardSkill(&skill, &level)) return;
  S_EQUIP_ITEM_STATE& state = g_RosterData.m_equipItems[skill];
  // An obtained skill keeps its level, even one below the starting level, so a second call changes
  // nothing.
  if (state.flags & kEquipItemObtained) return;
  state.level = static_cast<u8>(level);
  state.flags |= kEquipItemObtained | kEquipItemFlag2;
}

// The offset counts bytes from the start of the record; memcpy reads the value without alignment
// or aliasing trouble.
template <class T>
T Field(const CCharaGrowth& growth, u32 offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const u8*>(&growth) + offset, sizeof(T));
  return value;
}
template <class T>
void SetField(CCharaGrowth& growth, u32 offset, u64 value) {
  // The cast drops the high bits, so callers cap the value to the field's range first.
  const T v = static_cast<T>(value);
  std::memcpy(reinterpret_cast<u8*>(&growth) + offset, &v, sizeof(T));
}

// The player force slots holding a playable character: slot, force, character.
template <class Fn>
void ForEachPlayerForce(Fn fn) {
  const SBattleGlobals& g = g_BattleGlobals;
  if (!g_pForceTable) return;
  const u32 count = std::min(g.playerForceCount, kBattlePlayerSlots);
  // A slot whose character id is too high is passed over but still counted, so `slot` stays the
  // right index for the forces and for forceUnitRecords.
  for (u32 slot = 0; slot < count; ++slot) {
    const u32 chara = g.playerCharacterIds[slot];
    if (chara <= kBattleCustomChara) fn(slot, g_pForceTable->forces[slot], chara);
  }
}

// These are the same two modes in which TakeBattleStartCopies clears the war's result bytes, so
// clearing and putting back stay paired.
bool IsChosenBattle() { return g_BattleGlobals.gameMode == 1 || g_BattleGlobals.gameMode == 2; }

}  // namespace

bool GetExplorationRewardSkill(u32* skill, u32* level) {
  assert(skill && level);
  const i32 row = ExplorationGoalRow();
  const S_GOAL_ROW* goalRow = row >= 0 ? g_GoalTable.GetRow(static_cast<u32>(row)) : nullptr;
  if (!goalRow) return false;
  const u32 id = reinterpret_cast<const u8*>(goalRow)[kGoalRowRewardSkill];
  // An id past the end of the table counts as no skill. The outputs are written only on success; a
  // starting level of 25 would come out as 20.
  const S_EQUIP_ITEM_RECORD* record = id < kEquipItemCount ? g_ItemTable.GetEquipItem(id) : nullptr;
  if (!record) return false;
  *skill = id;
  *level = std::min<u32>(record->startLevel, kSkillLevelCap);
  return true;
}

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
  // Reached only by a value outside the enum.
  return nullptr;
}

// Each pointer must lead to at least as many bytes as its section's size, since no length is
// passed or checked.
void SetBattleStartCopies(const u8* roster, const u8* war, const u8* progress) {
  std::memcpy(g_startCopies.roster, roster, sizeof(g_startCopies.roster));
  std::memcpy(g_startCopies.war, war, sizeof(g_startCopies.war));
  std::memcpy(g_startCopies.progress, progress, sizeof(g_startCopies.progress));
}

void TakeBattleStartCopies() {
  // Done before the roster is copied, so a restored roster also has pending equal to level.
  // CommitPickups takes a pending level above the committed one as a raise.
  for (S_EQUIP_ITEM_STATE& skill : g_RosterData.m_equipItems) skill.pending = skill.level;
  CopyIn(g_startCopies.roster, &g_RosterData, sizeof(g_startCopies.roster));
  CopyIn(g_startCopies.progress, &g_ProgressData, sizeof(g_startCopies.progress));
  const u32 mode = g_BattleGlobals.gameMode;
  if (mode == 1 || mode == 2) {
    const i32 war = g_WarTable.FindByScenario(g_BattleGlobals.scenarioId);
    // A scenario without a war in range falls through to the plain copy at the end, and nothing is
    // cleared.
    if (war >= 0 && static_cast<u32>(war) < CWarRecordData::kWarCount) {
      u8* section = reinterpret_cast<u8*>(&g_WarRecordData);
      const u64 at = kWarResultOffset + u64{kWarRecordSize} * static_cast<u32>(war);
      // The copy keeps the bytes; the battle starts without them.
      CopyIn(g_startCopies.war, &g_WarRecordData, sizeof(g_startCopies.war));
      static_assert(kWarResultOffset + kWarRecordSize * CWarRecordData::kWarCount <= sizeof(CWarRecordData));
      // Must follow the copy: CommitWarTotals and a restore both get these four bytes back from
      // it.
      std::memset(section + at, 0, 4);
      return;
    }
  }
  CopyIn(g_startCopies.war, &g_WarRecordData, sizeof(g_startCopies.war));
}

void RestoreBattleStartCopies() {
  // The copies stay as they are, so the same start can be restored again. Changes made to the live
  // sections since then are lost unless they were written into the copy too.
  CopyOut(&g_RosterData, g_startCopies.roster, sizeof(g_startCopies.roster));
  CopyOut(&g_WarRecordData, g_startCopies.war, sizeof(g_startCopies.war));
  CopyOut(&g_ProgressData, g_startCopies.progress, sizeof(g_startCopies.progress));
}

void WriteBattleStartRosterByte(u64 offset, u8 value) {
  if (offset < sizeof(g_startCopies.roster)) g_startCopies.roster[offset] = value;
}

u8 GetBattleStartWarByte(u64 offset) {
  return offset < sizeof(g_startCopies.war) ? g_startCopies.war[offset] : 0;
}

u8 GetBattleStartGoalLevel(u32 row, u32 goal) { return ProgressCopy().GetGoalLevel(row, goal); }

bool HasNewAcquisitions() {
  const CRosterData& before = RosterCopy();
  // Each counter is compared by itself, so spending one material doesn't hide a gain in another.
  for (u32 i = 0; i < kMaterialCount; ++i)
    if (g_RosterData.m_materialStock[i] > before.m_materialStock[i]) return true;
  return false;
}

bool HasPickups(const CForceTable* table) { return table && (table->rewardCount > 0 || table->fieldSkillFlag > 0); }

// Works in two passes: the first commits the raised levels and notes which skills rose, the second
// matches the pick-up list against those notes.
void CommitPickups(const CForceTable* table, u32 results[kForceSkillRewards]) {
  bool raised[kEquipItemCount] = {};
  bool wasOwned[kEquipItemCount] = {};
  for (u32 i = 0; i < kEquipItemCount; ++i) {
    S_EQUIP_ITEM_STATE& skill = g_RosterData.m_equipItems[i];
    // Noted before the flags change, because the second pass must still tell old skills from new
    // ones.
    wasOwned[i] = (skill.flags & kEquipItemObtained) != 0;
    if (skill.pending <= skill.level) continue;
    skill.level = static_cast<u8>(std::min<u32>(skill.pending, kSkillLevelCap));
    skill.flags |= kEquipItemLevelChanged;
    if (!wasOwned[i]) skill.flags |= kEquipItemObtained | kEquipItemFlag2;
    raised[i] = true;
  }
  // Runs after the loop, so a reward skill that has just been raised already counts as obtained
  // and keeps its raised level.
  if (g_BattleGlobals.gameMode == 3 && table && table->fieldSkillFlag > 0) GrantExplorationSkill();
  // Every entry starts as sold, including those past rewardCount. Without a table the function
  // stops here and saleTotal keeps its former value.
  std::fill(results, results + kForceSkillRewards, kPickupResultSold);
  if (!table) return;
  const u32 count = std::min<u32>(table->rewardCount, kForceSkillRewards);
  bool taken[kEquipItemCount] = {};
  u64 sale = 0;
  for (u32 e = 0; e < count; ++e) {
    const i32 id = table->skillIds[e];
    // Only the first entry that reaches the committed level is kept. With skill 4 committed at 20,
    // the first entry at level 20 is kept and a second one is sold; an entry at level 1 for a
    // skill now at 5 is sold too.
    if (id >= 0 && static_cast<u32>(id) < kEquipItemCount && raised[id] && !taken[id] &&
        static_cast<i64>(table->skillLevels[e]) >= static_cast<i8>(g_RosterData.m_equipItems[id].level)) {
      taken[id] = true;
      results[e] = wasOwned[id] ? kPickupResultKeptOld : kPickupResultKeptNew;
      continue;
    }
    // An entry with a negative id or no item record is still marked sold but adds nothing to the
    // sum.
    const S_ITEM_RECORD* item = id >= 0 ? g_ItemTable.GetItem(static_cast<u32>(id)) : nullptr;
    if (item) sale += item->sellPrice;
  }
  g_BattleGlobals.saleTotal = static_cast<u32>(std::min<u64>(sale, kSaleTotalCap));
}

// The totals aren't cleared after paying, so each call pays them again; call it once per battle.
void CommitBattleRewards() {
  const SBattleGlobals& g = g_BattleGlobals;
  g_RosterData.AddPoints(g.bonusTotal);
  g_RosterData.AddMoney(g.rewardTotal);
  g_RosterData.AddMoney(g.saleTotal);
  const i32 row = ExplorationGoalRow();
  if (g.gameMode != 3 || row < 0) return;
  const u32 r = static_cast<u32>(row);
  for (u32 goal = 0; goal < kGoalsPerRow; ++goal) {
    if (!g_ProgressData.IsGoalOpen(r, goal)) continue;
    // With level 1 in the copy and level 3 now, levels 2 and 3 pay. A level that didn't rise
    // leaves the loop empty.
    const u32 now = g_ProgressData.GetGoalLevel(r, goal);
    // Every level risen during the battle pays its reward.
    for (u32 level = ProgressCopy().GetGoalLevel(r, goal) + 1u; level <= now; ++level) {
      const u8* reward = GetGoalLevelRecord(r, goal, level);
      if (!reward) continue;
      // A reward record begins with three u16 values: kind, id and amount. Only kind 0 uses the
      // id.
      u16 kind, id, amount;
      std::memcpy(&kind, reward, 2);
      std::memcpy(&id, reward + 2, 2);
      std::memcpy(&amount, reward + 4, 2);
      if (amount == 0) continue;
      switch (kind) {
        case 0:
          g_RosterData.AddMaterial(id, amount);
          break;
        case 1:
          g_RosterData.AddMoney(amount);
          break;
        case 2:
          g_RosterData.AddTotal(amount);
          break;
        case 3:
          g_RosterData.AddPoints(amount);
          break;
        default:
          break;
      }
    }
  }
}

void RecordHardClears() {
  const SBattleGlobals& g = g_BattleGlobals;
  if (!IsChosenBattle() || g.difficulty < 2 || GetStageResultState().grade != 0 || g.playerForceCount == 0) return;
  const SBattleRulesServices& s = g_BattleRulesServices;
  ForEachPlayerForce([&](u32, CForce&, u32 chara) {
    const u32 slot = GetWeaponSlotIndex(GetWeaponOwnerOf(chara), 1);
    // Either flag already set ends the work for this character, so a weapon that is already made
    // isn't marked as earned again.
    if (IsGameFlagSet(kFlagHardClear + slot) || IsGameFlagSet(kFlagWeaponMade + slot)) return;
    // Without the persons service there is no own scenario, and the check below then marks
    // nothing.
    const u32 own = s.persons ? s.persons->CharaOwnScenario(chara) : kBattleScenarioNone;
    if (own != kBattleScenarioNone && own == g.scenarioId) SetGameFlag(kFlagHardClear + slot);
  });
}

void CommitCharacterStats() {
  const SBattleRulesServices& s = g_BattleRulesServices;
  ForEachPlayerForce([&](u32 slot, CForce& force, u32 chara) {
    // The player-made character has no growth record in the roster.
    if (chara >= kRosterCharaCount) return;
    CCharaGrowth& growth = g_RosterData.m_growth[chara];
    static_assert(sizeof(growth) == sizeof(g_BattleGlobals.forceUnitRecords[0].growth));
    // The battle's growth replaces the roster's whole record, so this must come before the
    // counters below, which build on the values it brings.
    std::memcpy(&growth, g_BattleGlobals.forceUnitRecords[slot].growth, sizeof(growth));
    const u64 kos = GetForceKoCount(&force, false, false);
    const u64 total = force.totalSpecialKos;
    // The sum is made in 64 bits and capped before it is narrowed: 99990 + 20000000 gives 99999,
    // with no wrap.
    SetField<u32>(growth, kStatKoTotal, std::min<u64>(Field<u32>(growth, kStatKoTotal) + total, kKoSumCap));
    SetField<u32>(growth, kStatKos, std::min<u64>(Field<u32>(growth, kStatKos) + kos, kKoSumCap));
    // This word is only held to its cap, nothing is added: 12000 becomes 9999.
    SetField<u16>(growth, kStatWord221, std::min<u32>(Field<u16>(growth, kStatWord221), kBattlesCap));
    SetField<u32>(growth, kStatKoBest, std::min<u64>(std::max<u64>(Field<u32>(growth, kStatKoBest), kos), kKoBestCap));
    SetField<u32>(growth, kStatTotalBest,
                  std::min<u64>(std::max<u64>(Field<u32>(growth, kStatTotalBest), total), kKoBestCap));
    if (s.progress) s.progress->AddRosterKoTotal(static_cast<u32>(std::min<u64>(kos, kKoBestCap)));
    SetField<u16>(growth, kStatBattles, std::min<u32>(Field<u16>(growth, kStatBattles) + 1u, kBattlesCap));
    // Weapons below the character's rank (and below the top) rise to it.
    const u32 owner = GetWeaponOwnerOf(chara);
    for (u32 w = 0; w < kWeaponSlotCount; ++w) {
      // With a character rank of 3, a weapon of rank 1 rises to 3 and one of rank 4 stays.
      CEquipItem* weapon = g_RosterData.GetOwnedWeapon(owner, w);
      if (weapon && !weapon->IsEmpty() && weapon->rank < 5 && weapon->rank < growth.m_weaponRank)
        RaiseRank(*weapon, growth.m_weaponRank);
    }
    // Comes last so that it is handed the finished figures.
    SyncLinkedCharaGrowth(growth);
  });
}

void CommitWarTotals() {
  if (!IsChosenBattle()) return;
  const i32 war = g_WarTable.FindByScenario(g_BattleGlobals.scenarioId);
  if (war >= 0 && static_cast<u32>(war) < CWarRecordData::kWarCount) {
    u8* live = reinterpret_cast<u8*>(&g_WarRecordData) + kWarResultOffset + u64{kWarRecordSize} * static_cast<u32>(war);
    const u8* before = g_startCopies.war + kWarResultOffset + u64{kWarRecordSize} * static_cast<u32>(war);
    // Only non-zero saved bytes are put back, so an old 0 can't wipe out a byte earned in this
    // battle.
    for (u32 b = 0; b < 4; ++b)
      if (before[b]) live[b] = before[b];
  }
  const i32 chapter = GetStageResultState().chapter;
  // Checked after the war bytes, so a missing chapter skips only the KO total.
  if (chapter < 0 || chapter >= static_cast<i32>(CWarRecordData::kListCount)) return;
  u32& kos = g_WarRecordData.m_cursors[chapter].word0;
  // The character id is ignored, so the player-made character's KOs count here although
  // CommitCharacterStats skips it.
  ForEachPlayerForce([&](u32, CForce& force, u32) {
    kos = static_cast<u32>(std::min<u64>(u64{kos} + GetForceKoCount(&force, false, false), kChapterKoCap));
  });
}
