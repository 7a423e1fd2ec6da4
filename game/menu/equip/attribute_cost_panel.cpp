/*
 * Turns a cost record into a view of amounts, colours and warnings, then draws that view as a
 * framed panel. SetInfo stores the mode and record, and Draw rebuilds the view from them each
 * time, so no computed price is cached. The material cursor counts only materials below
 * kMaterialCount, and SetInfo, MaterialUnderCursor and Draw must keep to that same rule for the
 * highlight and the description to agree. All text goes through the shared g_TextPrinter, whose
 * style is set before each print and reset at the end.
 */
#include "game/menu/equip/attribute_cost_panel.h"

#include <algorithm>

#include "game/data/item_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/ui/draw2d/draw2d.h"
#include "game/ui/lists/camp_panel_draw.h"
#include "game/ui/menu/blink_pulse.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

namespace attribute_cost_panel {

constexpr u32 kLabelList = 6;
// In the two-entry arrays, index 0 is the text for raising and index 1 the one for removing.
constexpr u32 kTitle[2] = {335, 336};
constexpr u32 kMoneyLabel = 329, kMaterialHeading = 330, kAmountHeading[2] = {331, 337}, kOwnedHeading = 332;
constexpr u32 kAmountFormat = 404;
constexpr u32 kDescriptionList = 16;
constexpr u32 kWarningSprite = 98, kCoinSprite = 75, kStarSprite = 39;
constexpr u32 kTitleColour = 67, kWarningColour = 25, kHeadingColour = 65, kHeadingOutline = 66,
              kDescriptionColour = 51, kPlateColour = 167;
constexpr f32 kRowY = 240, kRowPitch = 72;
constexpr f32 kHeight = 552, kDetailHeight = 678;

// Size and colour, with an outline when one is given; alignment 1 is right.
void Style(f32 size, u32 colour, u8 alpha, i32 outline = -1, i32 alignment = 0) {
  CTextPrinter& p = g_TextPrinter;
  // The printer is shared, so settings left by an earlier print, such as a wrap width, are dropped
  // first.
  p.ResetStyle();
  p.size = p.lineHeight = size;
  // Colour 0 is a usable index, which is why a negative value stands for no outline.
  if (outline >= 0) {
    p.SetEdge(3);
    p.SetOutlineColor(outline);
  }
  p.SetColor(static_cast<i32>(colour));
  p.SetAlpha(alpha);
  p.alignment = alignment;
}

// The text at `size`, shrunk until it is no wider than `room`.
void PrintShrunk(const char* text, f32 x, f32 y, f32 size, f32 room, u32 colour, u8 alpha, u32 layer,
                 i32 outline = -1) {
  Style(size, colour, alpha, outline);
  (void)camp_panel::FitWidth(text, room, false);
  // Fitting may have reduced the size, so the line height has to follow it.
  g_TextPrinter.lineHeight = g_TextPrinter.size;
  g_TextPrinter.Print(text, x, y, layer);
}

void PrintNumberRight(u32 value, f32 right, f32 y, u32 colour, u8 alpha, u32 layer) {
  char text[16];
  // The value is printed as signed, so it is capped at 2147483647 to keep large amounts from
  // showing as negative.
  const i32 v = static_cast<i32>(std::min<u32>(value, 0x7FFFFFFF));
  (void)FormatValues(text, sizeof text, "%d", &v, 1);
  Style(30, colour, alpha, -1, 1);
  g_TextPrinter.Print(text, right, y, layer);
}

void Sprite(u32 n, const f32 origin[2], f32 x, f32 y, f32 w, f32 h, u32 layer, u8 alpha) {
  camp_panel::DrawCommonSpriteAt(n, origin, x, y, x + w, y + h, layer, alpha);
}

}  // namespace attribute_cost_panel

namespace acp = attribute_cost_panel;

