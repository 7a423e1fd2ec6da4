/*
 * Turns an upgrade kind into the matching field or rank function of a chara's growth record.
 * GrowthOf hands out a pointer into the live roster, so a Raise through it changes the shared data
 * at once. The questions only read the record and can be asked in any order. A kind outside the
 * enum falls through its switch and gives 0, false or no change.
 */
#include "game/menu/growth/upgrade_rules.h"

#include <algorithm>

#include "game/data/chara_rules.h"
#include "game/data/chara_upgrades.h"

namespace chara_upgrade {

namespace {
constexpr u32 kLeftOutChara = 61;
}  // namespace

CCharaGrowth* GrowthOf(u32 chara) { return chara < kRosterCharaCount ? &g_RosterData.m_growth[chara] : nullptr; }

u32 Value(EUpgradeKind kind, const CCharaGrowth& growth) {
  switch (kind) {
    case eSTAGE_A: return growth.m_growthStep;
    case eSTAGE_B: return growth.m_rankA;
    case eSTAGE_C: return growth.m_rankB;
    case eLEVEL_CAP: return growth.m_capStage;
  }
  return 0;
}

u32 NextValue(EUpgradeKind kind, const CCharaGrowth& growth) {
  switch (kind) {
    case eSTAGE_A: return GetNextRankD(growth);
    case eSTAGE_B: return GetNextRankA(growth);
    case eSTAGE_C: return GetNextRankB(growth);
    case eLEVEL_CAP: return GetNextRankC(growth);
  }
  return 0;
}

u32 MaxValue(EUpgradeKind kind, const CCharaGrowth& growth) {
  switch (kind) {
    // These are the fixed ends only; the chara's level can stop stage B or C earlier, which
    // CanRaise tells.
    case eSTAGE_A: return growth.m_charaId == kCharaLinkedCap ? kStageAMaxLinked : kStageAMax;
    case eSTAGE_B: return kStageBMax;
    case eSTAGE_C: return kStageCMax;
    case eLEVEL_CAP: return kLevelCapStageMax;
  }
  return 0;
}

bool CanRaise(EUpgradeKind kind, const CCharaGrowth& growth) {
  switch (kind) {
    case eSTAGE_A: return CanUpgradeRankD(growth);
    case eSTAGE_B: return CanUpgradeRankA(growth);
    case eSTAGE_C: return CanUpgradeRankB(growth);
    case eLEVEL_CAP: return CanUpgradeRankC(growth);
  }
  return false;
}

u32 Price(EUpgradeKind kind, const CCharaGrowth& growth) {
  // The cost is looked up by the value being reached, not the present one: stage B at 1 asks for
  // the cost of 2, which is 200.
  const u32 next = NextValue(kind, growth);
  switch (kind) {
    case eSTAGE_A: return GetRankDCost(next);
    case eSTAGE_B: return GetRankACost(next);
    case eSTAGE_C: return GetRankBCost(next);
    case eLEVEL_CAP: return GetRankCCost(next);
  }
  return 0;
}

void Raise(EUpgradeKind kind, CCharaGrowth& growth) {
  switch (kind) {
    case eSTAGE_A: UpgradeRankD(growth); break;
    // The result is dropped, so a caller that must know whether the step happened compares Value
    // before and after.
    case eSTAGE_B: (void)UpgradeRankA(growth); break;
    case eSTAGE_C: UpgradeRankB(growth); break;
    case eLEVEL_CAP: UpgradeRankC(growth); break;
  }
}

u32 StageBLimit(const CCharaGrowth& growth) { return GetThreeStepAllowance(growth.m_level); }

u32 LevelCap(const CCharaGrowth& growth) { return growth.GetLevelCap(growth.m_capStage); }

u32 NextLevelCap(const CCharaGrowth& growth) { return growth.GetLevelCap(GetNextRankC(growth)); }

u32 ExpToLevel(const CCharaGrowth& growth, u32 level) {
  // The difference is signed, so a level already passed gives 0 instead of wrapping to a huge
  // number, and a need above 32 bits stops at 0xFFFFFFFF.
  const i64 need = growth.GetExpToLevel(level);
  return need > 0 ? static_cast<u32>(std::min<i64>(need, 0xFFFFFFFF)) : 0u;
}

bool IsListedOnStagePages(u32 chara) { return chara < kRosterCharaCount && chara != kLeftOutChara; }

}  // namespace chara_upgrade
