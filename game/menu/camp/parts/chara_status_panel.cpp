/*
 * Draws the status view of one playable chara from a growth record, in a full or a compact layout.
 * SetChara only stores the choice. Draw then finds the record, either the roster's or a local copy
 * of the player slot's, and passes it to DrawRecord, or draws the bare frame when there is none.
 * DrawRecord takes its rectangles from one layout table through Rect, whose false result means
 * that the layout leaves the element out. All text goes through one global printer, so its style
 * is shared state that must be set before a print and put back afterwards.
 */
#include "game/menu/camp/parts/chara_status_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/data/names.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/menu/menu_services.h"
#include "game/menu/player_chara_record.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace cs = chara_status;

namespace chara_status_panel_draw {

constexpr u32 kRosterlessChara = 69;  // the first chara without a growth record
constexpr u32 kLabelList = 6;         // menu bank
constexpr u32 kLevelLabel = 121, kExpLabel = 123, kCounterLabel = 124, kStepLabel = 125, kStarLabel = 127;
constexpr u32 kOutlineEight = 3;
constexpr u32 kHudSheet = 17218, kHudGroup = 2, kFilledStar = 135, kEmptyStar = 136, kStarCount = 5;
constexpr f32 kStarStep = 30, kRowStep = 60;
constexpr u32 kStepCap = 8, kLongStepCap = 11, kLongStepPerson = 65;
constexpr f32 kLabelWidthPerHeight = 2.5f, kNameWidthPerSize = 8;
// Only the first three bytes reach the title frame; DrawRecord puts the panel's current alpha in
// place of the fourth so that the frame fades with the rest.
constexpr u8 kTitleTint[4] = {0x40, 0x18, 0x0C, 0xFF};
constexpr u8 kExpColour[4] = {0x60, 0xE0, 0xFC, 0xFF};
constexpr u8 kLit[4] = {0xE4, 0x84, 0xA4, 0xFF}, kUnlit[4] = {0x60, 0x60, 0x60, 0xFF};

// The six rows under the experience: five stat gauges and the indicator.
struct SStatRow {
  u32 label;
  i32 stat;  // -1: the three-segment indicator of byte 52
  // The value that fills the gauge completely, used as a divisor. The indicator row can hold 0
  // here because its negative stat keeps it away from DrawGauges.
  f32 cap;
  u8 total[4];
  u8 base[4];
};
constexpr SStatRow kRows[6] = {
    {108, 0, 497, {0xD0, 0xFC, 0xC0, 0xFF}, {0x70, 0xF0, 0x78, 0xFF}},
    {109, -1, 0, {}, {}},
    {110, 1, 600, {0xF8, 0xB8, 0xA0, 0xFF}, {0xF8, 0x60, 0x70, 0xFF}},
    {111, 2, 497, {0xE8, 0xFC, 0xD4, 0xFF}, {0xB4, 0xF0, 0x78, 0xFF}},
    {113, 3, 501, {0xFF, 0xE0, 0xA0, 0xFF}, {0xEC, 0xAE, 0x60, 0xFF}},
    {112, 4, 494, {0xCC, 0xE0, 0xFC, 0xFF}, {0x78, 0xA0, 0xFF, 0xFF}},
};

// The 25 rects of both layouts; a rect of zero width is not used.
struct SLayoutRect {
  // Left, top, right and bottom, measured from the panel's corner before its slide is added.
  f32 full[4];
  f32 compact[4];
};
// DrawRecord addresses these entries by literal index, so their order must not change. Entries 11
// to 20 exist only in the full layout and 24 only in the compact one. Entry 24 starts at -6, which
// puts the player badge slightly above the panel's top edge.
constexpr SLayoutRect kLayout[CCharaStatusPanel::kRectCount] = {
    {{0, 0, 780, 642}, {0, 0, 420, 642}},
    {{42, 126, 186, 174}, {42, 126, 186, 174}},
    {{174, 162, 378, 174}, {174, 162, 378, 174}},
    {{72, 138, 132, 168}, {72, 138, 132, 168}},
    {{210, 132, 282, 168}, {210, 132, 282, 168}},
    {{42, 186, 186, 234}, {42, 186, 186, 234}},
    {{72, 198, 132, 228}, {72, 198, 132, 228}},
    {{144, 198, 360, 234}, {144, 198, 360, 234}},
    {{42, 264, 186, 312}, {42, 264, 186, 312}},
    {{72, 276, 132, 306}, {72, 276, 132, 306}},
    {{144, 276, 360, 312}, {144, 276, 360, 312}},
    {{402, 162, 738, 174}, {}},
    {{402, 222, 738, 234}, {}},
    {{402, 282, 738, 294}, {}},
    {{420, 192, 540, 222}, {}},
    {{678, 186, 714, 222}, {}},
    {{420, 132, 636, 162}, {}},
    {{678, 126, 714, 162}, {}},
    {{420, 252, 480, 282}, {}},
    {{528, 246, 564, 294}, {}},
    {{534, 258, 558, 282}, {}},
    {{132, 60, 348, 96}, {132, 60, 348, 96}},
    {{78, 48, 750, 108}, {78, 48, 390, 108}},
    {{36, 36, 120, 120}, {36, 36, 120, 120}},
    {{}, {120, -6, 312, 30}},
};

const char* Label(u32 entry) { return g_MenuTextBank.GetText(kLabelList, entry); }

void Offset(f32 r[4], f32 dx, f32 dy) {
  r[0] += dx, r[2] += dx;
  r[1] += dy, r[3] += dy;
}

void DrawSprite(const SUiSpriteRecord* sprite, const f32 r[4], u32 layer, u8 alpha, const u8* colour = nullptr) {
  // A null sprite is skipped, so a HUD sheet that is not loaded leaves out the stars without
  // stopping the rest of the panel.
  if (sprite) g_Renderer2D.DrawSpriteInRect(*sprite, r, layer, alpha, colour, true);
}

// Sprite n of the HUD sheet, null while the HUD group lacks the sheet.
const SUiSpriteRecord* HudSprite(u32 n) {
  const CUiResourceGroup& group = g_UiResourceGroups[kHudGroup];
  return group.HasSheet(kHudSheet) ? group.GetSprite(kHudSheet, n) : nullptr;
}

// Right-aligned at (x, y), `size` high, in the number colour.
void PrintNumber(i32 value, f32 x, f32 y, f32 size, u32 layer, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  // Sixteen bytes are enough for any 32-bit value: a sign, ten digits and the terminator take
  // twelve.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  p.ResetStyle();
  p.SetColor(cs::kNumberColour);
  p.SetAlpha(alpha);
  p.size = p.lineHeight = size;
  p.alignment = 1;
  p.Print(text, x, y, layer);
  // Left alignment is restored because the printer is shared and later prints pass a left edge.
  p.alignment = 0;
}

// A heading in the outlined title colours at `size`, left at (x, y).
void BeginTitle(f32 size, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  p.SetColor(cs::kTitleColour);
  p.SetOutlineColor(cs::kTitleOutlineColour);
  p.SetEdge(kOutlineEight);
  p.SetAlpha(alpha);
  p.size = p.lineHeight = size;
}

// Measures at the printer's current size and style, so both must be set before the call.
f32 Width(const char* text) {
  f32 width = 0;
  g_TextPrinter.MeasureWidth(text, &width, nullptr, 1);
  return width;
}

// The current size lowered a point at a time (not below 1) while the text
// is wider than `room`.
void NarrowTo(const char* text, f32 room) {
  CTextPrinter& p = g_TextPrinter;
  while (p.size > 1.0f && Width(text) > room) p.size -= 1.0f;
}

void DrawGauges(const SStatRow& row, const CCharaGrowth& record, const CEquipItem* weapon, const f32 r[4], u32 layer,
                u8 alpha) {
  const u32 stat = static_cast<u32>(row.stat);
  // The total includes the carried weapon, while the base is the record's own stat. For stat 1
  // with cap 600, a total of 300 and a base of 200 fill the gauge to 0.5 and about 0.33.
  const f32 total = static_cast<f32>(record.GetTotalStat(stat, weapon));
  const f32 base = static_cast<f32>(record.m_stats[stat]);
  // Both gauges use the same rectangle and layer, so the order matters: the total goes first and
  // the base second, leaving the part of the total beyond the base in the lighter colour. The
  // total is held at 1 because a bonus can take it past the cap.
  DrawFramedGaugeB(r, std::min(total / row.cap, 1.0f), layer, alpha, row.total, true);
  DrawFramedGaugeB(r, base / row.cap, layer, alpha, row.base, false);
}

}  // namespace chara_status_panel_draw
namespace cspd = chara_status_panel_draw;

