#pragma once
// The four per-chara upgrades of the chara upgrade screen over the roster's
// growth rules: stage A is rank D (the growth step), stage B rank A, stage C
// rank B and the level-cap stage rank C. One kind names one page's value,
// its next value, its test, its price and its raise, so the pages, panels
// and menu ask the same questions. Main thread only.
#include "game/data/roster_data.h"

namespace chara_upgrade {

enum EUpgradeKind : u32 { eSTAGE_A = 0, eSTAGE_B = 1, eSTAGE_C = 2, eLEVEL_CAP = 3 };

constexpr u32 kNoChara = 70;
constexpr u32 kStageAMax = 8, kStageAMaxLinked = 11;
constexpr u32 kStageBMax = 3, kStageCMax = 5, kLevelCapStageMax = 5;

// The roster record of chara 0-68; null for any other id (69, the custom
// chara, has no roster record).
CCharaGrowth* GrowthOf(u32 chara);

// The stored value (stage A, B, C or the level-cap stage).
u32 Value(EUpgradeKind kind, const CCharaGrowth& growth);
// The value the next raise gives (the level-cap stage: min(stage + 1, 6)).
u32 NextValue(EUpgradeKind kind, const CCharaGrowth& growth);
// The highest value: 8 (11 for chara 65), 3, 5, 5.
u32 MaxValue(EUpgradeKind kind, const CCharaGrowth& growth);
// Whether the next step is possible; money is not asked.
bool CanRaise(EUpgradeKind kind, const CCharaGrowth& growth);
// The price of the next step (stage B's step to 1 is free).
u32 Price(EUpgradeKind kind, const CCharaGrowth& growth);
// Raises when allowed and paid for: the field, the money, the linked charas.
void Raise(EUpgradeKind kind, CCharaGrowth& growth);
// Stage B's level-based maximum (1-3).
u32 StageBLimit(const CCharaGrowth& growth);
// The level cap the current stage gives, and the one after the next raise.
u32 LevelCap(const CCharaGrowth& growth);
u32 NextLevelCap(const CCharaGrowth& growth);

// Experience still needed to reach `level` (0 for a level passed).
u32 ExpToLevel(const CCharaGrowth& growth, u32 level);

// Chara c qualifies for a stage page's list: 0-68 and not chara 61.
bool IsListedOnStagePages(u32 chara);

}  // namespace chara_upgrade
