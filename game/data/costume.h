#pragma once
// The charas' costumes: each playable chara's costume word (bit v: costume
// v owned, v 0-9; the roster's per-chara masks) and its current costume
// (the signed byte 59 of its growth record; -1 the default look, 0-4 a
// costume model, 5 and up the chara's own model).
#include "platform/types.h"

constexpr u32 kCostumeCount = 10;       // bits 0-9 of a costume word
constexpr u32 kCostumeModelCount = 5;   // costumes 0-4 have a model of their own
constexpr i32 kDefaultCostume = -1;
// Costume v of chara c is model-info id kCostumeModelIdBase + 10 c + v.
constexpr u32 kCostumeModelIdBase = 862;
// A costume model's id is this + its model-info entry index.
constexpr u32 kCostumeModelBase = 862;

// Bits 0-9 of chara c's costume word; 0 for charas outside the roster.
u16 GetCostumeWord(u32 chara);
// Whether chara c owns any costume.
bool CharaHasCostume(u32 chara);
// Chara c's current costume; -1 (the default) for charas outside the roster.
i32 GetCurrentCostume(u32 chara);
// Nothing for charas outside the roster or values outside -1..127.
void SetCurrentCostume(u32 chara, i32 costume);
// The model-info entry index of costume v (0-4) of chara c (0-68); -1 when
// the chara or costume is out of range or the table has no such entry.
i32 GetCostumeModelInfoIndex(u32 chara, u32 costume);
