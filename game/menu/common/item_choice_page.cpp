/*
 * Builds a filtered list of the owned items and takes the player's choice through one or two
 * stages. A Set call fixes the mode, OnOpen fills the list from the item table and the roster, and
 * UpdateInput then reacts to the list's own mode. Without a count, deciding closes the page with
 * 1; when giving, it leads to a count, then to a prompt whose yes closes with 1 and whose no
 * returns to the count. The mode is also the index into the caption and prompt tables, so it must
 * be below 4 wherever they are read.
 */
#include "game/menu/common/item_choice_page.h"

#include <algorithm>
#include <cstring>

#include "game/data/chara_rules.h"
#include "game/data/item_data.h"
#include "game/data/person_data.h"
#include "game/data/roster_data.h"
#include "game/data/text_bank.h"
#include "game/data/text_format.h"
#include "game/menu/common/item_detail_panel.h"
#include "game/menu/common/item_list.h"
#include "game/menu/menu_factory.h"
#include "game/menu/menu_services.h"
#include "game/ui/menu/menu_scroll_bar.h"
#include "game/ui/parts/caption_bar.h"
#include "game/ui/text/text_printer.h"
#include "game/ui/ui_services.h"

namespace item_choice_page {

constexpr u32 kLayer = 7;
constexpr f32 kListAt[2] = {174, 222};
constexpr f32 kListWidth = 846;
constexpr i32 kFontSize = 36, kRowHeight = 36;
constexpr f32 kRowGap = 12, kNameColumn = 90;
// 372 is the height of the eight visible rows with their gaps: 8 x 36 + 7 x 12.
constexpr f32 kScrollAt[2] = {1080, 264}, kScrollSize[2] = {24, 372};
constexpr f32 kEmptyTextSize = 30;
constexpr i32 kEmptyTextColour = 2;
// The person index record's u16 fields 6 and 7: the liked kind (a person
// type) and the favourite item.
constexpr u32 kLikedKindByte = 12, kFavouriteItemByte = 14;

// Whether the item passes the list's filter: the use flags (record byte 6)
// of the use and the two further lists, a sell price for the give list.
bool PassesFilter(const S_ITEM_RECORD& record, u32 mode) {
  switch (mode) {
    case CItemChoicePage::kGive: return record.sellPrice > 0;
    case CItemChoicePage::kUse: return (record.siteKinds & 0x1) != 0;
    case CItemChoicePage::kSecond: return (record.siteKinds & 0x2) != 0;
    case CItemChoicePage::kThird: return (record.siteKinds & 0x4) != 0;
    default: return false;
  }
}

// The liked kind and favourite item of the chara's person; false without one.
bool GetPersonLikes(i32 chara, u16* likedKind, u16* favourite) {
  if (chara < 0) return false;
  const i32 n = g_PersonIndexTable.FindByChara(static_cast<u32>(chara));
  const S_PERSON_INDEX_RECORD* record = n >= 0 ? g_PersonIndexTable.GetRecord(static_cast<u32>(n)) : nullptr;
  if (!record) return false;
  // The two fields are copied out by byte offset, since memcpy needs neither a member for them nor
  // an aligned address.
  const auto* bytes = reinterpret_cast<const u8*>(record);
  std::memcpy(likedKind, bytes + kLikedKindByte, sizeof *likedKind);
  std::memcpy(favourite, bytes + kFavouriteItemByte, sizeof *favourite);
  return true;
}

// A material's kind is its icon kind (the nine kinds persons like); other
// items have none.
i32 ItemKind(u32 item) {
  const S_ITEM_RECORD* record = g_ItemTable.GetItem(item);
  if (!record || record->category != eITEM_MATERIAL) return -1;
  const S_MATERIAL_RECORD* material = g_ItemTable.GetMaterial(item);
  return material ? material->iconKind : -1;
}

}  // namespace item_choice_page
namespace icp = item_choice_page;

CItemChoicePage* CreateItemChoicePage(orgl::IMemoryAllocator* allocator) {
  return CreateMenuObject<CItemChoicePage>(allocator);
}

bool CItemChoicePage::OnInit(orgl::IMemoryAllocator* allocator) {
  // Each part is stored in its member as soon as it exists, so after a failure OnTerm can reach
  // those already made. The scroll bar does not become a child; FillList hands it to the list.
  scroll = CMenuScrollBar::Create(allocator);
  if (!scroll) return false;
  list = CreateItemList(allocator);
  if (!list) return false;
  detail = CreateItemDetailPanel(allocator);
  if (!detail || !AllocChildren(allocator, 2)) return false;
  SetChild(0, list, icp::kLayer, true, false, false, true);
  SetChild(1, detail, icp::kLayer, true, false, false, true);
  return true;
}

