/*
 * Draws a weapon as a detail panel or a list card, and answers questions about weapons and grid
 * movement for the pages around them. Both draws take their name, portrait and grade from the same
 * helpers, and they return at once when there is no weapon. Text goes through the shared
 * g_TextPrinter, so each print sets its style with cp::BeginText and ends with ResetStyle. The
 * name, gauge, equipped and cursor functions draw nothing and change nothing; the caller acts on
 * what they return.
 */
#include "game/ui/lists/weapon_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/data/campaign_services.h"
#include "game/data/chara_rules.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/texts.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/lists/camp_panel_draw.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/parts/icon_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace cp = camp_panel;

namespace {

constexpr u32 kWeaponNameList = 4;  // main bank
constexpr u32 kFirstSharedName = 134, kLastSharedName = 161;
// Sprites run downwards as the grade rises: grade 0 is 143 and grade 6 is 137.
constexpr u32 kGradeSpriteTop = 143;  // 143 - grade
constexpr u32 kAttributeRows = 8;
constexpr u32 kMaxAttributeLevel = 99;
constexpr u32 kFullProgressGrade = 5;
constexpr u32 kProgressColour = 83;

// The weapon's portrait from the image bank; null without one or while it loads.
const SUiSpriteRecord* WeaponPortrait(u32 weaponId) {
  // Add-on weapons have their own image lookup. An image of 0 from either means there is no
  // portrait, and the bank is not asked.
  const u32 image = weaponId < kFirstAddOnWeapon ? GetWeaponImageId(weaponId) : GetAddOnWeaponImageId(weaponId);
  return image ? g_ImageBank.GetSprite(image) : nullptr;
}

void DrawPortrait(u32 weaponId, const f32 origin[2], f32 left, f32 top, f32 right, f32 bottom, u32 layer, u8 alpha) {
  const SUiSpriteRecord* portrait = WeaponPortrait(weaponId);
  if (!portrait) return;
  f32 r[4];
  cp::At(r, origin, left, top, right, bottom);
  g_Renderer2D.DrawSprite(*portrait, r[0], r[1], r[2], r[3], layer, alpha, nullptr, true);
}

// Sprite 143 - grade; nothing for a grade past 6.
void DrawGrade(u32 grade, const f32 origin[2], f32 left, f32 top, u32 layer, u8 alpha) {
  if (grade > kMaxWeaponGrade) return;
  cp::DrawCommonSpriteAt(kGradeSpriteTop - grade, origin, left, top, left + 60, top + 60, layer, alpha);
}

// The weapon's byte 2 (its base level) and byte 3 (its grade).
i32 BaseLevel(const CEquipItem& weapon) { return static_cast<i8>(weapon.grade); }
u32 Grade(const CEquipItem& weapon) { return weapon.rank; }

// The grade-progress fraction: full from grade 5; else the weapon rank
// ratio of the unit record (outside the campaign) or of the chara's growth.
f32 GradeProgress(const CEquipItem& weapon, u32 chara) {
  if (Grade(weapon) >= kFullProgressGrade) return 1.0f;
  const CCharaGrowth* growth = nullptr;
  if (GetGameMode() != 0) {
    // Outside mode 0 there are two unit records: the first player's person uses record 0 and
    // anyone else uses record 1.
    growth = UiUnitGrowth(chara == UiPlayerPerson(0) ? 0 : 1);
  } else if (chara < kRosterCharaCount) {
    growth = &g_RosterData.m_growth[chara];
  }
  // A chara outside the roster leaves growth null, which gives an empty gauge rather than an index
  // past m_growth.
  return growth ? growth->GetWeaponRankRatio() : 0.0f;
}

void DrawGradeProgress(const CEquipItem& weapon, u32 chara, const f32 o[2], u32 layer, u8 alpha) {
  f32 r[4];
  cp::At(r, o, 329, 114, 473, 162);
  DrawCommonBar121(r, layer, alpha);
  cp::PrintFittedLabel(GetWeaponGradeLabel(), o, 359, 126, 419, 156, true, layer, alpha);
  cp::At(r, o, 443, 138, 647, 162);
  DrawCommonBar59(r, layer, alpha);
  const f32 f = GradeProgress(weapon, chara);
  // Written as a negated test so that NaN stops here too. The label and the empty track are
  // already drawn by now.
  if (!(f > 0.0f)) return;
  f32 fill[4];
  cp::At(fill, o, 449, 142, 641, 158);
  const f32 full = fill[2] - fill[0];
  // Only the right edge moves, and the full width is passed on separately. A fraction of 0.25
  // fills 48 of 192 units, ending at x 497; the cap at 1 keeps the fill inside its track.
  fill[2] = fill[0] + full * std::min(f, 1.0f);
  u8 colour[4];
  DrawCommonGauge58(fill, full, layer, alpha, TableColourBytes(kProgressColour, alpha, colour));
}

void DrawLevel(const CEquipItem& weapon, const f32 o[2], u32 layer, u8 alpha) {
  f32 r[4];
  cp::At(r, o, 329, 162, 473, 210);
  DrawCommonBar121(r, layer, alpha);
  cp::At(r, o, 461, 198, 641, 210);
  DrawCommonBar122(r, layer, alpha);
  cp::PrintFittedLabel(GetWeaponLevelLabel(), o, 359, 174, 419, 204, true, layer, alpha);
  // The printed number includes the bonus, and any non-zero bonus changes the colour: base 10 with
  // bonus 3 shows 13 in kChangedColour.
  const i32 bonus = GetWeaponLevelBonus(weapon);
  char text[16];
  std::snprintf(text, sizeof text, "%2d", BaseLevel(weapon) + bonus);
  cp::BeginText(bonus != 0 ? cp::kChangedColour : cp::kTextColour, 36, 36, alpha);
  g_TextPrinter.Print(text, o[0] + 491, o[1] + 168, layer);
  g_TextPrinter.ResetStyle();
}

void DrawAttributeRow(const S_WEAPON_PANEL& panel, u32 i, const f32 o[2], u32 layer, u8 alpha) {
  const CEquipItem& weapon = *panel.weapon;
  // Rows fill two columns from left to right: i = 5 is column 1 on the third line, at x 396, y 348
  // from the panel's origin.
  const f32 row[2] = {o[0] + 60 + 336 * static_cast<f32>(i % 2), o[1] + 228 + 60 * static_cast<f32>(i / 2)};
  f32 r[4];
  cp::At(r, row, 0, 0, 324, 72);
  if (panel.highlightOn && i == panel.highlightedRow) {
    DrawCommonBar55(r, layer, alpha);
  } else {
    DrawCommonBar54(r, layer, alpha);
  }
  CTextPrinter& p = g_TextPrinter;
  const u32 kind = weapon.kinds[i];
  if (kind >= kAttributeNone) {
    cp::BeginText(cp::kTextColour, 36, 36, alpha);
    p.Print(GetEmptyAttributeText(), row[0] + 78, row[1] + 18, layer);
    p.ResetStyle();
    return;
  }
  // A locked weapon loses only its icons here; the names and levels still print.
  if (!weapon.IsLocked()) cp::DrawCommonSpriteAt(cp::GetAttributeIconSprite(kind), row, 24, 12, 72, 60, layer, alpha);
  const char* name = GetAttributeName(kind);
  cp::BeginText(cp::kTextColour, 36, 36, alpha);
  // The fit comes after BeginText because it works from the size set there, and allows the width
  // of four 36-unit characters.
  cp::FitWidth(name, 4 * 36.0f, false);
  p.Print(name, row[0] + 78, row[1] + 18, layer);

  const u32 level = weapon.levels[i];
  u32 colour = cp::kTextColour;
  if (panel.comparison) {
    // Attributes are matched by kind, not by row, so the same attribute at the same level in
    // another slot is no change. The range test below must come before levels[slot] is read.
    const u32 slot = FindAttributeSlot(*panel.comparison, kind);
    if (slot >= kAttributeSlots || panel.comparison->levels[slot] != level) colour = cp::kChangedColour;
  }
  // This comes last, so level 99 keeps the maximum colour even when it differs from the
  // comparison.
  if (level == kMaxAttributeLevel) colour = cp::kMaxColour;
  char text[16];
  std::snprintf(text, sizeof text, "%u", level);
  // The style is set up again so that the level prints at 36 in its own colour, whatever the
  // fitting did for the name.
  cp::BeginText(colour, 36, 36, alpha);
  p.alignment = 1;
  p.Print(text, row[0] + 294, row[1] + 18, layer);
  p.ResetStyle();
}

}  // namespace

