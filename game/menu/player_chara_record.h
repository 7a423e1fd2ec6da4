#pragma once
// A player slot's record as the battle state keeps it (one per slot): the
// slot chara's growth record copy, a roster block, its carried weapon, its
// mount kind and its weapon's attribute list. The menus read it through
// g_MenuServices (game/menu/menu_services.h); the layout is the battle
// state's, checked where the composition root connects the two.
#include <cstddef>

#include "platform/types.h"

struct CPlayerCharaRecord {
  static constexpr u32 kMountNone = 26;

  u8 growth[468];  // a copy of the chara's CCharaGrowth
  u32 rosterBlock[29];
  u8 weapon[24];  // a copy of the carried CEquipItem
  u32 mountKind;  // below 26 a mount
  u8 attributes[64];
  u32 attributeCount;
};
static_assert(sizeof(CPlayerCharaRecord) == 680);
static_assert(offsetof(CPlayerCharaRecord, weapon) == 584 && offsetof(CPlayerCharaRecord, attributeCount) == 676);