void CItemChoicePage::OnTerm(orgl::IMemoryAllocator* allocator) {
  CMenuObject::Destroy(allocator, detail);
  CMenuObject::Destroy(allocator, list);
  CMenuObject::Destroy(allocator, scroll);
  detail = nullptr;
  list = nullptr;
  scroll = nullptr;
}

void CItemChoicePage::SetMode(u32 m) {
  mode = m;
  // With counted cleared, Decide closes the page at once instead of asking for a count.
  counted = 0;
  decideEnabled = 1;
}

void CItemChoicePage::SetItemChoiceGive(i32 c) {
  mode = kGive;
  chara = c;
  counted = 1;
  decideEnabled = 1;
  // The mode has to be set before this call, as it selects the caption.
  ShowCaption(kListCaptions);
  if (g_pCaptionBar) g_pCaptionBar->Open();
}

void CItemChoicePage::ShowCaption(const u32 (&captions)[4]) const {
  // The test keeps kNoMode, which is 4, from reading past the four captions.
  if (g_pCaptionBar && mode < 4) g_pCaptionBar->SetMessage(captions[mode]);
}

i32 CItemChoicePage::LimitItemCount() {
  // Uses the field event's chara, not the member chara, which only the give list sets. A chara
  // outside the roster counts as having used none.
  const u32 chara = menu::FieldEventChara();
  const u32 limit = GetCharaParamWord(kItemUseLimitWord);
  const u32 used = chara < kRosterCharaCount ? g_RosterData.m_growth[chara].m_counters[kItemUseCounter] : 0;
  // Both words come from files: a used count past the limit shows 0.
  return std::max(static_cast<i32>(limit - used), 0);
}

void CItemChoicePage::FillList() {
  list->ClearItemRows();
  // Detached first, so that a list that ends up empty keeps no scroll bar from an earlier filling.
  list->scrollBar = nullptr;
  // This row skips the ownership and filter tests below and is added even when nothing is left to
  // use; Decide refuses it then.
  if (mode == kUse) (void)list->AddRow(kLimitItem, LimitItemCount(), kBadgePlain);
  u16 likedKind = 0, favourite = 0;
  const bool likes = mode == kGive && icp::GetPersonLikes(chara, &likedKind, &favourite);
  for (u32 id = 0; id < kItemCount; ++id) {
    const S_ITEM_RECORD* record = g_ItemTable.GetItem(id);
    if (!record || (record->category != eITEM_MATERIAL && record->category != eITEM_CATEGORY_1)) continue;
    // The count is unsigned but the row takes a signed one, so it is capped at 0x7FFFFFFF below to
    // keep it from turning negative.
    const u32 owned = g_RosterData.GetItemCount(id);
    if (owned == 0 || !icp::PassesFilter(*record, mode)) continue;
    u32 badge = kBadgeOther;
    if (mode == kGive) {
      badge = kBadgePlain;
      // The favourite is tested first, so a favourite that is also of the liked kind gets the
      // favourite badge.
      if (likes && id == favourite) {
        badge = kBadgeFavourite;
      } else if (likes && icp::ItemKind(id) == i32{likedKind}) {
        badge = kBadgeLikedKind;
      }
    }
    (void)list->AddRow(id, static_cast<i32>(std::min<u32>(owned, 0x7FFFFFFF)), badge);
  }
  if (list->count == 0) {
    list->inputOn = 0;
    return;
  }
  list->SetLayout(icp::kListAt[0], icp::kListAt[1], icp::kListWidth, static_cast<i32>(kVisibleRows), icp::kFontSize,
                  icp::kRowHeight, icp::kRowGap, icp::kNameColumn, 0, 0, 0);
  // The scroll bar needs the final row count, so it is set up only after all rows are in.
  scroll->SetGeometry(icp::kScrollAt, icp::kScrollSize, static_cast<i32>(list->count),
                      static_cast<i32>(kVisibleRows), 1, CMenuScrollBar::kStyleSprites);
  list->scrollBar = scroll;
  list->SetMode(CItemList::kBrowse, CItemList::kPlainColumns, 1);
  list->inputOn = 1;
  list->SetSelection(0, -1);
}

void CItemChoicePage::OnOpen() {
  FillList();
  if (list->count > 0) {
    std::memcpy(detail->rect, kDetailRect, sizeof kDetailRect);
    detail->SetItem(0, list->GetSelectedItemId());
    detail->timer = 0.0f;
    detail->Open();
  } else {
    detail->Hide();
  }
  // 2 is also what cancelling gives, so only a confirmed choice, which closes with 1, reads
  // differently.
  closeResult = 2;
  if (mode == kGive) ShowCaption(kListCaptions);
}

i32 CItemChoicePage::GetItemChoiceCount() const { return counted ? list->chosenCount : 1; }

u32 CItemChoicePage::GetItemChoiceBadge() const {
  const u32 n = GetActiveSelection(*list);
  // The selection is checked against the row count and the array's size before it is used as an
  // index.
  return n < list->count && n < CItemList::kMaxRows ? list->rows[n].badge : 0;
}