const char* GetWeaponName(u32 weaponId) {
  if (weaponId >= kWeaponIdCount) return kEmptyText;
  // Ids 134 to 161, both included, all show the name of weapon 0.
  if (weaponId >= kFirstSharedName && weaponId <= kLastSharedName) weaponId = 0;
  return g_MainTextBank.GetText(kWeaponNameList, weaponId);
}

i32 GetWeaponGaugeSprite(u32 grade, f32 value, f32 scale) {
  if (grade == 0 || !(scale > 0.0f)) return kNoGaugeSprite;
  const f32 fraction = value / scale;
  // NaN must be caught before the cast, since converting it to an integer is undefined. It can get
  // here from a NaN value or from infinity divided by infinity.
  if (std::isnan(fraction)) return kNoGaugeSprite;
  const i32 base = grade >= 4 && grade <= kMaxWeaponGrade ? 8 : 0;
  // The eighths are cut off, not rounded: 0.99 gives step 7, and only a full gauge gives 8. Half a
  // gauge is sprite 4 at grade 3 and sprite 12 at grade 4.
  return base + static_cast<i32>(std::clamp(fraction, 0.0f, 1.0f) * 8.0f);
}

void DrawWeaponDetailPanel(const f32 o[2], u32 layer, u8 alpha, const S_WEAPON_PANEL& panel) {
  if (!panel.weapon) return;
  const CEquipItem& weapon = *panel.weapon;
  CTextPrinter& p = g_TextPrinter;
  f32 r[4];
  cp::At(r, o, 0, 0, 780, 498);
  DrawCommonFrame62(r, layer, alpha);
  cp::At(r, o, 150, 48, 750, 108);
  u8 plate[4];
  DrawCommonFrame56(r, layer, TableColourBytes(cp::kPlateColour, alpha, plate));

  const char* name = GetWeaponName(weapon.weaponId);
  cp::BeginText(cp::kTitleColour, 36, 36, alpha);
  cp::FitWidth(name, 288, false);
  p.Print(name, o[0] + 264, o[1] + 60, layer);
  p.ResetStyle();

  DrawLevel(weapon, o, layer, alpha);
  DrawPortrait(weapon.weaponId, o, 36, 36, 276, 240, layer, alpha);
  const i32 gauge = GetWeaponGaugeSprite(Grade(weapon), panel.gaugeValue, panel.gaugeScale);
  if (gauge != kNoGaugeSprite) {
    // Additive blending is meant for the gauge alone; without the switch back, later draws on this
    // layer would be blended the same way.
    QueueAdditiveRenderMode(layer);
    cp::DrawCommonSpriteAt(static_cast<u32>(gauge), o, 48, 36, 240, 228, layer, alpha);
    QueueNormalRenderMode(layer);
  }
  if (!panel.gradeNeedsElement || weapon.HasElement()) DrawGrade(Grade(weapon), o, 275, 108, layer, alpha);
  DrawGradeProgress(weapon, panel.chara, o, layer, alpha);
  // Rows past the eighth are dropped, whatever count the caller gives, because each row index goes
  // straight into the weapon's attribute arrays.
  const u32 rows = std::min(panel.rowCount, kAttributeRows);
  for (u32 i = 0; i < rows; ++i) DrawAttributeRow(panel, i, o, layer, alpha);
  if (panel.emblemOn && !panel.emblemOff) cp::DrawCommonSpriteAt(cp::kEmblemSprite, o, 630, 24, 750, 120, layer, alpha);
}