// ---- shared --------------------------------------------------------------------------------------

namespace chara_status {

const CEquipItem* CarriedWeapon(u32 charaId, const CCharaGrowth& record) {
  // The owner comes from the id and the slot from the record, so both arguments must describe the
  // same chara. Both numbers are tested before the roster lookup.
  const u32 owner = GetWeaponOwnerOf(charaId);
  if (owner >= kWeaponOwnerCount || record.m_equippedWeapon >= kWeaponSlotCount) return nullptr;
  return g_RosterData.GetEquipItem(owner, record.m_equippedWeapon, false);
}

void DrawSegmentsAt(u32 count, const f32 o[2], u32 layer, u8 alpha) {
  if (count >= 4) return;
  const f32 bar[4] = {o[0], o[1], o[0] + 216, o[1] + 36};
  DrawCommonBar118(bar, layer, alpha);
  for (u32 i = 0; i < 3; ++i) {
    // Segments are 72 wide but only 66 apart, so neighbours overlap by 6. They start at 6, 72 and
    // 138, and the last ends at 210, leaving the same margin of 6 inside the 216 wide bar.
    const f32 x = o[0] + 6 + 66 * static_cast<f32>(i);
    const f32 segment[4] = {x, o[1] + 6, x + 72, o[1] + 30};
    DrawCommonGauge117(segment, 72, layer, alpha, i < count ? cspd::kLit : cspd::kUnlit);
  }
}

}  // namespace chara_status

