#pragma once
// The system data: a summary header of each of the four save slots and the
// system-wide flag block. Written to the system-data file with every save;
// each save file carries its own slot header too.
#include <cstddef>

#include "platform/types.h"

constexpr u32 kSaveSlotCount = 4;
constexpr u32 kSystemDataSize = 1288;

enum ESaveSituation : u32 { eSITUATION_OTHER = 0, eSITUATION_SEQUENCE = 1, eSITUATION_SUSPENDED = 2 };

// Bits of the system flag byte (the flag block's first byte).
constexpr u8 kSystemFlagGalleryPass = 0x20;

#pragma pack(push, 1)

struct CSaveSlotHeader {
  u32 chapterByte0;  // bytes 0, 1 and 3 of the current chapter's record
  u32 chapterByte1;
  u32 situation;  // ESaveSituation
  u32 chapterByte3;
  i32 situationValue;  // suspended: its scenario; sequence: the sequence record; other: -1
  u32 hours;           // at most 999
  u32 minutes;
  u32 seconds;
  u32 year;
  u32 month;
  u32 day;
  u32 hour;
  u32 minute;
  u32 firstChara;   // 70: none
  u32 secondChara;  // 70: none
  u32 word60;
  u32 inUse;  // 1 once written; a cleared header is an empty slot
  u8 chapter;  // low byte of the progress record's chapter
  u8 flagPostGame;  // game flag 14,151
  u8 flag14152;
  u8 reserved71[185];
};

struct CSystemData {
  CSaveSlotHeader headers[kSaveSlotCount];
  u32 reserved;
  u8 flagBlock[260];  // byte 0: the system flag byte
};

#pragma pack(pop)

static_assert(sizeof(CSaveSlotHeader) == 256);
static_assert(offsetof(CSaveSlotHeader, firstChara) == 52 && offsetof(CSaveSlotHeader, inUse) == 64);
static_assert(offsetof(CSaveSlotHeader, chapter) == 68 && offsetof(CSaveSlotHeader, flag14152) == 70);
static_assert(sizeof(CSystemData) == kSystemDataSize);
static_assert(offsetof(CSystemData, reserved) == 1024 && offsetof(CSystemData, flagBlock) == 1028);

extern CSystemData g_SystemData;

void ResetSystemData(CSystemData& data);
inline void ResetSystemData() { ResetSystemData(g_SystemData); }
// Copies the 1,288 bytes out; 0 when `size` cannot hold them.
u32 StoreSystemDataBlock(u8* buffer, u64 size);
// Copies 1,288 bytes in; 0 (unchanged) when the buffer is shorter.
u32 LoadSystemDataBlock(const u8* buffer, u64 size);
void ClearSaveSlotHeader(CSystemData& data, u32 n);
// Copies 256 bytes into header n; nothing for n past 3.
void ReadSaveSlotHeader(CSystemData& data, u32 n, const u8* source);
// Header n's in-use word for n 0-3; for any other n, whether any slot is in use.
u32 IsSaveSlotUsed(const CSystemData& data, i32 n);
// Fills header n from the live campaign and the local clock.
void WriteSaveSlotHeader(CSystemData& data, u32 n);

u8 GetSystemFlagByte();
void SetSystemFlagBits(u8 bits, bool on);
