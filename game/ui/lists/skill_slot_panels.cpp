/*
 * Draws a slot record as a large detail panel or a small card, and works out where the pad moves a
 * selection among the record's element slots. The panel draws its frame first and stops there with
 * a short text for an empty record; otherwise the title, stats, price, emblem, picture and element
 * rows follow. Text goes through the shared g_TextPrinter, so a print is set up by cp::BeginText
 * and closed by ResetStyle to keep its style from leaking into the next one. The pad step stores
 * nothing: the caller keeps the slot it returns.
 */
#include "game/ui/lists/skill_slot_panels.h"

#include <cstdio>
#include <initializer_list>

#include "game/data/person_data.h"
#include "game/data/roster_data.h"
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

constexpr u32 kElementNameLayer = 12;
constexpr u32 kStatMaxValue = 50;  // and above: colour 128
constexpr u32 kEmptyColour = 65, kPriceColour = 158, kTooDearColour = 3;

// Null is tested before the kind is read, so code that gets past this test may dereference the
// record.
bool IsEmptySlot(const S_SLOT_RECORD* record) { return !record || record->kind >= kSlotKindEmpty; }

const SUiSpriteRecord* SlotPicture(u32 kind) {
  const u32 image = GetSlotKindImageId(kind);
  return image ? g_ImageBank.GetSprite(image) : nullptr;
}

void DrawSlotPicture(u32 kind, const f32 o[2], f32 left, f32 top, f32 right, f32 bottom, u32 layer, u8 alpha) {
  const SUiSpriteRecord* picture = SlotPicture(kind);
  if (!picture) return;
  f32 r[4];
  cp::At(r, o, left, top, right, bottom);
  const u8 white[4] = {255, 255, 255, alpha};
  g_Renderer2D.DrawSpriteInRect(*picture, r, layer, alpha, white, true);
}

// The record is the chara's selected slot record (as read with the add-on rule).
bool IsSelectedBy(const CCharaGrowth& growth, const S_SLOT_RECORD* record) {
  // The range test runs first, so a chara with nothing selected never reaches the roster lookup.
  // Records are matched by address: a copy with the same bytes does not count as selected.
  return growth.m_selectedSlot < kSlotRecordCount && g_RosterData.GetSkillSlotRecord(growth.m_selectedSlot, false) == record;
}

bool ShowsEmblem(const S_SLOT_PANEL& panel) {
  if (!panel.owner) return g_RosterData.IsSlotRecordSelected(panel.record);
  if (IsSelectedBy(*panel.owner, panel.record)) return true;
  constexpr u32 kSecondPlayerVariant = 2;
  // The second player's person may lie outside the roster, so it is range-checked below before it
  // indexes m_growth.
  const u32 second = UiPlayerPerson(1);
  return panel.variant == kSecondPlayerVariant && second < kRosterCharaCount &&
         IsSelectedBy(g_RosterData.m_growth[second], panel.record);
}

void DrawEmptyText(const f32 o[2], u32 layer, u8 alpha) {
  const char* text = GetEmptySlotText();
  cp::BeginText(kEmptyColour, 36, 36, alpha);
  f32 width = 0.0f, height = 0.0f;
  // The text is measured after BeginText because its width depends on the size set there. A text
  // 144 wide and 36 high starts at x 300, y 222 from the origin.
  g_TextPrinter.MeasureWidth(text, &width, &height, 1);
  g_TextPrinter.Print(text, o[0] + (744.0f - width) * 0.5f, o[1] + (480.0f - height) * 0.5f, layer);
  g_TextPrinter.ResetStyle();
}

