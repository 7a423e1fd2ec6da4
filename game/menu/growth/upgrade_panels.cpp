/*
 * Draws the info panels beside the upgrade lists: the chara's name and portrait, the value now and
 * after a raise, the price, and a warning or notice. CUpgradePanel::Draw lays out the shared
 * frame, then asks the concrete panel for a view with BuildView and passes it to that panel's
 * DrawValues, so the rules are read in one place and the drawing works from the result.
 * Coordinates are offsets from the panel's slid top-left corner. Text goes through the one global
 * printer: a style is set, optionally shrunk to fit, and then used by a single print, which resets
 * it.
 */
#include "game/menu/growth/upgrade_panels.h"

#include <cstdio>

#include "game/data/names.h"
#include "game/data/text_bank.h"
#include "game/ui/draw2d/image_bank.h"
#include "game/ui/draw2d/renderer2d.h"
#include "game/ui/lists/camp_panel_draw.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

namespace cu = chara_upgrade;
namespace up = upgrade_panel;
namespace cpd = camp_panel;

namespace upgrade_panel_local {

constexpr u32 kCoinSprite = 75, kWarningSprite = 98, kArrowSprite = 156, kStageAUnitSprite = 2;
constexpr u32 kPortraitBase = 16196;
constexpr u32 kOutlineNone = 0, kOutlineLabel = 3;
// With kLeft the x given to a print is the left edge of the text, with kRight it is the right
// edge, which keeps numbers of different lengths in a column.
constexpr i32 kLeft = 0, kRight = 1;
constexpr f32 kLabelSize = 30, kNumberSize = 36;
constexpr f32 kNoticeRoom = 606, kStageBLabelRoom = 120, kColumnTitleRoom = 60;

// A missing entry becomes an empty string, so callers can measure and print the result without a
// null check.
const char* Text(u32 entry) {
  const char* t = g_MenuTextBank.GetText(up::kTextList, entry);
  return t ? t : "";
}

// Starts from a reset, so nothing set earlier survives. Outline colour and fitted size must
// therefore be set after this call and before PrintAt.
void Style(u32 colour, f32 size, u32 outline, i32 anchor, u8 alpha) {
  CTextPrinter& p = g_TextPrinter;
  p.ResetStyle();
  (void)p.SetColor(static_cast<i32>(colour));
  p.size = size;
  p.lineHeight = size;
  p.SetEdge(outline);
  p.alignment = anchor;
  (void)p.SetAlpha(alpha);
}

// The reset afterwards means that a style serves one print only; a second text needs its own Style
// call.
void PrintAt(const char* text, const f32 o[2], f32 x, f32 y, u32 layer) {
  g_TextPrinter.Print(text, o[0] + x, o[1] + y, layer);
  g_TextPrinter.ResetStyle();
}

void PrintLabel(u32 entry, const f32 o[2], f32 x, f32 y, u32 layer, u8 alpha) {
  Style(up::kLabelColour, kLabelSize, kOutlineLabel, kLeft, alpha);
  (void)g_TextPrinter.SetOutlineColor(static_cast<i32>(up::kLabelOutline));
  PrintAt(Text(entry), o, x, y, layer);
}

void PrintNumber(u32 value, const f32 o[2], f32 right, f32 y, u32 colour, f32 size, u32 layer, u8 alpha) {
  // The largest u32 has ten digits, so 16 bytes always hold the number and its terminator.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", value);
  Style(colour, size, kOutlineNone, kRight, alpha);
  PrintAt(digits, o, right, y, layer);
}

void DrawArrow(const f32 o[2], f32 l, f32 t, f32 r, f32 b, u32 layer, u8 alpha) {
  cpd::DrawCommonSpriteAt(kArrowSprite, o, l, t, r, b, layer, alpha);
}

// The warning text right-aligned in x 450-690 with its sign before it, and a
// second sign beside the row the shortage concerns.
void DrawShortage(const f32 o[2], f32 signTop, u32 layer, u8 alpha) {
  Style(up::kWarningColour, kLabelSize, kOutlineNone, kLeft, alpha);
  const char* text = Text(up::kShortage);
  // Moves the text so that it ends at 690. A width of 180 gives f = 60: the text runs from 510 to
  // 690 and its sign from 462 to 510. The width depends on the printer's current size, so Style
  // has to come first.
  const f32 f = 240.0f - cpd::TextWidth(text);
  PrintAt(text, o, 450 + f, 54, layer);
  cpd::DrawCommonSpriteAt(kWarningSprite, o, 402 + f, 42, 450 + f, 90, layer, alpha);
  cpd::DrawCommonSpriteAt(kWarningSprite, o, 24, signTop, 72, signTop + 48, layer, alpha);
}

}  // namespace upgrade_panel_local
namespace upnl = upgrade_panel_local;

