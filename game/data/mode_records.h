#pragma once
// Game mode 3's record of a goal row, kept in the row's reserved tail of the
// progress record (older saves read as score 0 and no medals): the best
// score word at byte 436 of the row and three medal bytes at 440-442
// (non-zero: won).
#include "platform/types.h"

constexpr u32 kModeRecordMedals = 3;

// False (score 0, no medals) for a row outside the goal rows.
bool GetModeRecord(u32 row, u32* score, u8 medals[kModeRecordMedals]);
// Keeps the higher score and every medal won before.
void RecordModeResult(u32 row, u32 score, const u8 medals[kModeRecordMedals]);