void DrawStats(const S_SLOT_PANEL& panel, const f32 o[2], u32 layer, u8 alpha) {
  for (u32 i = 0; i < 3; ++i) {
    const f32 dy = 60 * static_cast<f32>(i);
    f32 r[4];
    cp::At(r, o, 66, 192 + dy, 210, 240 + dy);
    DrawCommonBar121(r, layer, alpha);
    cp::At(r, o, 198, 228 + dy, 378, 240 + dy);
    DrawCommonBar122(r, layer, alpha);
    cp::PrintFittedLabel(GetSlotStatLabel(i), o, 96, 204 + dy, 156, 234 + dy, false, layer, alpha);

    const u32 value = panel.record->values[i];
    u32 colour = cp::kTextColour;
    // The later test wins: a value of 50 compared with 10 is first marked as changed, then ends in
    // the maximum colour.
    if (panel.comparison && panel.comparison->values[i] != value) colour = cp::kChangedColour;
    if (value >= kStatMaxValue) colour = cp::kMaxColour;
    char text[16];
    // The width of 2 pads one-digit values, so a 7 lines up with the second digit of a 50.
    std::snprintf(text, sizeof text, "%2u", value);
    cp::BeginText(colour, 36, 36, alpha);
    g_TextPrinter.Print(text, o[0] + 228, o[1] + 198 + dy, layer);
    g_TextPrinter.ResetStyle();
  }
}

void DrawPrice(u32 kind, const f32 o[2], u32 layer, u8 alpha) {
  const S_SLOT_KIND_DESCRIPTOR* descriptor = g_CharaParamTable.GetSlotKind(kind);
  if (!descriptor) return;
  f32 r[4];
  cp::At(r, o, 384, 161, 726, 173);
  DrawCommonBar60(r, layer, alpha);
  cp::DrawCommonSpriteAt(cp::kCoinSprite, o, 408, 113, 474, 171, layer, alpha);
  char text[16];
  std::snprintf(text, sizeof text, "%u", descriptor->price);
  // Having exactly the price is enough: with a price of 150, money of 149 gives kTooDearColour and
  // 150 gives kPriceColour.
  cp::BeginText(g_RosterData.m_money < descriptor->price ? kTooDearColour : kPriceColour, 36, 36, alpha);
  // With alignment 1 the x passed to Print is the right edge, so longer prices grow to the left
  // from 690.
  g_TextPrinter.alignment = 1;
  g_TextPrinter.Print(text, o[0] + 690, o[1] + 125, layer);
  g_TextPrinter.ResetStyle();
}

// Each slot the record has takes the next row; the names go on layer 12.
void DrawElementSlots(const S_SLOT_PANEL& panel, const f32 o[2], u32 layer, u8 alpha) {
  const S_SLOT_RECORD& record = *panel.record;
  u32 row = 0;
  for (u32 i = 0; i < kElementSlots; ++i) {
    if (!cp::HasElementSlot(record, i)) continue;
    // The row advances only for slots that are drawn, while i stays the slot's own number for its
    // sprite, name and highlight. With slots 0 and 2 present, slot 2 lands on row 1 at y 240.
    const f32 at[2] = {o[0] + 396, o[1] + 180 + 60 * static_cast<f32>(row++)};
    f32 r[4];
    cp::At(r, at, 0, 0, 324, 72);
    if (panel.highlightOn && i == panel.highlightedSlot) {
      DrawCommonBar55(r, layer, alpha);
    } else {
      DrawCommonBar54(r, layer, alpha);
    }
    cp::DrawCommonSpriteAt(cp::kFirstElementSprite + i, at, 24, 12, 72, 60, layer, alpha);
    // Only a slot the record has and the comparison lacks is marked; one that only the comparison
    // has gets no row at all.
    const bool changed = panel.comparison && !cp::HasElementSlot(*panel.comparison, i);
    cp::BeginText(changed ? cp::kChangedColour : cp::kTextColour, 36, 36, alpha);
    g_TextPrinter.Print(GetAttributeName(cp::kFirstElementKind + i), at[0] + 78, at[1] + 18, kElementNameLayer);
    g_TextPrinter.ResetStyle();
  }
}

}  // namespace

u32 GetSlotKindImageId(u32 kind) {
  if (kind >= kSlotKindCount || IsAbsentAddOnSlotKind(kind)) return 0;
  return GetAddOnItemFileId(kind);
}