// Decides everything that depends on the record without drawing, so it can run without a printer.
// An unknown kind returns the default view, with no material present and no warning.
SAttributeCostView BuildAttributeCostView(u32 mode, const SAttributeCostInfo& info) {
  SAttributeCostView view;
  const S_ATTRIBUTE_RECORD* record = FindAttributeRecord(info.kind);
  if (!record) return view;
  const bool remove = mode == CAttributeCostPanel::kModeRemove;
  const bool atMaximum = info.atMaximum != 0;
  bool anyShort = info.moneyShort != 0;
  const SAttributeBands bands = ReadAttributeBands();
  // A count of 0 is priced as one level, so from level 10 the panel shows the cost of reaching 11.
  const u32 count = std::max(info.count, 1u);
  for (u32 k = 0; k < kAttributeMaterials; ++k) {
    auto& m = view.materials[k];
    m.item = record->materials[k];
    m.present = m.item != kNoAttributeMaterial;
    if (!m.present) continue;
    // When removing, the amount is what comes back for the current level, so the count plays no
    // part.
    m.amount = remove ? CalcRemovalRefund(bands, record->units[k], info.from)
                      : CalcAttributeRaiseMaterials(bands, record->units[k], info.from, count);
    const bool isShort = info.materials[k].isShort != 0;
    // A removal takes no materials, so their short flags are ignored and only the money flag can
    // raise the warning line.
    if (!remove) anyShort = anyShort || isShort;
    m.warning = !remove && !atMaximum && isShort;
    m.colour = m.warning ? CAttributeCostPanel::kShortColour : CAttributeCostPanel::kAmountColour;
  }
  // The maximum is tested first: a record that is both at maximum and short shows only the maximum
  // text, and its short marks and colours are suppressed too.
  if (atMaximum) {
    view.warningList = CAttributeCostPanel::kAtMaximumList;
    view.warningEntry = CAttributeCostPanel::kAtMaximumEntry;
  } else if (anyShort) {
    view.warningList = CAttributeCostPanel::kShortList;
    view.warningEntry = CAttributeCostPanel::kShortEntry;
  }
  const u64 money = remove ? u64{GetAttributeRemovalFee()} : CalcAttributeMoney(record->costBase, info.from, count);
  view.money = static_cast<u32>(std::min<u64>(money, 0xFFFFFFFFu));
  view.moneyWarning = info.moneyShort != 0 && !atMaximum;
  view.moneyColour = view.moneyWarning ? CAttributeCostPanel::kShortColour : CAttributeCostPanel::kAmountColour;
  return view;
}

CAttributeCostPanel::CAttributeCostPanel() {
  // Kind 0 is a real kind, so a zeroed record would be drawn, and a first SetInfo with kind 0
  // would look unchanged and leave the rows uncounted.
  info.kind = kAttributeNone;
  PlaceOnPage();
}

void CAttributeCostPanel::PlaceOnPage() { std::copy(kRect, kRect + 4, rect); }

void CAttributeCostPanel::SetInfo(u32 panelMode, const SAttributeCostInfo& record) {
  // The record arrives every frame, so the cursor is reset only when the kind changes. Kind 46
  // does not reset it but is still stored, so going 3, 46, 3 starts again at row 0.
  if (record.kind < kAttributeNone && record.kind != info.kind) {
    u32 n = 0;
    if (const S_ATTRIBUTE_RECORD* r = FindAttributeRecord(record.kind))
      for (const u16 item : r->materials) n += item < kMaterialCount ? 1 : 0;
    count = n;
    // The page is as long as the list, so all rows fit without scrolling.
    pageSize = n;
    cursor = 0;
    firstVisible = 0;
  }
  mode = panelMode;
  info = record;
}

void CAttributeCostPanel::SetDetailMode(bool on, u32 player) {
  inputOn = on ? 1 : 0;
  playerActive[0] = on && player == 0 ? 1 : 0;
  playerActive[1] = on && player == 1 ? 1 : 0;
  // The second player has a separate cursor, which starts on the row where the shared one stands.
  if (player == 1) player2Cursor = cursor;
}

