#pragma once
// What raising, adding and removing a weapon attribute costs in money and
// materials, and the payments the two attribute pages make. Attribute
// records come from the item file, the level bands and the removal fee from
// the battle parameter words 103-111, the stock from the roster.
#include "platform/types.h"

struct S_ATTRIBUTE_RECORD;

inline constexpr u32 kAttributeMaxLevel = 99;
inline constexpr u32 kAttributeMaterials = 4;
inline constexpr u16 kNoAttributeMaterial = 0xFFFF;
inline constexpr u32 kAttributeBandWord = 103;  // t1-t4, then m1-m4 from 107
inline constexpr u32 kAttributeRemovalFeeWord = 111;

// What the cost panel shows (13 words).
struct SAttributeCostInfo {
  u32 kind;  // 46: nothing to show
  u32 from;
  u32 count;
  u32 atMaximum;
  u32 moneyShort;
  struct {
    u32 isShort;
    u32 owned;
  } materials[kAttributeMaterials];
};
static_assert(sizeof(SAttributeCostInfo) == 13 * 4);

// The four level bands: upper levels and multipliers.
struct SAttributeBands {
  u32 top[4];
  u32 multiplier[4];
};
[[nodiscard]] SAttributeBands ReadAttributeBands();

// Levels above 99 (a damaged save) count as 99.
[[nodiscard]] inline u32 ClampAttributeLevel(u32 level) { return level < kAttributeMaxLevel ? level : kAttributeMaxLevel; }

// Money for raising from `from` by `count` levels with cost base `base`.
[[nodiscard]] u64 CalcAttributeMoney(u32 base, u32 from, u32 count);
// Materials of unit `unit` that level `level` represents.
[[nodiscard]] u64 CalcAttributeMaterials(const SAttributeBands& bands, u32 unit, u32 level);
// Materials for raising from `from` by `count`, kept to 16 bits.
[[nodiscard]] u16 CalcAttributeRaiseMaterials(const SAttributeBands& bands, u32 unit, u32 from, u32 count);
// A quarter (truncated) of the materials level `level` represents.
[[nodiscard]] u32 CalcRemovalRefund(const SAttributeBands& bands, u32 unit, u32 level);

// The kind's record; null for kind 46 and above or a short item file.
[[nodiscard]] const S_ATTRIBUTE_RECORD* FindAttributeRecord(u32 kind);
// Fills kind, from, count and, for a known kind, the money and material
// flags and owned counts; leaves the at-maximum flag as it is.
void ComputeAttributeCost(u32 kind, u32 count, u32 from, SAttributeCostInfo& info);
// Spends the money and lowers the stock of each material (not below 0).
void PayAttributeEnhancement(u32 kind, u32 count, u32 from);

[[nodiscard]] u32 GetAttributeRemovalFee();

// The materials a removal returned, in record order, refunds of 0 left out.
struct SAttributeRefund {
  u32 count;
  u16 items[kAttributeMaterials];
  u32 amounts[kAttributeMaterials];
};
// Spends the removal fee and adds the refund of each material.
SAttributeRefund RefundRemovedAttribute(u32 kind, u32 level);
