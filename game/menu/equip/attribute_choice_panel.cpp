/*
 * Lists the unlocked weapon attributes with their icons, and marks those the current weapon has
 * and those that are still new. Fill builds the rows from game flags, and Open, Close and Update
 * then drive the panel, its list and the scroll bar together. The panel owns the list and the bar;
 * the list only borrows the bar and steps it. A kind loses its new mark when the cursor leaves it
 * or the panel closes, which Update detects by comparing with the kind it saw last.
 */
#include "game/menu/equip/attribute_choice_panel.h"

#include <algorithm>

#include "game/data/equip_rules.h"
#include "game/data/game_flags.h"
#include "game/data/texts.h"
#include "game/ui/lists/camp_panel_draw.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/common_parts.h"
#include "game/ui/text/text_printer.h"

namespace attribute_choice {

constexpr u32 kEquippedSprite = 116;
constexpr u32 kNameColour = 158;
constexpr f32 kBarAt[2] = {732, 42}, kBarSize[2] = {24, 420};

// There is one flag per kind, counted from a base. The range check keeps kAttributeNone from
// reading a flag that belongs to something else.
bool IsNew(u32 kind) { return kind < kAttributeNone && IsGameFlagSet(equip_rules::kFlagAttributeNew + kind); }
void ClearNew(u32 kind) {
  if (kind < kAttributeNone) SetGameFlag(equip_rules::kFlagAttributeNew + kind, 0);
}

}  // namespace attribute_choice

namespace ac = attribute_choice;

bool CAttributeChoiceList::Init(orgl::IMemoryAllocator* allocator) {
  for (CSpriteCell& cell : badges) cell.Open();
  return CMenuList::Init(allocator);
}

void CAttributeChoiceList::Term(orgl::IMemoryAllocator* allocator) {
  for (CSpriteCell& cell : badges) cell.Term(allocator);
  CMenuList::Term(allocator);
}

u32 CAttributeChoiceList::Update(f32 dt) {
  // The panel does not step the bar itself, so it is animated from here.
  if (scrollBar) (void)scrollBar->Step(dt);
  for (CSpriteCell& cell : badges) (void)cell.Step(dt);
  return UpdateTransition(dt);
}

// Slots without a valid kind, and all slots when there is no weapon, become kAttributeNone.
void CAttributeChoiceList::SetCurrentKinds(const CEquipItem* weapon) {
  for (u32 s = 0; s < kAttributeSlots; ++s)
    currentKinds[s] = weapon && weapon->kinds[s] < kAttributeNone ? weapon->kinds[s] : kAttributeNone;
}

bool CAttributeChoiceList::WeaponHasKind(u32 kind) const {
  // Empty slots hold kAttributeNone, so without the range check that value would count as a kind
  // the weapon has.
  return kind < kAttributeNone && std::find(currentKinds, currentKinds + kAttributeSlots, kind) != currentKinds + kAttributeSlots;
}

u32 CAttributeChoiceList::KindUnderCursor() const {
  // Player 2's cursor counts only when player 2 alone is active; otherwise player 1's is used.
  const u32 at = playerActive[1] && !playerActive[0] ? player2Cursor : cursor;
  return at < count && at < kKinds ? kinds[at] : kAttributeNone;
}

void CAttributeChoiceList::DrawRows(const f32 offset[2], u32 layer) {
  const u8 alpha = GetAlpha();
  const f32 o[2] = {rect[0] + offset[0], rect[1] + offset[1]};
  for (u32 i = 0; i < pageSize && i < kVisibleRows; ++i) {
    const u32 item = RowItem(i);
    // The item indexes kinds and badges, so it has to stay below kKinds as well as below count.
    if (item >= count || item >= kKinds) break;
    const f32 row[2] = {o[0], o[1] + kRowPitch * static_cast<f32>(i)};
    f32 r[4];
    if (IsHighlighted(item)) {
      camp_panel::At(r, row, 60, 24, 732, 96);
      DrawCommonFrame57(r, layer, alpha);
    }
    const u32 kind = kinds[item];
    camp_panel::DrawCommonSpriteAt(camp_panel::GetAttributeIconSprite(kind), row, 120, 36, 168, 84, layer, alpha);
    camp_panel::BeginText(ac::kNameColour, 36, 36, alpha);
    g_TextPrinter.Print(itemTexts[item], row[0] + 174, row[1] + 42, layer);
    // The equipped mark takes precedence: a new kind that the weapon already has shows no badge.
    if (WeaponHasKind(kind)) {
      camp_panel::DrawCommonSpriteAt(ac::kEquippedSprite, row, 54, 36, 114, 84, layer, alpha);
    } else if (ac::IsNew(kind)) {
      camp_panel::At(r, row, 6, 36, 102, 84);
      badges[item].SetCell(r);
      badges[item].Render(layer);
    }
  }
  g_TextPrinter.ResetStyle();
}

