#pragma once
// The record of a player-made character, its built-in presets, the rule by
// which equipped items override its parts, and its two colour tables.
//
// Records come from save files: every reader here takes the values it indexes
// with through the range checks below (a value out of range reads as the
// neutral one), so any 116 bytes are safe to pass.
#include <cstddef>

#include "platform/types.h"

struct S_PARAM_ENTRY;

#pragma pack(push, 1)
struct SCustomChara {
  u8 body;            // kind 0; the model id is this + 832
  u8 part1;           // kind 1
  u8 part1Variant;
  u8 part2;           // kind 2
  u8 part3;           // kind 3
  u8 part3Colour0;
  u8 part3Colour1;
  u8 part15;          // kind 15
  u8 part15Variant;
  u8 part4;           // kind 4
  u8 part5;           // kind 5
  u8 part6;           // kind 6
  u8 part13;          // kind 13
  u8 part14;          // kind 14
  i8 face[26];        // face sliders 0-25
  u8 bodyRecord;      // 0-11
  i8 headSize;        // -1..3
  i8 bodySize;        // tenths, -10..10
  i8 bodyThickness;   // tenths, -10..10
  i8 armLength;       // -1..3
  i8 height;          // -4..0
  i8 bust;            // -2..2, gender group 1 only
  u8 unused47;
  u8 part8;           // kind 8
  u8 part8Variant;
  u8 part9;           // kind 9
  u8 part9Variant;
  u8 part11;          // kind 11
  u8 part11Variant;
  u8 part10;          // kind 10
  u8 part10Variant;
  u8 part12;          // kind 12
  u8 part12Variant;
  u8 unused58[2];
  u16 part7;          // kind 7
  u8 unused62[2];
  u8 part7Variant;    // also the palette row
  u8 toneRow;         // the tone table's row
  u8 part16;          // kind 16: the design of the composed textures
  u8 unused67[3];
  u8 part16Variant;
  u8 unused71[9];
  char name[32];
  u8 genderGroup;     // 0 or 1
  u8 terminator;      // ';' in a reset record
  u8 unused114[2];
};
#pragma pack(pop)

static_assert(sizeof(SCustomChara) == 116);
static_assert(offsetof(SCustomChara, part1Variant) == 2 && offsetof(SCustomChara, part3Colour1) == 6);
static_assert(offsetof(SCustomChara, part15Variant) == 8 && offsetof(SCustomChara, part14) == 13);
static_assert(offsetof(SCustomChara, face) == 14 && offsetof(SCustomChara, bodyRecord) == 40);
static_assert(offsetof(SCustomChara, headSize) == 41 && offsetof(SCustomChara, bust) == 46);
static_assert(offsetof(SCustomChara, part8) == 48 && offsetof(SCustomChara, part12Variant) == 57);
static_assert(offsetof(SCustomChara, part7) == 60 && offsetof(SCustomChara, part7Variant) == 64);
static_assert(offsetof(SCustomChara, toneRow) == 65 && offsetof(SCustomChara, part16) == 66);
static_assert(offsetof(SCustomChara, part16Variant) == 70 && offsetof(SCustomChara, name) == 80);
static_assert(offsetof(SCustomChara, genderGroup) == 112 && offsetof(SCustomChara, terminator) == 113);

constexpr u32 kCustomCharaPresetsPerGroup = 40;
constexpr u32 kCustomCharaPresetRows = 2 * kCustomCharaPresetsPerGroup;
constexpr u32 kToneRows = 10;
constexpr u32 kPaletteRows = 256;
constexpr u32 kColourVariants = 3;

// The data tables of the record: presets (row = gender group x 40 + preset,
// each value written as a byte, the kind 7 part as 16 bits) and the palette.
struct SCustomCharaTables {
  i32 look[kCustomCharaPresetRows][16];
  i32 face[kCustomCharaPresetRows][26];
  i32 extra[kCustomCharaPresetRows][7];
  i32 equipVariants[kCustomCharaPresetRows][6];
  f32 palette[kPaletteRows][3][4];
};

// The tables in use: the built-in ones (the rows the game fixes; the others
// zero) until the game's are set.
const SCustomCharaTables& GetCustomCharaTables();
void SetCustomCharaTables(const SCustomCharaTables& tables);
void ResetCustomCharaTables();

// Range checks of the values a save file brings: out of range reads as the
// neutral value (group 0, body record 0, variant 0, tone row 0).
u32 GetGenderGroup(const SCustomChara& record);
u32 ClampColourVariant(u32 variant);

void SetCustomCharaLookPreset(SCustomChara& record, u32 preset);
void SetCustomCharaEquipPreset(SCustomChara& record, u32 preset);
// Re-derives the kind 7 part from the kind 8 part.
void AdjustPairedPart(SCustomChara& record);
// Lets the parts' parameter entries override other parts; apply to a copy.
void ApplyEquipmentAppearance(SCustomChara& record);

class ILookParts;
// The look records' parts as the game data checks them: a part is available
// unless its part texture is extra content that is not installed; a record
// put back takes the look preset of its group.
ILookParts* GetLookParts();

// Colour 0-2 of a row; a row out of range reads row 0, a colour out of range
// colour 0.
void GetToneColour(u32 row, u32 colour, f32 out[4]);
void GetPaletteColour(u32 row, u32 colour, f32 out[4]);
