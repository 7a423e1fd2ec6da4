/*
 * Prices, gates and applies the four rank upgrades of a chara and the roster's facility level. The
 * GetNext functions give a clamped next value, which then serves both as the level gate's operand
 * and as the index of the cost. Ranks go through one helper that also updates linked charas, while
 * the facility changes the roster directly. The facility gate reads a limit stored by
 * UpdateFacilityMax, so that function must run after the chapter or kind changes.
 */
#include "game/data/chara_upgrades.h"

#include <algorithm>

#include "game/data/chara_rules.h"
#include "game/data/person_data.h"
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"

namespace {

constexpr u32 kMaxFacilityLevel = 2;
constexpr u32 kFacilityStageRecords = 7;
// Stage kinds from 8 upwards match any kind.
constexpr u8 kAnyStageKind = 8;

u32 Cost(ECharaCostScale scale, u32 next) { return g_CharaParamTable.GetCost(scale, next); }

// Applies the upgrade when it is allowed and affordable: the field, then the
// money, then the linked charas.
template <typename Apply>
bool Upgrade(CCharaGrowth& growth, bool allowed, u32 cost, Apply apply) {
  // Money equal to the cost is enough. Refusing here, before anything is written, keeps the later
  // subtraction from going below zero.
  if (!allowed || cost > g_RosterData.m_money) return false;
  apply();
  g_RosterData.SpendMoney(cost);
  // Must follow apply, or the linked charas would receive the old rank.
  SyncLinkedCharaGrowth(growth);
  return true;
}

bool IsStageLevelCapReached(const CCharaGrowth& growth) { return growth.GetLevelCap(growth.m_capStage) <= growth.m_level; }

}  // namespace

// The clamp makes a full rank its own next value: 3 gives 3, which CanUpgradeRankA recognises as
// nothing left to gain.
u32 GetNextRankA(const CCharaGrowth& growth) { return std::min<u32>(growth.m_rankA + 1u, 3); }
u32 GetNextRankB(const CCharaGrowth& growth) { return std::min<u32>(growth.m_rankB + 1u, 5); }
u32 GetNextRankC(const CCharaGrowth& growth) { return std::min<u32>(growth.m_capStage + 1u, 6); }
u32 GetNextRankD(const CCharaGrowth& growth) {
  // The clamp lies one above what the cap allows: a chara at 7 reads 8, and chara 65 at 10 reads
  // 11, and the gate refuses both.
  return std::min<u32>(growth.m_growthStep + 1u, growth.m_charaId == kCharaLinkedCap ? 11 : 8);
}
u32 GetNextFacilityLevel() { return std::min<u32>(g_RosterData.m_selectedValue + 1u, kMaxFacilityLevel); }

u32 GetRankACost(u32 next) { return Cost(eCOST_RANK_A, next); }
u32 GetRankBCost(u32 next) { return Cost(eCOST_RANK_B, next); }
u32 GetRankCCost(u32 next) { return Cost(eCOST_RANK_C, next); }
u32 GetRankDCost(u32 next) { return Cost(eCOST_RANK_D, next); }
u32 GetFacilityCost(u32 next) { return Cost(eCOST_FACILITY, next); }

bool CanUpgradeRankA(const CCharaGrowth& growth) {
  const u32 next = GetNextRankA(growth);
  // Both tests are needed: at rank 3 and level 40 the allowance is met, and only the inequality
  // says no.
  return next <= GetThreeStepAllowance(growth.m_level) && next != growth.m_rankA;
}

bool CanUpgradeRankB(const CCharaGrowth& growth) {
  return GetNextRankB(growth) <= GetFiveStepAllowance(growth.m_level) && growth.m_rankB != 5;
}

bool CanUpgradeRankC(const CCharaGrowth& growth) {
  // Rank C has no allowance by level; it opens when the current stage's cap is reached and closes
  // at the stage whose cap is the maximum level.
  return IsStageLevelCapReached(growth) && growth.GetLevelCap(growth.m_capStage) < CCharaGrowth::kMaxLevel;
}

bool CanUpgradeRankD(const CCharaGrowth& growth) {
  const u32 next = GetNextRankD(growth);
  return next <= GetRankDCap(growth.m_charaId, growth.m_level) && next != growth.m_growthStep;
}

bool CanUpgradeFacility() {
  return GetNextFacilityLevel() <= g_RosterData.m_selectedLimit && g_RosterData.m_selectedValue < kMaxFacilityLevel;
}