// ---- CCharaStatusPanel ---------------------------------------------------------------------------

void CCharaStatusPanel::SetChara(u32 charaId, u32 slot, u32 compactLayout, u32 firstPlayerFlag) {
  chara = charaId;
  playerSlot = slot;
  compact = compactLayout;
  firstPlayer = firstPlayerFlag;
}

bool CCharaStatusPanel::LayoutRect(u32 compactLayout, u32 n, f32 out[4]) {
  if (n >= kRectCount) return false;
  const f32* r = compactLayout ? cspd::kLayout[n].compact : cspd::kLayout[n].full;
  // An unused entry is all zeros, so its right edge is not beyond its left one. In that case out
  // is left untouched.
  if (!(r[2] > r[0])) return false;
  std::copy(r, r + 4, out);
  return true;
}

bool CCharaStatusPanel::Rect(u32 n, const f32 o[2], f32 out[4]) const {
  // With the origin at (100, 50), rect 4 becomes 310, 182, 382, 218.
  if (!LayoutRect(compact, n, out)) return false;
  cspd::Offset(out, o[0], o[1]);
  return true;
}

void CCharaStatusPanel::DrawLabel(const char* text, const f32 r[4], u32 layer) {
  CTextPrinter& p = g_TextPrinter;
  const f32 height = r[3] - r[1];
  p.size = p.lineHeight = std::max(height, 1.0f);
  // The limit depends on the height and not on the rectangle's width. A label rectangle 60 wide
  // and 30 high allows text up to 75 wide, which may stick out on both sides because it is
  // centred.
  cspd::NarrowTo(text, cspd::kLabelWidthPerHeight * height);
  // The line height has to follow the narrowed size, or it would keep the value set from the
  // rectangle.
  p.lineHeight = p.size;
  p.alignment = 2;
  p.Print(text, (r[0] + r[2]) * 0.5f, (r[1] + r[3]) * 0.5f, layer);
  p.alignment = 0;
}

void CCharaStatusPanel::DrawSegments(u32 count, const f32 origin[2], u32 layer) const {
  cs::DrawSegmentsAt(count, origin, layer, GetAlpha());
}

void CCharaStatusPanel::DrawFrame(const f32 o[2], u32 layer, u8 alpha) const {
  f32 r[4];
  if (Rect(0, o, r)) DrawCommonFrame62(r, layer, alpha);
}

