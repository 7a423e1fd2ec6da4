#pragma once
// The chara rules the campaign sections lean on: links between charas,
// weapon ids of an owner, the level gates of the growth ranks, attribute
// values and whether a chara may be chosen.
#include "platform/types.h"

// False when either is above 69; else whether their links (or themselves) match.
bool IsSameChara(u32 a, u32 b);
// The chara's link group: its link when below 70, else the chara itself.
u32 GetCharaGroup(u32 chara);
// Order word of a link group's variants (the chara record's title word); 0 without a record.
u32 GetCharaOrder(u32 chara);
// Chara record flag bits (byte 42); 0 without a record.
u32 GetCharaFlags(u32 chara);

// Slots 0-1: 2 x owner + slot; 2 or more: 3 x owner + 160 + slot.
u32 GetWeaponSlotIndex(u32 owner, u32 slot);
constexpr u32 kFirstAddOnWeapon = 162;
// w - 162, or -1 below 162.
inline i32 WeaponIdToAddOnIndex(u32 weapon) {
  return weapon >= kFirstAddOnWeapon ? static_cast<i32>(weapon - kFirstAddOnWeapon) : -1;
}

// 1 below the first three-step threshold, 2 below the second, else 3.
u32 GetThreeStepAllowance(u32 level);
// How many of the five five-step thresholds the level reaches (0-5).
u32 GetFiveStepAllowance(u32 level);
// The position (1-10) of the last rank-D threshold the level reaches (0 when
// none), at most 7 (10 for chara 65).
u32 GetRankDCap(u32 chara, u32 level);
// The attribute's value at a level from its value curve (top level 20 for
// curve kinds 1 and 2, else 99).
f32 GetAttributeValue(u32 kind, u32 level);

// Whether the chara may be chosen now: chapter gates (lifted by game flag
// 14,151), the current sequence's chara, the battle's officers and the
// progress bits that hold charas back.
bool IsCharaSelectable(u32 chara);