bool HasAnyUpgrade(const CCharaGrowth& growth) {
  if (GetCharaFlags(growth.m_charaId) & kCharaFlagNoTraining) return false;
  return CanUpgradeRankA(growth) || CanUpgradeRankD(growth) || CanUpgradeRankB(growth) || CanUpgradeRankC(growth);
}

bool UpgradeRankA(CCharaGrowth& growth) {
  const u32 next = GetNextRankA(growth);
  return Upgrade(growth, next <= GetThreeStepAllowance(growth.m_level), GetRankACost(next),
                 [&] { growth.m_rankA = static_cast<u8>(next); });
}

void UpgradeRankB(CCharaGrowth& growth) {
  const u32 next = GetNextRankB(growth);
  Upgrade(growth, next <= GetFiveStepAllowance(growth.m_level), GetRankBCost(next),
          [&] { growth.m_rankB = static_cast<u8>(next); });
}

void UpgradeRankC(CCharaGrowth& growth) {
  const u32 next = GetNextRankC(growth);
  Upgrade(growth, IsStageLevelCapReached(growth), GetRankCCost(next),
          [&] { growth.m_capStage = static_cast<u8>(std::min(next, 5u)); });
}

void UpgradeRankD(CCharaGrowth& growth) {
  const u32 next = GetNextRankD(growth);
  Upgrade(growth, next <= GetRankDCap(growth.m_charaId, growth.m_level), GetRankDCost(next),
          [&] { growth.RaiseGrowthStep(); });
}

void UpgradeFacility() {
  const u32 next = GetNextFacilityLevel();
  const u32 cost = GetFacilityCost(next);
  // Same order of checks as the rank helper, but there is no growth record to copy to linked
  // charas.
  if (next > g_RosterData.m_selectedLimit || cost > g_RosterData.m_money) return;
  g_RosterData.m_selectedValue = static_cast<u8>(next);
  g_RosterData.SpendMoney(cost);
}

// Compares levels only: neither the money nor the ranks already held affect the answer.
bool GainsUpgradeByLevel(const CCharaGrowth& before, const CCharaGrowth& after) {
  const u32 chara = after.m_charaId;
  if ((GetCharaFlags(chara) & kCharaFlagNoTraining) || before.m_level == after.m_level) return false;
  if (GetThreeStepAllowance(after.m_level) > GetThreeStepAllowance(before.m_level)) return true;
  if (GetRankDCap(chara, after.m_level) > GetRankDCap(chara, before.m_level)) return true;
  if (GetFiveStepAllowance(after.m_level) > GetFiveStepAllowance(before.m_level)) return true;
  // Needs the level to land exactly on the cap of the later record's stage. The maximum level is
  // left out because no further stage follows it.
  return after.m_level == after.GetLevelCap(after.m_capStage) && after.m_level != CCharaGrowth::kMaxLevel;
}

void UpdateFacilityMax(u32 kind) {
  u32 reachable = 0;
  // The walk ends at the first record that fails, even if later ones would pass. With chapters 10,
  // 20 and 90 at records 1 to 3, record 2 being of kind 3, chapter 30 gives 1 for kind 2 and 2 for
  // kind 3.
  for (u32 n = 0; n < kFacilityStageRecords; ++n) {
    const S_CHARA_STAGE_RECORD* record = g_CharaParamTable.GetStageRecord(n);
    if (!record) break;
    // A chapter outside the valid range marks a record that passes without any test, its kind
    // included.
    if (record->chapter < kChapterCount) {
      if (g_ProgressData.m_chapter < record->chapter) break;
      if (record->stageKind < kAnyStageKind && record->stageKind != kind) break;
    }
    reachable = n;
  }
  g_RosterData.m_selectedLimit = static_cast<u8>(reachable);
}

u32 GetReachedStageCount() {
  u32 reached = 0;
  // Does not stop at a gap: if only records 3 and 5 are reached the result is 5, so it is a
  // position rather than a tally.
  for (u32 k = 1; k <= 6; ++k) {
    const S_CHARA_STAGE_RECORD* record = g_CharaParamTable.GetStageRecord(k);
    if (record && record->chapter <= g_ProgressData.m_chapter) reached = k;
  }
  return reached;
}

u32 GetReachedLateStageCount() {
  // Searching downwards lets the first hit be the highest. Record 12 gives 6 and record 8 gives 2;
  // the unsigned counter ends at 6, well before it could wrap.
  for (u32 n = 14; n >= 7; --n) {
    const S_CHARA_STAGE_RECORD* record = g_CharaParamTable.GetStageRecord(n);
    if (record && record->chapter <= g_ProgressData.m_chapter) return n - 6;
  }
  return 0;
}