// Shrinks the printer's size a point at a time until the text fits, and leaves the result in the
// printer, which is why callers can ignore the return value. Call it between Style and PrintAt. A
// text exactly as wide as the room is kept at full size, but once shrinking starts it goes on
// until the width is below the room: if width scales with size, 150 at size 30 in a room of 120
// ends at 23, because 24 gives exactly 120. The loop gives up at size 1, even if the text is still
// too wide.
f32 up::FitTextSize(const char* text, f32 size, f32 room) {
  CTextPrinter& p = g_TextPrinter;
  p.size = size;
  p.lineHeight = size;
  f32 width = cpd::TextWidth(text);
  if (width <= room) return p.size;
  while (width >= room && p.size > 1.0f) {
    p.size -= 1.0f;
    p.lineHeight = p.size;
    width = cpd::TextWidth(text);
  }
  return p.size;
}

// ---- the common skeleton --------------------------------------------------------------------------

void CUpgradePanel::Draw(u32 layer) {
  f32 r[4];
  GetRect(r);
  ApplySlide(r);
  // Only the corner of the slid rectangle is used; widths and heights come from constants and
  // FrameHeight, so the slide moves the whole panel without stretching it.
  const f32 o[2] = {r[0], r[1]};
  const u8 alpha = GetAlpha();
  const f32 h = FrameHeight();
  f32 box[4];
  cpd::At(box, o, 0, 0, kWidth, h);
  DrawCommonFrame63(box, layer, alpha);
  cpd::At(box, o, -6, -6, kWidth + 6, h + 6);
  DrawCommonFrame99(box, layer, alpha);
  u8 tint[4];
  cpd::At(box, o, 72, 36, 726, 96);
  DrawCommonFrame56(box, layer, TableColourBytes(up::kPlateTint, alpha, tint));

  // The name starts empty and the limit is one past the roster, which lets the custom chara
  // through. Any higher number prints an empty name.
  char name[256] = {};
  if (chara < kRosterCharaCount + 1) GetPersonName(chara, name, sizeof name, true, 0);
  upnl::Style(up::kNameColour, up::kNameSize, upnl::kOutlineNone, upnl::kLeft, alpha);
  (void)up::FitTextSize(name, up::kNameSize, up::kNameRoom);
  upnl::PrintAt(name, o, 126, 48, layer);

  // The custom chara (69) has no bank portrait.
  if (chara < kRosterCharaCount) {
    if (const SUiSpriteRecord* portrait = g_ImageBank.GetSprite(upnl::kPortraitBase + chara)) {
      cpd::At(box, o, 30, 24, 114, 108);
      g_Renderer2D.DrawSpriteInRect(*portrait, box, layer, 255, nullptr, true);
    }
  }

  cpd::At(box, o, 36, 234, 714, 246);
  DrawCommonBar60(box, layer, alpha);
  if (DrawsStockBars()) {
    cpd::At(box, o, 144, 119, 288, 167);
    DrawCommonBar121(box, layer, alpha);
    cpd::At(box, o, 276, 155, 576, 167);
    DrawCommonBar122(box, layer, alpha);
  } else {
    cpd::At(box, o, 36, 162, 714, 174);
    DrawCommonBar60(box, layer, alpha);
  }
  // The view is built anew on each draw, so a raise or a payment shows at the next frame with
  // nothing to refresh.
  DrawValues(BuildView(), o, layer, alpha);
}