bool CAttributeChoicePanel::Init(orgl::IMemoryAllocator* allocator) {
  list = CMenuObject::Create<CAttributeChoiceList>(allocator);
  bar = CMenuScrollBar::Create(allocator);
  // When one of the two fails, the other stays in its member until Term releases it.
  return list && bar;
}

void CAttributeChoicePanel::Term(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, bar);
  list = nullptr;
  bar = nullptr;
}

// The panel's rect must be set before this call, because the bar's position and the list's rect
// are taken from it here.
void CAttributeChoicePanel::Fill(u32 player) {
  if (!list) return;
  list->ResetRows();
  list->scrollBar = bar;
  u32 n = 0;
  for (u32 k = 0; k < equip_rules::kUnlockRows && n < CAttributeChoiceList::kKinds; ++k) {
    if (!IsGameFlagSet(equip_rules::kFlagAttributeUnlocked + k)) continue;
    // Rows and kinds share an index: with kinds 0, 2 and 5 unlocked, rows 0, 1 and 2 hold them in
    // that order.
    list->kinds[n++] = k;
    (void)list->AddItem(GetAttributeName(k));
  }
  // One rectangle per visible row, not per item; longer lists scroll through the same rectangles.
  for (u32 i = 0; i < std::min(n, CAttributeChoiceList::kVisibleRows); ++i) {
    const f32 r[4] = {174, 42 + CAttributeChoiceList::kRowPitch * static_cast<f32>(i), 558, 48};
    (void)list->AppendRect(r);
  }
  const f32 at[2] = {rect[0] + ac::kBarAt[0], rect[1] + ac::kBarAt[1]};
  if (bar) bar->SetGeometry(at, ac::kBarSize, static_cast<i32>(n), static_cast<i32>(list->pageSize), 0, 0);
  std::copy(rect, rect + 4, list->rect);
  list->inputOn = 1;
  // -1 for the other player, so that just the given player gets a cursor, on the first row.
  list->SetSelection(player == 1 ? -1 : 0, player == 1 ? 0 : -1);
  list->Hide();
  // Makes the first Update clear nothing, since no kind has been looked at yet.
  currentKind = kAttributeNone;
}

u32 CAttributeChoicePanel::KindUnderCursor() const {
  return list && !IsHidden() ? list->KindUnderCursor() : kAttributeNone;
}

void CAttributeChoicePanel::Open() {
  CMenuPart::Open();
  if (list) list->Open();
  if (bar) bar->Open();
}

void CAttributeChoicePanel::Close() {
  CMenuPart::Close();
  if (list) list->Close();
  if (bar) bar->Close();
}

u32 CAttributeChoicePanel::Update(f32 dt) {
  // The list steps first, so the kind read next already reflects this frame's cursor move.
  if (list) (void)list->Step(dt);
  const u32 kind = KindUnderCursor();
  if (IsClosing()) {
    // The last kind looked at loses its mark too. currentKind becomes kAttributeNone below, so
    // further closing updates clear nothing.
    ac::ClearNew(currentKind);
  } else if (kind != currentKind) {
    // Looked at: the kind the cursor leaves is no longer new.
    ac::ClearNew(currentKind);
  }
  currentKind = IsClosing() ? kAttributeNone : kind;
  return CMenuPart::Update(dt);
}

void CAttributeChoicePanel::Draw(u32 layer) {
  const u8 alpha = GetAlpha();
  const f32 o[2] = {rect[0] + GetSlideX(slideKind), rect[1] + GetSlideY(slideKind)};
  f32 r[4];
  camp_panel::At(r, o, 0, 0, rect[2], rect[3]);
  DrawCommonFrame64(r, layer, alpha);
  for (u32 k = 0; k < 8; ++k) {
    const f32 y = 78 + 48 * static_cast<f32>(k);
    camp_panel::At(r, o, 72, y, 72 + 654, y + 12);
    DrawCommonBar60(r, layer, alpha);
  }
  if (!list) return;
  // Only the corner is replaced, so the rows follow the panel's slide.
  std::copy(o, o + 2, list->rect);
  list->Render(layer);
}
