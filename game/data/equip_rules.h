#pragma once
// The rules behind the equipment screen: which charas stand for the roster
// slots, which weapons wait to be made, whether an owned weapon carries an
// attribute that may be removed, how many plain copies of its basic weapon an
// owner may hold and what the next one costs, and which attribute kinds the
// chapter has unlocked. The menu-hide and progress-flag bits the screen
// reads are progress bits (bytes 9 and 3 of the progress bit array).
#include "platform/types.h"

struct CEquipItem;

namespace equip_rules {
inline constexpr u32 kMakeSlots = 5;          // weapons 0-4 of a weapon owner
inline constexpr u32 kUnlockRows = 17;        // attribute kinds 0-16
inline constexpr u32 kStockRows = 8;          // the basic-weapon stock table
inline constexpr u32 kFlagAttributeUnlocked = 6451;  // + kind
inline constexpr u32 kFlagAttributeNew = 6497;       // + kind
inline constexpr u32 kFlagWeaponReady = 6595;        // + weapon
inline constexpr u32 kFlagWeaponNew = 6958;          // + weapon
inline constexpr u32 kFlagWeaponMade = 7321;         // + weapon
inline constexpr u32 kSpecialWeapon = 112;           // ready while progress bit 28 is set
inline constexpr u32 kProgressBitSpecialWeapon = 28;  // progress flag byte bit 4
inline constexpr u32 kProgressBitNoEnhance = 30;      // progress flag byte bit 6: entry 0 greyed
inline constexpr u32 kProgressBitMenuHide = 72;       // + entry 0-3: the entry is hidden
// The item file's attribute records (20 bytes, one per kind from record
// 194); byte 16 is the chapter from which kinds 0-16 are unlocked.
inline constexpr u32 kAttributeRecordOffset = 194 * 20;
inline constexpr u32 kAttributeRecordSize = 20;
inline constexpr u32 kAttributeUnlockByte = 16;
// The chara parameter file's basic-weapon stock table: 8 rows of 8 bytes
// (u16 price, byte 3 the chapter that opens the row), in the unnamed
// stretch after the attribute curves.
inline constexpr u32 kStockTableOffset = 13532;
inline constexpr u32 kStockRowSize = 8;
inline constexpr u32 kNoChara = 70;
inline constexpr u32 kNoPrice = 0xFFFFFFFFu;
}  // namespace equip_rules

// The chara shown for roster slot 0-68: 70 when the slot's chara has not
// joined or is hidden (record flag 2); else the joined chara of its link
// group with the highest rank word (the first on ties).
u32 GetRepresentativeChara(u32 slot);
// Whether the chara has joined the roster (growth party flag); false past 68.
bool IsCharaJoined(u32 chara);
// Weapon k (0-4) of owner w (0-66): its record exists, it has not been made
// (flag 7321 + weapon clear) and it is ready (flag 6595 + weapon, or weapon
// 112 with progress bit 28).
bool IsWeaponReadyToMake(u32 owner, u32 k);
// One of the five weapons of the chara's weapon owner is ready to be made.
bool CharaHasWeaponToMake(u32 chara);
// A joined chara has a weapon ready to be made.
bool HasWeaponToMake();
// Some owned weapon of owners 0-66 (absent add-on weapons read as the
// owner's default) is not empty, has no element, is no add-on weapon and has
// an attribute kind below 46.
bool HasRemovableAttribute();
// A joined chara's weapon has an attribute level above 45 among the slots
// its rank opens.
bool HasHighAttributeLevel();
// How many of the stock table's rows the current chapter opens (0-8).
u32 GetWeaponStockLimit();
// The price of the next plain copy for an owner holding `plain` of them;
// kNoPrice past the table.
u32 GetWeaponStockPrice(u32 plain);
// The owner's non-empty weapons less those that carry an element.
u32 CountPlainWeapons(u32 owner);
// The owner's non-empty weapon slots (0-20); 20 past the owners.
u32 CountOwnedWeapons(u32 owner);
// The weapon record's price; kNoPrice without a record.
u32 GetWeaponPrice(u32 weapon);
// Whether weapon w's record marks an add-on weapon.
bool IsAddOnWeaponRecord(u32 weapon);
// Sets attribute unlock flag 6451 + j for every row j whose chapter the
// current chapter has reached; flags already set stay.
void UnlockAttributeRows();

// The equipment screen's menu: entry states (0 hidden, 1 greyed, 2
// available) and news.
u32 EquipMenuEntryState(u32 entry);
bool EquipMenuEntryHasNews(u32 entry);
// Entries 0-3 offer something; entries 0-4 have news.
bool IsEquipScreenAvailable();
bool EquipScreenHasNews();