// Shared by the four stage and cap panels. A possible raise shows its price and, if the funds are
// short, the warning with its second sign at the price row. Otherwise a notice takes that row, and
// a view with neither, such as one for a chara without a growth record, may leave it blank.
void CUpgradePanel::DrawPriceAndNotices(const up::SView& view, const f32 o[2], u32 layer, u8 alpha) const {
  if (view.raisable) {
    upnl::PrintLabel(up::kPriceLabel, o, 72, 132, layer, alpha);
    cpd::DrawCommonSpriteAt(upnl::kCoinSprite, o, 396, 114, 462, 172, layer, alpha);
    upnl::PrintNumber(view.price, o, 678, 126, view.priceColour, upnl::kNumberSize, layer, alpha);
    if (view.shortage) upnl::DrawShortage(o, 120, layer, alpha);
    return;
  }
  // The notice value is also the number of the text entry, so it picks both the branch and the
  // words.
  if (view.notice == up::kAtMaximum) {
    upnl::Style(up::kMaximumColour, upnl::kLabelSize, upnl::kOutlineNone, upnl::kLeft, alpha);
    upnl::PrintAt(upnl::Text(up::kAtMaximum), o, 72, 132, layer);
  } else if (view.notice == up::kNotPossible) {
    upnl::Style(up::kNotPossibleColour, upnl::kLabelSize, upnl::kOutlineNone, upnl::kLeft, alpha);
    const char* text = upnl::Text(up::kNotPossible);
    (void)up::FitTextSize(text, upnl::kLabelSize, upnl::kNoticeRoom);
    upnl::PrintAt(text, o, 72, 132, layer);
  }
}

// ---- views ----------------------------------------------------------------------------------------

up::SView CStageUpgradePanel::BuildView() const {
  up::SView v;
  const CCharaGrowth* growth = cu::GrowthOf(chara);
  // Without a growth record the view goes back with its defaults.
  if (!growth) return v;
  const cu::EUpgradeKind kind = Kind();
  v.raisable = cu::CanRaise(kind, *growth);
  v.funds = g_RosterData.m_money;
  v.price = cu::Price(kind, *growth);
  // For the level cap the view holds levels and not stages: cap stage 4 gives now 90 and next 99.
  if (kind == cu::eLEVEL_CAP) {
    v.now = cu::LevelCap(*growth);
    v.next = cu::NextLevelCap(*growth);
  } else {
    v.now = cu::Value(kind, *growth);
    v.next = cu::NextValue(kind, *growth);
  }
  // Funds equal to the price are enough: 200 against 200 keeps the normal colour, 199 turns it to
  // the short one.
  v.priceColour = v.funds >= v.price ? up::kNumberColour : up::kShortColour;
  // Bound to raisable, so a price that is not shown can't bring up the warning.
  v.shortage = v.raisable && v.funds < v.price;
  if (!v.raisable) {
    // The cap is compared as a level because v.now already holds one; the other kinds compare
    // their stage with its maximum. A raise that is barred below the maximum gives the other
    // notice.
    const bool atMax = kind == cu::eLEVEL_CAP ? v.now >= CCharaGrowth::kMaxLevel
                                               : cu::Value(kind, *growth) >= cu::MaxValue(kind, *growth);
    v.notice = atMax ? up::kAtMaximum : up::kNotPossible;
  }
  return v;
}

// Works like the stage view but pays from the experience stock, and the next value is the target
// level being chosen. With stock for level 11 and a target of 12, raisable stays true while the
// price exceeds the funds, so the shortage is shown.
up::SView CExpLevelPanel::BuildView() const {
  up::SView v;
  const CCharaGrowth* growth = cu::GrowthOf(chara);
  if (!growth) return v;
  v.now = growth->m_level;
  v.next = targetLevel;
  v.raisable = growth->m_level < cu::LevelCap(*growth);
  v.funds = g_RosterData.GetExpStock();
  v.price = cu::ExpToLevel(*growth, targetLevel);
  v.priceColour = v.funds >= v.price ? up::kNumberColour : up::kShortColour;
  v.shortage = v.raisable && v.funds < v.price;
  // Reaching the current cap counts as the maximum here, even when the cap itself can still be
  // raised: level 60 under a cap of 60 gets this notice.
  if (!v.raisable) v.notice = up::kAtMaximum;
  return v;
}

