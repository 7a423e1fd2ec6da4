#pragma once
// What a starting campaign is granted: the initial progress entries, the
// four one-time bonuses (asked for in the progress data, recorded as shown
// in the game flags, their amounts in the battle parameter words 93-102) and
// the extra-item records of installed extra content.
#include "game/data/progress_data.h"
#include "game/data/roster_data.h"

// Bits of CProgressData::m_bonusFlags: bonus k is asked for by bit 2 << k.
constexpr u8 kBonusRequestBits[4] = {2, 4, 8, 16};
// Bits of the bonus-shown byte: bonus k was granted by bit 8 << k.
constexpr u8 kBonusShownBits[4] = {8, 16, 32, 64};
// The bonus-shown byte is byte 1899 of the game flags (flags 15192-15199).
constexpr u32 kBonusShownFlagBase = 15192;
// The parameter words of the bonus amounts.
constexpr u32 kFirstBonusWord = 93;
constexpr u32 kLastBonusWord = 102;
// Extra items are equip items 30-49.
constexpr u32 kFirstExtraItem = 30;
constexpr u32 kInitialEntryCount = 20;

u8 GetBonusRequestFlags();
u8 GetBonusShownFlags();
// Sets the given bits of the bonus-shown byte.
void MarkBonusShown(u8 bits);
// Word n (93-102) of the bonus values; 0 outside those words or the file.
u32 GetBonusValueWord(u32 n);

// Opens the first 20 progress entries (entries already further stay).
void UnlockInitialEntries(CProgressData& progress);
// Clears an extra-item record, keeping its index.
void ResetItemRecord(S_EQUIP_ITEM_STATE& record, u32 item);
// Resets extra item `item` (30-49) and gives it `levelCount` levels (at most
// 20), obtained; nothing for other items.
void GrantItemRecord(u32 item, u32 levelCount);