void DrawSkillSlotDetailPanel(const f32 o[2], u32 layer, u8 alpha, const S_SLOT_PANEL& panel) {
  if (panel.variant >= kSlotPanelVariants) return;
  f32 r[4];
  cp::At(r, o, 0, 0, 780, 390);
  DrawCommonFrame62(r, layer, alpha);
  // The helpers called after this return read panel.record without testing it, so they must stay
  // behind this check.
  if (IsEmptySlot(panel.record)) {
    DrawEmptyText(o, layer, alpha);
    return;
  }
  const u32 kind = panel.record->kind;
  cp::At(r, o, 150, 48, 750, 108);
  u8 plate[4];
  DrawCommonFrame56(r, layer, TableColourBytes(cp::kPlateColour, alpha, plate));
  cp::BeginText(cp::kTitleColour, 36, 36, alpha);
  g_TextPrinter.Print(GetSlotKindName(kind), o[0] + 216, o[1] + 60, layer);
  g_TextPrinter.ResetStyle();

  DrawStats(panel, o, layer, alpha);
  if (panel.priceOn) DrawPrice(kind, o, layer, alpha);
  if (!panel.emblemOff && ShowsEmblem(panel)) cp::DrawCommonSpriteAt(cp::kEmblemSprite, o, 630, 24, 750, 120, layer, alpha);
  cp::At(r, o, 36, 30, 204, 186);
  DrawCommonFrame124(r, layer, alpha);
  DrawSlotPicture(kind, o, 42, 36, 198, 180, layer, alpha);
  DrawElementSlots(panel, o, layer, alpha);
}

void DrawSkillSlotCard(const f32 o[2], u32 layer, u8 alpha, const S_SLOT_CARD& card) {
  if (!card.record) return;
  f32 r[4];
  cp::At(r, o, 0, 0, 174, 162);
  DrawCommonFrame119(r, layer, alpha);
  if (card.selected) cp::DrawSelectedCardFrame(r, layer, alpha);
  // An empty record loses only its picture; the frame, emblem and cell are still handled.
  if (!IsEmptySlot(card.record)) DrawSlotPicture(card.record->kind, o, 12, 12, 168, 156, layer, alpha);
  if (card.emblemOn) cp::DrawCommonSpriteAt(cp::kEmblemSprite, o, 105, 6, 168, 60, layer, alpha);
  if (card.cell) {
    cp::At(r, o, 18, 102, 114, 150);
    card.cell->SetRect(r);
    card.cell->Render(layer);
  }
}

u32 StepElementSlotByPad(u32 player, u32 slot, const S_SLOT_RECORD& record) {
  const S_UI_PAD pad = UiGetPad(player);
  // Pressed and repeat together decide whether to move, but only a pressed bit allows wrapping, so
  // a held button stops at the end of the list.
  const u32 active = pad.pressed | pad.repeat;
  auto has = [&](u32 i) { return cp::HasElementSlot(record, i); };
  // The first of the slots the record has; `slot` when none.
  auto first = [&](std::initializer_list<u32> order) {
    for (u32 i : order) {
      if (has(i)) return i;
    }
    return slot;
  };
  if (active & kUiButtonUp) {
    const bool fresh = (pad.pressed & kUiButtonUp) != 0;
    switch (slot) {
      // Going from 2 to 0 over a missing slot 1 is still a move up, not a wrap, so a held button
      // may do it too.
      case 2: return first({1, 0});
      case 1: return has(0) ? 0 : fresh ? first({2}) : slot;
      case 0: return fresh ? first({2, 1}) : slot;
      default: return slot;
    }
  }
  if (active & kUiButtonDown) {
    const bool fresh = (pad.pressed & kUiButtonDown) != 0;
    switch (slot) {
      case 0: return first({1, 2});
      // Slot 2 is the plain move down. Only when it is missing does a fresh press wrap to 0, and a
      // repeat then stays on 1.
      case 1: return has(2) ? 2 : fresh ? first({0}) : slot;
      case 2: return fresh ? first({0, 1}) : slot;
      default: return slot;
    }
  }
  return slot;
}