// ---- value rows -----------------------------------------------------------------------------------

void CLevelCapPanel::DrawValues(const up::SView& v, const f32 o[2], u32 layer, u8 alpha) {
  upnl::PrintLabel(292, o, 72, 204, layer, alpha);
  // When no raise is possible the single value moves into the right column, where the next value
  // would stand.
  upnl::PrintNumber(v.now, o, v.raisable ? 432 : 588, 198, up::kNumberColour, upnl::kNumberSize, layer, alpha);
  if (v.raisable) {
    upnl::PrintNumber(v.next, o, 588, 198, up::kNumberColour, upnl::kNumberSize, layer, alpha);
    upnl::DrawArrow(o, 438, 192, 510, 240, layer, alpha);
  }
  DrawPriceAndNotices(v, o, layer, alpha);
}

void CStageAPanel::DrawValues(const up::SView& v, const f32 o[2], u32 layer, u8 alpha) {
  upnl::PrintLabel(125, o, 72, 204, layer, alpha);
  // Stage A is stored from 0 and shown from 1, so the digit test uses next + 1. Going from a shown
  // 9 to 10, the present value ends at 396 instead of 432; a next value of one digit keeps 432.
  const f32 right = v.raisable ? (v.next + 1 >= 10 ? 432 - 36 : 432) : 552;
  upnl::PrintNumber(v.now + 1, o, right, 198, up::kNumberColour, upnl::kNumberSize, layer, alpha);
  // Without the sprite only the icon is left out; the unit text after it is still printed.
  if (const SUiSpriteRecord* unit = GetMenuSheetSprite(upnl::kStageAUnitSprite)) {
    f32 box[4];
    cpd::At(box, o, 558, 204, 588, 234);
    g_Renderer2D.DrawSpriteInRect(*unit, box, layer, alpha, nullptr, true);
  }
  upnl::Style(up::kLabelColour, upnl::kLabelSize, upnl::kOutlineNone, upnl::kLeft, alpha);
  upnl::PrintAt(upnl::Text(up::kStageAUnit), o, 594, 204, layer);
  if (v.raisable) {
    upnl::PrintNumber(v.next + 1, o, 552, 198, up::kNumberColour, upnl::kNumberSize, layer, alpha);
    upnl::DrawArrow(o, 438, 192, 510, 240, layer, alpha);
  }
  DrawPriceAndNotices(v, o, layer, alpha);
}

void CStageCPanel::DrawValues(const up::SView& v, const f32 o[2], u32 layer, u8 alpha) {
  upnl::PrintLabel(304, o, 72, 204, layer, alpha);
  // The right column ends at 552 here, against 588 for the level cap, and the stage is shown as
  // stored, without the 1 that stage A adds.
  upnl::PrintNumber(v.now, o, v.raisable ? 432 : 552, 198, up::kNumberColour, upnl::kNumberSize, layer, alpha);
  if (v.raisable) {
    upnl::PrintNumber(v.next, o, 552, 198, up::kNumberColour, upnl::kNumberSize, layer, alpha);
    upnl::DrawArrow(o, 438, 192, 510, 240, layer, alpha);
  }
  DrawPriceAndNotices(v, o, layer, alpha);
}