void DrawWeaponCard(const f32 o[2], u32 layer, u8 alpha, const S_WEAPON_CARD& card) {
  if (!card.weapon) return;
  const CEquipItem& weapon = *card.weapon;
  CTextPrinter& p = g_TextPrinter;
  f32 r[4];
  cp::At(r, o, 0, 0, 648, 138);
  DrawCommonFrame119(r, layer, alpha);
  if (card.selected) cp::DrawSelectedCardFrame(r, layer, alpha);
  DrawPortrait(weapon.weaponId, o, 30, 24, 134, 112, layer, alpha);

  const char* name = GetWeaponName(weapon.weaponId);
  cp::BeginText(cp::kTextColour, 30, 30, alpha);
  const f32 width = cp::TextWidth(name);
  // Only names wider than 180 shrink, in proportion: one that measures 240 at size 30 is printed
  // at 22.5.
  if (width > 180.0f) p.size = 180.0f * 30.0f / width;
  p.Print(name, o[0] + 162, o[1] + 30, layer);
  p.ResetStyle();

  if (!weapon.IsLocked()) {
    for (u32 i = 0; i < kAttributeSlots; ++i) {
      // An empty slot leaves a gap, since x depends on the slot's number: slot 2 stays at x 276
      // even when slot 1 is empty.
      if (weapon.kinds[i] >= kAttributeNone) continue;
      const f32 x = 168 + 54 * static_cast<f32>(i);
      cp::DrawCommonSpriteAt(cp::GetAttributeIconSprite(weapon.kinds[i]), o, x, 66, x + 48, 114, layer, alpha);
    }
  }
  if (card.numberOn) {
    cp::DrawCommonSpriteAt(cp::kCoinSprite, o, 378, 12, 444, 70, layer, alpha);
    char text[16];
    std::snprintf(text, sizeof text, "%d", card.number);
    cp::BeginText(cp::kTextColour, 30, 30, alpha);
    p.Print(text, o[0] + 438, o[1] + 30, layer);
    p.ResetStyle();
  }
  // While the number is shown, only weapons with an element get a grade sprite; without it the
  // element does not matter.
  if (!card.numberOn || weapon.HasElement()) DrawGrade(Grade(weapon), o, 102, 18, layer, alpha);
  if (card.emblemOn) cp::DrawCommonSpriteAt(cp::kEmblemSprite, o, 12, 12, 72, 60, layer, alpha);
  if (card.cell) {
    cp::At(r, o, 0, 82.5f, 96, 130.5f);
    card.cell->SetRect(r);
    card.cell->Render(layer);
  }
}

