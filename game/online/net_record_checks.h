#pragma once
// Checks of the other member's character records as they arrive: every
// value that names extra content not installed here, or lies out of range,
// becomes one that every installation has. Each works in place on the
// message's copy.
#include "game/data/roster_data.h"
#include "platform/types.h"

// Extra-content kinds the checks ask for.
constexpr u32 kNetAddOnItemKind = 8;    // index: character id x 10 + item index
constexpr u32 kNetAddOnSkillKind = 20;  // index: skill kind - 16
constexpr u32 kNetCustomPersonId = 69;

// The look check of the game data, then bytes 66-68 brought into range.
void SanitizeCustomRecord(CCharaLookRecord& custom);
// An ordinary character's extra-content item index becomes -1 (byte 59)
// when its archive is not installed.
void SanitizeGrowthRecord(CCharaGrowth& character);
// An absent add-on weapon becomes the owner's first weapon slot; an absent
// add-on skill kind of the selected slot becomes kind 0.
void SanitizeWeaponRecord(CCharaGrowth& character, const CCharaLookRecord& custom, CEquipItem& weapon);