void CCharaStatusPanel::Draw(u32 layer) {
  g_TextPrinter.ResetStyle();
  const CCharaGrowth* record = nullptr;
  // Declared at function level because record may point to it until DrawRecord returns.
  CCharaGrowth copy;
  // Tested before either source is read, since the id is used directly as an index into the
  // roster's growth array.
  if (chara < cspd::kRosterlessChara) {
    if (!menu::UsesPlayerRecords()) {
      record = &g_RosterData.m_growth[chara];
    } else if (const CPlayerCharaRecord* slotRecord = menu::PlayerCharaRecord(playerSlot)) {
      // The player record keeps the growth data as raw bytes. This stops the build if the two
      // sizes ever differ, as the copy below would then read or fill the wrong amount.
      static_assert(sizeof(CCharaGrowth) == sizeof slotRecord->growth);
      std::memcpy(static_cast<void*>(&copy), slotRecord->growth, sizeof copy);
      record = &copy;
    }
  }
  if (record) {
    DrawRecord(*record, layer);
    return;
  }
  // Uses the same corner and slide as DrawRecord, so the bare frame stands where the filled panel
  // would.
  f32 o[2] = {rect[0], rect[1]};
  o[0] += GetSlideX(slideKind), o[1] += GetSlideY(slideKind);
  DrawFrame(o, layer, GetAlpha());
}