void CStageBPanel::DrawValues(const up::SView& v, const f32 o[2], u32 layer, u8 alpha) {
  // PrintLabel is not used because the size has to be fitted between styling and printing. The
  // room of 120 ends the label at 192, before the first row of pips at 198.
  upnl::Style(up::kLabelColour, upnl::kLabelSize, upnl::kOutlineLabel, upnl::kLeft, alpha);
  (void)g_TextPrinter.SetOutlineColor(static_cast<i32>(up::kLabelOutline));
  const char* label = upnl::Text(291);
  (void)up::FitTextSize(label, upnl::kLabelSize, upnl::kStageBLabelRoom);
  upnl::PrintAt(label, o, 72, 204, layer);
  f32 box[4];
  if (v.raisable) {
    cpd::At(box, o, 198, 204, 414, 240);
    DrawStageBPips(this, v.now, box, layer);
    cpd::At(box, o, 492, 204, 708, 240);
    DrawStageBPips(this, v.next, box, layer);
    upnl::DrawArrow(o, 420, 198, 492, 246, layer, alpha);
  } else {
    // A stage that can't be raised is drawn where the next one would be, as the number panels do.
    cpd::At(box, o, 492, 204, 708, 240);
    DrawStageBPips(this, v.now, box, layer);
  }
  DrawPriceAndNotices(v, o, layer, alpha);
}

void CExpLevelPanel::DrawValues(const up::SView& v, const f32 o[2], u32 layer, u8 alpha) {
  upnl::Style(up::kColumnTitleColour, upnl::kLabelSize, upnl::kOutlineNone, upnl::kLeft, alpha);
  const char* title = upnl::Text(up::kColumnTitle);
  (void)up::FitTextSize(title, upnl::kLabelSize, upnl::kColumnTitleRoom);
  upnl::PrintAt(title, o, 174, 132, layer);
  upnl::PrintNumber(v.now, o, v.raisable ? 384 : 552, 126, up::kNumberColour, upnl::kNumberSize, layer, alpha);
  upnl::PrintLabel(up::kStockLabel, o, 426, 204, layer, alpha);
  // Printed before the early return below, so the stock stays visible for a chara at its cap.
  upnl::PrintNumber(v.funds, o, 690, 246, up::kNumberColour, upnl::kNumberSize, layer, alpha);
  if (!v.raisable) {
    upnl::Style(up::kMaximumColour, upnl::kNumberSize, upnl::kOutlineNone, upnl::kLeft, alpha);
    upnl::PrintAt(upnl::Text(up::kAtMaximum), o, 84, 246, layer);
    return;
  }
  upnl::PrintNumber(v.next, o, 552, 126, up::kNumberColour, upnl::kNumberSize, layer, alpha);
  upnl::DrawArrow(o, 396, 120, 468, 168, layer, alpha);
  upnl::PrintLabel(up::kNeedLabel, o, 72, 204, layer, alpha);
  upnl::PrintNumber(v.price, o, 336, 246, v.priceColour, upnl::kNumberSize, layer, alpha);
  // The second sign starts at 192 to stand beside the needed experience; the price row of the
  // other panels has it at 120.
  if (v.shortage) upnl::DrawShortage(o, 192, layer, alpha);
}

// Takes a count from 0 to 3 and draws nothing at all for more, not even the bar. Only the corner
// of rect is used, since the size is fixed at 216 by 36. Without a panel it draws at full alpha.
void DrawStageBPips(const CMenuObject* panel, u32 count, const f32 rect[4], u32 layer) {
  if (count >= 4) return;
  const u8 alpha = panel ? panel->GetAlpha() : 255;
  const f32 o[2] = {rect[0], rect[1]};
  f32 box[4];
  cpd::At(box, o, 0, 0, 216, 36);
  DrawCommonBar118(box, layer, alpha);
  // The pips are 72 wide but 66 apart, so neighbours overlap by 6, and the last one ends at 210,
  // leaving the same margin of 6 as on the left.
  static constexpr f32 kPipLeft[3] = {6, 72, 138};
  for (u32 i = 0; i < 3; ++i) {
    u8 colour[4];
    (void)TableColourBytes(i < count ? up::kPipOnColour : up::kPipOffColour, alpha, colour);
    cpd::At(box, o, kPipLeft[i], 6, kPipLeft[i] + 72, 30);
    DrawCommonGauge117(box, 72, layer, alpha, colour);
  }
}