bool IsItemEquippedBy(const CEquipItem* weapon, u32 chara) {
  if (!weapon) return false;
  const u32 weaponClass = weapon->GetWeaponClass();
  if (weaponClass >= kWeaponOwnerCount) return false;
  // The slot is found by comparing addresses, so a copy of a roster weapon counts as not equipped.
  // Reaching kWeaponSlotCount means no slot of that class holds it.
  u32 slot = 0;
  while (slot < kWeaponSlotCount && g_RosterData.GetEquipItem(weaponClass, slot, false) != weapon) ++slot;
  if (slot == kWeaponSlotCount || chara > kCustomChara) return false;
  if (chara == kCustomChara) {
    // The custom chara's weapon is kept in the look record as a class and a slot, and both have to
    // match while the record is active.
    const CCharaLookRecord& look = g_RosterData.m_look;
    return look.IsActive() && look.bytes[CCharaLookRecord::kWeaponOwner] == weaponClass &&
           look.bytes[CCharaLookRecord::kEquippedWeapon] == slot;
  }
  constexpr u32 kFirstCustomClass = 59, kFirstSharedClass = 65, kLastSharedClass = 66;
  // Classes from 59 up are refused for roster charas, except the shared ones, 65 and 66.
  if (weaponClass >= kFirstCustomClass && (weaponClass < kFirstSharedClass || weaponClass > kLastSharedClass)) {
    return false;
  }
  return g_RosterData.m_growth[chara].m_equippedWeapon == slot;
}

// The cells are numbered along rows of two, so 2 is one line and the lowest bit is the column.
// Directions are tried in the order up, down, left, right, and the first active one decides. A
// held button moves within the grid, but only a fresh press wraps.
u32 StepGridCursorByPad(u32 player, u32 count, u32 c) {
  const S_UI_PAD pad = UiGetPad(player);
  const u32 active = pad.pressed | pad.repeat;
  auto fresh = [&](u32 button) { return (pad.pressed & button) != 0; };
  if (active & kUiButtonUp) {
    if (c > 1) return c - 2;
    if (!fresh(kUiButtonUp)) return c;
    // Wrapping up looks for the lowest filled cell in the same column, at most three lines down.
    // With 5 cells, from cell 1 both 7 and 5 are missing, so it lands on 3.
    for (u32 step : {6u, 4u, 2u, 0u}) {
      if (c + step < count) return c + step;
    }
    return c;
  }
  if (active & kUiButtonDown) {
    if (c + 2 < count) return c + 2;
    // Wrapping down returns to the top of the same column: with 5 cells, cell 3 goes to 1.
    return fresh(kUiButtonDown) ? c % 2 : c;
  }
  if (active & kUiButtonLeft) {
    if (c % 2 == 1) return c - 1;
    return fresh(kUiButtonLeft) && c + 1 < count ? c + 1 : c;
  }
  if (active & kUiButtonRight) {
    // The last cell of an odd count has no right neighbour: with 5 cells, cell 4 stays where it
    // is.
    if (c % 2 == 0) return c + 1 < count ? c + 1 : c;
    return fresh(kUiButtonRight) ? c - 1 : c;
  }
  return c;
}