u32 CItemChoicePage::GetItemChoiceItem() const {
  return GetActiveSelection(*list) < list->count ? list->GetSelectedItemId() : CItemList::kEmptyItem;
}

void CItemChoicePage::Decide() {
  // An empty list has no row to decide on.
  if (GetActiveSelection(*list) >= list->count) {
    UiPlaySe(kSeRefuse);
    return;
  }
  const u32 item = list->GetSelectedItemId();
  // The limit item is judged by the uses left, not by the number owned, so it must return before
  // the ownership test.
  if (mode == kUse && item == kLimitItem) {
    if (LimitItemCount() >= 1) {
      CloseWithResult(1);
    } else {
      UiPlaySe(kSeRefuse);
    }
    return;
  }
  if (list->GetSelectedOwnedCount() < 1) {
    UiPlaySe(kSeRefuse);
    return;
  }
  // In the give list deciding only switches to the count; the page stays open.
  if (counted) {
    list->SetMode(CItemList::kCountSelect, CItemList::kPlainColumns, 1);
    ShowCaption(kCountCaptions);
  } else {
    CloseWithResult(1);
  }
  // The use list closes without a decide sound from here.
  if (mode != kUse) UiPlaySe(kSeDecide);
}

void CItemChoicePage::OnYes(CMenuWindow* window) { window->CloseWithResult(1); }

void CItemChoicePage::OnNo(CMenuWindow* window) {
  auto* self = static_cast<CItemChoicePage*>(window);
  self->list->SetMode(CItemList::kCountSelect, CItemList::kPlainColumns, 1);
  // Input was switched off when the prompt opened; without this the player could not change the
  // count again.
  self->list->inputOn = 1;
  if (self->mode == kGive) self->ShowCaption(kCountCaptions);
}

void CItemChoicePage::UpdateInput(f32) {
  const u32 pressed = UiGetPad(param).pressed;
  const u32 decide = menu::DecideButtonMask(), cancel = menu::CancelButtonMask();
  // While browsing, decide wins if both buttons are pressed in the same frame; in the count stage
  // below, cancel is tested first and wins.
  if (list->listMode != CItemList::kCountSelect) {
    if (decideEnabled && (pressed & decide)) {
      Decide();
    } else if (pressed & cancel) {
      CloseWithResult(2);
      UiPlaySe(kSeCancel);
    }
    return;
  }
  if (pressed & cancel) {
    // Cancel goes back one stage to the list and does not close the page.
    list->SetMode(CItemList::kBrowse, CItemList::kPlainColumns, 1);
    ShowCaption(kListCaptions);
    UiPlaySe(kSeCancel);
    return;
  }
  if (!(pressed & decide)) return;
  // A count of zero is refused, and the mode test guards the index into kPrompts below.
  if (list->chosenCount <= 0 || mode >= 4) {
    UiPlaySe(kSeRefuse);
    return;
  }
  // Stops the list from taking input while the prompt is up.
  list->inputOn = 0;
  // The bank's text is a data format: the name and the count go in as arguments.
  const char* name = g_ItemTable.GetName(list->GetSelectedItemId());
  // The arguments hold the addresses of count and name, so both must live until the text is
  // formatted.
  const i32 count = list->chosenCount;
  S_FORMAT_ARGS args;
  args.values = &count;
  args.valueCount = 1;
  args.strings = &name;
  args.stringCount = 1;
  (void)FormatText(prompt, sizeof prompt, g_MenuTextBank.GetText(kPromptList, kPrompts[mode]), args);
  ShowPrompt(prompt, &OnYes, &OnNo, 0, 0);
  UiPlaySe(kSeDecide);
}

u32 CItemChoicePage::UpdateMain(f32 dt) {
  if (list->count > 0) {
    const u32 item = list->GetSelectedItemId();
    // The panel is given an item only when the selection has changed, not every frame.
    if (static_cast<i32>(item) != detail->itemId) detail->SetItem(0, item);
  }
  if (g_pCaptionBar) (void)g_pCaptionBar->Step(dt);
  return stepResult;
}

void CItemChoicePage::DrawMain(u32 layer) {
  if (list->count == 0) {
    CTextPrinter& p = g_TextPrinter;
    p.ResetStyle();
    p.size = p.lineHeight = icp::kEmptyTextSize;
    p.alignment = 2;
    p.SetColor(icp::kEmptyTextColour);
    p.SetAlpha(GetAlpha());
    p.Print(kEmptyText, 960, 540, layer);  // y is the line's middle
    p.ResetStyle();
  } else {
    list->Render(layer);
  }
  // Drawn whether or not the list has rows, so OnOpen hides the panel when the list is empty.
  if (!detail->IsHidden()) detail->Render(layer);
  if (g_pCaptionBar) g_pCaptionBar->Render(layer);
}