void CCharaStatusPanel::DrawRecord(const CCharaGrowth& record, u32 layer) {
  CTextPrinter& p = g_TextPrinter;
  const u8 alpha = GetAlpha();
  const f32 o[2] = {rect[0] + GetSlideX(slideKind), rect[1] + GetSlideY(slideKind)};
  const bool full = compact == 0;
  f32 r[4];
  // Writes to the shared r, so code after a label must fetch its own rectangle again. When the
  // layout lacks the entry, nothing is printed.
  auto label = [&](u32 entry, u32 n, f32 dy) {
    if (!Rect(n, o, r)) return;
    cspd::Offset(r, 0, dy);
    p.ResetStyle();
    p.SetColor(cs::kLabelColour);
    p.SetAlpha(alpha);
    DrawLabel(cspd::Label(entry), r, layer);
  };

  // 1. Frame and the full layout's three bars.
  DrawFrame(o, layer, alpha);
  if (full) {
    for (u32 n : {11u, 12u, 13u})
      if (Rect(n, o, r)) DrawCommonBar60(r, layer, alpha);
  }
  // 2. Level.
  if (Rect(1, o, r)) DrawCommonBar121(r, layer, alpha);
  if (Rect(2, o, r)) DrawCommonBar122(r, layer, alpha);
  label(cspd::kLevelLabel, 3, 0);
  if (Rect(4, o, r)) cspd::PrintNumber(static_cast<i32>(record.m_level), r[2], r[1], r[3] - r[1], layer, alpha);
  // 3. Experience.
  if (Rect(5, o, r)) DrawCommonBar121(r, layer, alpha);
  label(cspd::kExpLabel, 6, 0);
  if (Rect(7, o, r)) DrawFramedGaugeB(r, record.GetExpRatio(), layer, alpha, cspd::kExpColour, true);
  // 4. The stat rows and the indicator.
  const CEquipItem* weapon = cs::CarriedWeapon(chara, record);
  for (u32 k = 0; k < 6; ++k) {
    // Rects 8 to 10 describe the first row only, and the others are moved down in steps of 60. The
    // sixth row's box therefore runs from 564 to 612, inside the 642 high frame.
    const f32 dy = cspd::kRowStep * static_cast<f32>(k);
    if (Rect(8, o, r)) {
      cspd::Offset(r, 0, dy);
      DrawCommonBar121(r, layer, alpha);
    }
    label(cspd::kRows[k].label, 9, dy);
    if (!Rect(10, o, r)) continue;
    cspd::Offset(r, 0, dy);
    if (cspd::kRows[k].stat < 0) {
      // Only the first two values of r are used, as the indicator's origin. Its fixed size of 216
      // by 36 equals that of rect 10.
      DrawSegments(record.m_rankA, r, layer);
    } else {
      cspd::DrawGauges(cspd::kRows[k], record, weapon, r, layer, alpha);
    }
  }
  // 5. The full layout's numbers and stars.
  if (full) {
    if (Rect(16, o, r)) {
      cspd::BeginTitle(r[3] - r[1], alpha);
      cspd::NarrowTo(cspd::Label(cspd::kStepLabel), r[2] - r[0]);
      p.Print(cspd::Label(cspd::kStepLabel), r[0], r[1], layer);
    }
    // The cap follows the person stored in the record, not the panel's own chara field.
    const u32 stepCap = record.m_charaId == cspd::kLongStepPerson ? cspd::kLongStepCap : cspd::kStepCap;
    if (Rect(17, o, r)) {
      // The step is stored from zero and printed from one. A stored 0 prints 1, and a stored 9
      // prints 8 under the usual cap but 10 under the long one.
      cspd::PrintNumber(static_cast<i32>(std::min<u32>(record.m_growthStep + 1u, stepCap)), r[2], r[1], r[3] - r[1], layer,
                  alpha);
    }
    if (Rect(14, o, r)) {
      cspd::BeginTitle(r[3] - r[1], alpha);
      p.Print(cspd::Label(cspd::kCounterLabel), r[0], r[1], layer);
    }
    if (Rect(15, o, r)) cspd::PrintNumber(record.m_rankB, r[2], r[1], r[3] - r[1], layer, alpha);
    if (Rect(18, o, r)) {
      cspd::BeginTitle(r[3] - r[1], alpha);
      p.Print(cspd::Label(cspd::kStarLabel), r[0], r[1], layer);
    }
    const u32 lit = record.GetLevelTierValue();
    f32 empty[4], filled[4];
    // Both rectangles are kept unmoved and copied into r for each star, so the offsets do not add
    // up. Star 4 is moved by 120, which puts its filled sprite at 654 to 678.
    if (Rect(19, o, empty) && Rect(20, o, filled)) {
      for (u32 i = 0; i < cspd::kStarCount; ++i) {
        const f32 dx = cspd::kStarStep * static_cast<f32>(i);
        std::copy(empty, empty + 4, r);
        cspd::Offset(r, dx, 0);
        cspd::DrawSprite(cspd::HudSprite(cspd::kEmptyStar), r, layer, alpha);
        // The empty star is drawn in every place and the filled one goes over it below the lit
        // count. A count above five simply fills all five.
        if (i >= lit) continue;
        std::copy(filled, filled + 4, r);
        cspd::Offset(r, dx, 0);
        cspd::DrawSprite(cspd::HudSprite(cspd::kFilledStar), r, layer, alpha);
      }
    }
  }
  // 6. Title frame.
  if (Rect(22, o, r)) {
    u8 tint[4] = {cspd::kTitleTint[0], cspd::kTitleTint[1], cspd::kTitleTint[2], alpha};
    DrawCommonFrame56(r, layer, tint);
  }
  // 7. Name.
  if (Rect(21, o, r)) {
    char name[128];
    // The name is looked up by the panel's chara, not by the id inside the record.
    GetPersonName(chara, name, sizeof name, true, 0);
    p.ResetStyle();
    p.SetColor(cs::kNameColour);
    p.SetAlpha(alpha);
    p.size = p.lineHeight = r[3] - r[1];
    if (full) {
      while (p.size > 1.0f && cspd::Width(name) > cspd::kNameWidthPerSize * p.size) p.size -= 1.0f;
    } else {
      cspd::NarrowTo(name, r[2] - r[0]);
    }
    p.Print(name, r[0], r[1], layer);
  }
  // 8. Portrait.
  if (chara < cs::kNoChara && Rect(23, o, r)) cspd::DrawSprite(UiCharacterPortrait(chara, playerSlot), r, layer, 255);
  // 9. The compact layout's player badge.
  if (!full && Rect(24, o, r)) {
    cspd::DrawSprite(GetCommonSprite(firstPlayer ? cs::kFirstBadgeSprite : cs::kOtherBadgeSprite), r, layer, alpha);
  }
  // Leaves the shared printer in its default style for whatever prints next.
  p.ResetStyle();
}