u16 CAttributeCostPanel::MaterialUnderCursor() const {
  const S_ATTRIBUTE_RECORD* r = FindAttributeRecord(info.kind);
  if (!r) return kNoAttributeMaterial;
  // The cursor is a position among the stocked materials, not a slot index. With slots 3, empty,
  // 40, position 1 gives material 40 from slot 2.
  const u32 at = playerActive[1] ? player2Cursor : cursor;
  u32 n = 0;
  for (const u16 item : r->materials) {
    if (item >= kMaterialCount) continue;
    if (n++ == at) return item;
  }
  return kNoAttributeMaterial;
}

void CAttributeCostPanel::Draw(u32 layer) {
  if (info.kind >= kAttributeNone) return;
  const SAttributeCostView view = BuildAttributeCostView(mode, info);
  const u8 alpha = GetAlpha();
  // Positions below are relative to this origin, so the whole panel moves together while it
  // slides.
  const f32 o[2] = {rect[0] + GetSlideX(slideKind), rect[1] + GetSlideY(slideKind)};
  const bool detailMode = IsDetailMode();
  const u32 m = mode == kModeRemove ? 1 : 0;
  f32 r[4];

  // Detail mode uses the taller frame, which makes room for the description box at 528-648.
  camp_panel::At(r, o, 0, 0, 750, detailMode ? acp::kDetailHeight : acp::kHeight);
  DrawCommonFrame62(r, layer, alpha);
  for (u32 k = 0; k < 6; ++k) {
    // The bars lie at 150, 222 and so on to 510, the same pitch as the material rows, so they fall
    // between the rows.
    const f32 y = 150 + 72 * static_cast<f32>(k);
    camp_panel::At(r, o, 36, y, 36 + 678, y + 12);
    DrawCommonBar60(r, layer, alpha);
  }

  // Title plate.
  camp_panel::At(r, o, 18, 42, 726, 102);
  u8 plate[4];
  DrawCommonFrame56(r, layer, TableColourBytes(acp::kPlateColour, alpha, plate));
  acp::Style(36, acp::kTitleColour, alpha);
  g_TextPrinter.Print(g_MenuTextBank.GetText(acp::kLabelList, acp::kTitle[m]), o[0] + 66, o[1] + 54, layer);

  // Warning line, right-aligned at 690 with the sign to its left.
  if (view.warningList != SAttributeCostView::kNoWarning) {
    const char* text = g_MenuTextBank.GetText(view.warningList, view.warningEntry);
    acp::Style(30, acp::kWarningColour, alpha);
    // The fitted width places both parts. A text 180 wide starts at 510 and ends at 690, and the
    // short sign sits at 402 + 60 = 462, its 48 units ending where the text begins. At maximum the
    // sign stays fixed at 312.
    const f32 width = camp_panel::FitWidth(text, 690 - 450, false);
    g_TextPrinter.lineHeight = g_TextPrinter.size;
    g_TextPrinter.Print(text, o[0] + 690 - width, o[1] + 60, layer);
    const f32 signX = info.atMaximum ? 402 - 90 : 402 + (690 - 450 - width);
    acp::Sprite(acp::kWarningSprite, o, signX, 54, 48, 48, layer, alpha);
  }

  // Money row.
  acp::Style(30, acp::kHeadingColour, alpha, acp::kHeadingOutline);
  g_TextPrinter.Print(g_MenuTextBank.GetText(acp::kLabelList, acp::kMoneyLabel), o[0] + 78, o[1] + 120, layer);
  acp::Sprite(acp::kCoinSprite, o, 456, 102, 66, 58, layer, alpha);
  acp::PrintNumberRight(view.money, o[0] + 702, o[1] + 120, view.moneyColour, alpha, layer);
  if (view.moneyWarning) acp::Sprite(acp::kWarningSprite, o, 24, 108, 48, 48, layer, alpha);

  // Column headings.
  acp::Style(30, acp::kHeadingColour, alpha, acp::kHeadingOutline);
  g_TextPrinter.Print(g_MenuTextBank.GetText(acp::kLabelList, acp::kMaterialHeading), o[0] + 78, o[1] + 192, layer);
  acp::PrintShrunk(g_MenuTextBank.GetText(acp::kLabelList, acp::kAmountHeading[m]), o[0] + 510, o[1] + 192, 30,
                   m ? 4 * 30 : 3 * 30, acp::kHeadingColour, alpha, layer, acp::kHeadingOutline);
  acp::PrintShrunk(g_MenuTextBank.GetText(acp::kLabelList, acp::kOwnedHeading), o[0] + 624, o[1] + 192, 30, 3 * 30,
                   acp::kHeadingColour, alpha, layer, acp::kHeadingOutline);

  // Material rows; the detail cursor counts the stocked materials only.
  u32 stocked = 0;
  const u32 at = playerActive[1] ? player2Cursor : cursor;
  for (u32 k = 0; k < kAttributeMaterials; ++k) {
    const auto& mat = view.materials[k];
    const f32 y = acp::kRowY + acp::kRowPitch * static_cast<f32>(k);
    // The increment must come last in this chain, so that empty slots and ids outside the stock do
    // not advance the count.
    if (detailMode && mat.present && mat.item < kMaterialCount && stocked++ == at) {
      camp_panel::At(r, o, 24, 219 + 72 * static_cast<f32>(k), 726, 309 + 72 * static_cast<f32>(k));
      DrawCommonFrame57(r, layer, alpha);
      // The second frame is added over the first to make it pulse. Normal mode has to be queued
      // again, or the row's text and later sprites on this layer would be drawn additively. The
      // pulse is clamped because converting an out-of-range float to a byte is undefined.
      QueueAdditiveRenderMode(layer);
      DrawCommonFrame57(r, layer, static_cast<u8>(std::clamp(g_BlinkPulse.pulseValue * 255.0f, 0.0f, 255.0f)));
      QueueNormalRenderMode(layer);
    }
    // The row position comes from the slot index, so an empty slot leaves a gap: with slot 1
    // empty, slot 2 still draws at 240 + 144 = 384.
    if (!mat.present) continue;
    if (mat.warning) acp::Sprite(acp::kWarningSprite, o, 24, y, 48, 48, layer, alpha);
    DrawItemLabelSquare(mat.item, o[0] + 78, o[1] + y, 400, 30, layer, acp::kDescriptionColour, alpha);
    if (const S_ITEM_RECORD* item = g_ItemTable.GetItem(mat.item)) {
      // The test is inclusive, so grade 0 shows one star and grade 2 shows three. They overlap,
      // being 36 wide at a pitch of 24.
      for (u32 s = 0; s <= item->grade; ++s)
        acp::Sprite(acp::kStarSprite, o, 78 + 24 * static_cast<f32>(s), y + 24, 36, 36, layer, alpha);
    }
    char amount[64];
    const i32 v = static_cast<i32>(std::min<u32>(mat.amount, 0x7FFFFFFF));
    (void)FormatValues(amount, sizeof amount, g_MenuTextBank.GetText(acp::kLabelList, acp::kAmountFormat), &v, 1);
    acp::Style(30, mat.colour, alpha);
    g_TextPrinter.Print(amount, o[0] + 510, o[1] + y, layer);
    acp::PrintNumberRight(info.materials[k].owned, o[0] + 684, o[1] + y, acp::kDescriptionColour, alpha, layer);
  }

  if (detailMode) {
    camp_panel::At(r, o, 48, 528, 702, 648);
    DrawCommonFrame63(r, layer, alpha);
    const u16 item = MaterialUnderCursor();
    if (item < kMaterialCount) {
      acp::Style(24, acp::kDescriptionColour, alpha);
      g_TextPrinter.wrapWidth = 600;
      g_TextPrinter.lineSpacing = 4;
      g_TextPrinter.Print(g_MenuTextBank.GetText(acp::kDescriptionList, item), o[0] + 75, o[1] + 548, layer);
    }
  }
  // Leaves no wrap width, colour or alignment behind for the next user of the printer.
  g_TextPrinter.ResetStyle();
}
