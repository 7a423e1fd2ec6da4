#pragma once
// The fixed tables of the game's sound effects: which bank and sound an id
// names, its category mask, the ids the pause table lists, the group rule of
// character sounds, audible ranges, the ambience exchange and the reverb
// presets. Pure functions over constant data.
#include "platform/types.h"
#include "sound/device.h"

namespace se {

constexpr u32 kMaxSeId = 5373;
constexpr u32 kFirstCharacterSeId = 603;
constexpr u32 kCharacterBankSounds = 30;
constexpr u32 kBankCount = 449;
constexpr u32 kFirstCharacterBank = 290;
constexpr u32 kCharacterBankCount = 159;  // 290-448
constexpr u32 kKinds = 8;
constexpr u32 kSlotsPerKind = 16;
constexpr u32 kFixedRowCount = 20;
constexpr u32 kNoId = 65535;
constexpr u32 kBankRequest = 10000;  // a slot word of bank + this: requested, not loaded
constexpr u32 kEmptySlot = 0xFFFFFFFF;

// One fixed row: bank r loads into (kind, slot) and serves ids first..first + count - 1.
struct S_FIXED_ROW {
  u8 kind;
  u8 slot;
  u16 firstId;
  u16 count;
};
extern const S_FIXED_ROW kFixedRows[kFixedRowCount];

// The row whose ids hold `id` (0-602); -1 otherwise.
i32 FixedRowOfId(u32 id);
// The id of (kind, slot, index) by the first fixed row with that kind and
// slot (its first id plus the index); the index itself when none matches.
u32 IdFromFixedRows(u32 kind, u32 slot, u32 index);

// The character bank of an id 603-5373 and the sound within it.
u32 CharacterBankOfId(u32 id);
u32 CharacterSoundOfId(u32 id);
// The kind a character bank loads into: 5 for 290-369, 6 for 370-428 and
// 444-447, 7 for 429-443 and 448 (and for banks below 290).
u32 KindOfCharacterBank(u32 bank);

// The category mask handed to the library with a start.
u32 SeCategoryOf(u32 id);
// The 64 ids that pausing treats like ids of 56 and above.
bool IsListedSeId(u32 id);
// Ids whose start volume the ambience level scales: 456-541 but 498.
inline bool IsScaledByAmbience(u32 id) { return id >= 456 && id <= 541 && id != 498; }
// Ids that start only in battles whose environment setting is 2.
inline bool NeedsEnvironment2(u32 id) { return id == 461 || id == 462 || id == 474 || id == 475; }
// The id a group sound names (see PlayGroupSe).
u32 GroupSeId(u32 group, u32 index, u32 variant);

// The squared distance within which a positioned id is heard.
f32 AudibleRangeSquared(u32 id);

// The ambience exchange of ids 500-541: the stage's ambience set (0-3, else
// nothing changes), the time band (0 day, 1 period 9, 2 night) and the sound
// index 0-41; the new sound index, or -1 to keep it.
i32 AmbienceExchange(i32 set, u32 band, u32 index);
// The time band of a battle period.
u32 AmbienceTimeBand(u32 period);

// Reverb presets 0-2, and the environment that switches it off.
constexpr u32 kReverbPresetCount = 3;
extern const SOrslReverbEnvironment kReverbPresets[kReverbPresetCount];
extern const SOrslReverbEnvironment kReverbOff;

}  // namespace se
