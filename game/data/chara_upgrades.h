#pragma once
// The five camp upgrades: ranks A-D of a chara's growth record and the
// roster's facility level, with their next values, costs and level gates.
// An upgrade the money does not cover, or whose next value fails its gate,
// changes nothing; otherwise the field takes the next value, the cost is
// spent and the growth is copied to the chara's linked charas.
#include "platform/types.h"

class CCharaGrowth;

// Rank A: min(A + 1, 3), gated by the three-step allowance of the level.
u32 GetNextRankA(const CCharaGrowth& growth);
// Rank B: min(B + 1, 5), gated by the five-step allowance.
u32 GetNextRankB(const CCharaGrowth& growth);
// Rank C (the level-cap stage): min(C + 1, 6) for the cost; the stored stage
// stops at 5. Gated by the current stage's level cap being reached.
u32 GetNextRankC(const CCharaGrowth& growth);
// Rank D: min(D + 1, 8) (11 for chara 65), gated by the rank-D cap.
u32 GetNextRankD(const CCharaGrowth& growth);
// The facility: min(level + 1, 2), gated by the reachable maximum.
u32 GetNextFacilityLevel();

// Costs read from the chara parameter file; 0 outside each scale.
u32 GetRankACost(u32 next);
u32 GetRankBCost(u32 next);
u32 GetRankCCost(u32 next);
u32 GetRankDCost(u32 next);
u32 GetFacilityCost(u32 next);

bool CanUpgradeRankA(const CCharaGrowth& growth);
bool CanUpgradeRankB(const CCharaGrowth& growth);
bool CanUpgradeRankC(const CCharaGrowth& growth);
bool CanUpgradeRankD(const CCharaGrowth& growth);
bool CanUpgradeFacility();
// False for charas that take no training; else any of ranks A-D.
bool HasAnyUpgrade(const CCharaGrowth& growth);

// True when it made the change.
bool UpgradeRankA(CCharaGrowth& growth);
void UpgradeRankB(CCharaGrowth& growth);
void UpgradeRankC(CCharaGrowth& growth);
void UpgradeRankD(CCharaGrowth& growth);
void UpgradeFacility();

// Whether the level change from `before` to `after` (one chara) opens an
// upgrade: a higher allowance or cap, or the stage's level cap reached below 99.
bool GainsUpgradeByLevel(const CCharaGrowth& before, const CCharaGrowth& after);
// The reachable facility maximum: the last of the first seven stage records
// the walk passes (chapter reached, kind any or equal to `kind`).
void UpdateFacilityMax(u32 kind);
// The highest of stage records 1-6 whose chapter is reached; 0 when none.
u32 GetReachedStageCount();
// How many facility steps (0-6) the chapter reached opens: the reached stage count.
inline u32 GetSharedUpgradeChapterLimit() { return GetReachedStageCount(); }
// From stage record 14 down to 7, the position (8-1) of the first reached; 0 when none.
u32 GetReachedLateStageCount();
