#pragma once
// The camp's owned-weapon views: the large detail panel (name, level,
// portrait with its gauge, grade, grade progress and up to eight attribute
// rows) and the small list card (picture, name, attribute icons, grade, an
// optional number and emblem). Pages call the draws every frame with an
// origin on the 1920x1080 screen, a 2-D layer and an alpha. Beside them:
// the weapon name, whether a chara has a weapon equipped, and the pad cursor
// of a two-column grid of cards.
//
// Weapon records come from saves: every field is bounded before it picks a
// sprite, a text or a table row (grades above 6 show no grade, attribute
// kinds of 46 or more are empty rows, icons past the common sheet and ids
// past the weapon names show nothing). Main thread only.
#include "platform/types.h"

struct CEquipItem;
class CSpriteCell;

// Grades of weapons (byte 3): 0 shows no portrait gauge; 4-6 take the second gauge strip.
constexpr u32 kMaxWeaponGrade = 6;
constexpr i32 kNoGaugeSprite = -1;

struct S_WEAPON_PANEL {
  const CEquipItem* weapon = nullptr;  // null draws nothing
  bool emblemOn = false;               // the equipped emblem, unless emblemOff
  bool emblemOff = false;
  bool highlightOn = false;
  u32 highlightedRow = 0;
  u32 chara = 70;     // whose grade progress shows (0-69)
  u32 rowCount = 8;   // attribute rows shown, at most 8
  const CEquipItem* comparison = nullptr;  // attribute levels it lacks show in colour 130
  bool gradeNeedsElement = false;          // no grade for a weapon without element
  f32 gaugeValue = 0.0f;                   // the portrait gauge: value / scale in eighths
  f32 gaugeScale = 1.0f;
};

struct S_WEAPON_CARD {
  const CEquipItem* weapon = nullptr;  // null draws nothing
  bool selected = false;
  CSpriteCell* cell = nullptr;  // placed and rendered when given
  bool emblemOn = false;
  bool numberOn = false;  // the page's number; then no grade for a weapon without element
  i32 number = 0;
};

void DrawWeaponDetailPanel(const f32 origin[2], u32 layer, u8 alpha, const S_WEAPON_PANEL& panel);
void DrawWeaponCard(const f32 origin[2], u32 layer, u8 alpha, const S_WEAPON_CARD& card);

// The weapon name table's entry: ids 134-161 all give entry 0; ids past the
// table the empty text.
const char* GetWeaponName(u32 weaponId);
// Common sprite of the portrait gauge: none for grade 0 or a scale that is
// not above 0; else (8 for grades 4-6, else 0) + trunc(value / scale x 8),
// the fraction held within 0-1.
i32 GetWeaponGaugeSprite(u32 grade, f32 value, f32 scale);
// Whether the chara (0-69) has the roster's weapon equipped.
bool IsItemEquippedBy(const CEquipItem* weapon, u32 chara);
// The cursor of a grid of `count` cards in two columns and up to four rows
// (even cursors left) after the player's pad words; no sound.
u32 StepGridCursorByPad(u32 player, u32 count, u32 cursor);
